/*
 * Mixes any number of voices into one block of float samples and tells through events what has
 * been heard of them. Commands wait in a locked queue until applyCommands, which render calls
 * first, swaps them out and applies them in order. Positions and completion follow the heard frame
 * given to report, not the frames rendered ahead of it. Voices and pending events have no lock, so
 * applyCommands, render and report must not overlap; post and takeEvents go through locks of their
 * own and may come from another thread.
 */
#include "kvo_audio_mixer.h"

#include <algorithm>
#include <limits>
#include <utility>

// The ramp lasts at least one frame because setVolume divides by its length.
KvoAudioMixer::KvoAudioMixer(KvoAudioFormat format)
    : m_format(format), m_positionIntervalFrames(kvoMsToFrames(kPositionIntervalMs, format.sampleRate)),
      m_rampFrames(std::max<int>(1, static_cast<int>(kvoMsToFrames(kVolumeRampMs, format.sampleRate)))),
      m_limiter(format.sampleRate) {
    // Room is reserved ahead so that ordinary blocks append without allocating while audio is
    // mixed.
    m_commands.reserve(64);
    m_applying.reserve(64);
    m_events.reserve(256);
    m_pending.reserve(256);
}

// Neither handler is guarded by a lock. They are to be set only while post and flushEvents, which
// read them, cannot run.
void KvoAudioMixer::setWakeHandler(std::function<void()> handler) {
    m_wake = std::move(handler);
}

void KvoAudioMixer::setEventHandler(std::function<void()> handler) {
    m_eventHandler = std::move(handler);
}

void KvoAudioMixer::post(KvoMixerCommand command) {
    {
        const std::lock_guard lock(m_commandLock);
        m_commands.push_back(std::move(command));
    }
    // Called outside the lock, so a handler that leads straight to applyCommands does not block on
    // it.
    if (m_wake) {
        m_wake();
    }
}

std::vector<KvoMixerEvent> KvoAudioMixer::takeEvents() {
    // Cleared before the events are taken: one that arrives in between signals again and at worst
    // causes an empty drain. Cleared afterwards, it could leave an event lying without a signal.
    m_eventsSignalled.store(false);
    std::vector<KvoMixerEvent> taken;
    const std::lock_guard lock(m_eventLock);
    taken.swap(m_events);
    // The vector swapped in is empty and without capacity; growing it here spares the mixing side
    // the allocation.
    m_events.reserve(256);
    return taken;
}

void KvoAudioMixer::applyCommands() {
    {
        const std::lock_guard lock(m_commandLock);
        // The lock is held for the swap alone. m_applying was cleared after its last use, so the
        // two vectors trade places and keep their capacity.
        m_applying.swap(m_commands);
    }
    for (KvoMixerCommand& command : m_applying) {
        apply(command);
    }
    m_applying.clear();
    flushEvents();
}

// The pointer is good only until a voice is added or removed, since either may move the elements
// of m_voices.
KvoAudioMixer::Voice* KvoAudioMixer::find(int id) {
    for (Voice& voice : m_voices) {
        if (voice.id == id) {
            return &voice;
        }
    }
    return nullptr;
}

// Ties a position in the source to the next frame to be rendered, from which heardPosition counts
// on. It is needed wherever the voice jumps, starts, halts or goes on after a gap.
void KvoAudioMixer::anchor(Voice& voice, std::int64_t position, bool advancing) {
    voice.anchorFrame = m_rendered;
    voice.anchorPosition = position;
    voice.advancing = advancing;
    publish(voice, position);
}

void KvoAudioMixer::publish(Voice& voice, std::int64_t position) {
    if (voice.published) {
        voice.published->store(kvoFramesToMs(position, m_format.sampleRate));
    }
}

void KvoAudioMixer::setState(Voice& voice, KvoPlayerState state) {
    if (voice.state == state) {
        return;
    }
    voice.state = state;
    KvoMixerEvent event;
    event.kind = KvoMixerEvent::Kind::state;
    event.voice = voice.id;
    event.state = state;
    push(std::move(event));
}

// Each command is acknowledged, even one for a voice that does not exist, because a coroutine may
// be waiting for its id.
void KvoAudioMixer::apply(KvoMixerCommand& command) {
    using Kind = KvoMixerCommand::Kind;
    KvoMixerEvent ack;
    ack.kind = KvoMixerEvent::Kind::acknowledged;
    ack.voice = command.voice;
    ack.id = command.id;
    ack.command = command.kind;

    if (command.kind == Kind::addVoice) {
        // A second addVoice with the same id changes nothing and is still acknowledged.
        if (!find(command.voice)) {
            Voice voice;
            voice.id = command.voice;
            voice.published = std::move(command.position);
            m_voices.push_back(std::move(voice));
        }
        push(std::move(ack));
        return;
    }
    Voice* voice = find(command.voice);
    if (!voice) {
        push(std::move(ack));
        return;
    }
    const int rate = m_format.sampleRate;
    switch (command.kind) {
    case Kind::addVoice:
        break;
    case Kind::removeVoice: {
        // The references travel away in an event, so erasing the voice does not free a whole track
        // in the middle of mixing.
        release(*voice, std::move(voice->pcm), std::move(voice->stream));
        m_voices.erase(m_voices.begin() + (voice - m_voices.data()));
        // After the erase the pointer would show the next voice or the end, so the acknowledgement
        // below must not read through it.
        voice = nullptr;
        break;
    }
    case Kind::setSource: {
        KvoPcmPtr oldPcm = std::exchange(voice->pcm, std::move(command.pcm));
        KvoPcmStreamPtr oldStream = std::exchange(voice->stream, std::move(command.stream));
        release(*voice, std::move(oldPcm), std::move(oldStream));
        voice->waiting = false;
        voice->windowSeen = false;
        // For a stream this is the stated length, which settleStream corrects as the decode learns
        // more.
        voice->length = voice->stream ? voice->stream->expectedFrames() : voice->pcm ? voice->pcm->frames() : 0;
        voice->read = 0;
        // Nothing is announced here because the duration event below carries the settled length
        // anyway.
        settleStream(*voice, false);
        moveReader(*voice);
        // Render, resume and seek all ask for pcm, so a running stream has to come with a non-null
        // pcm beside it to be played.
        if (!voice->pcm) {
            // Without a source nothing plays.
            voice->playing = false;
        }
        // A playing voice goes straight on with the new source from its start, and a paused one
        // stays paused.
        anchor(*voice, 0, voice->playing);
        if (voice->state == KvoPlayerState::completed || !voice->pcm) {
            setState(*voice, KvoPlayerState::stopped);
        }
        voice->lastPositionMs = 0;
        voice->lastPositionFrame = m_rendered;
        KvoMixerEvent position;
        position.kind = KvoMixerEvent::Kind::position;
        position.voice = voice->id;
        position.ms = 0;
        push(std::move(position));
        KvoMixerEvent duration;
        duration.kind = KvoMixerEvent::Kind::duration;
        duration.voice = voice->id;
        duration.ms = kvoFramesToMs(voice->length, rate);
        push(std::move(duration));
        ack.source = std::move(command.source);
        break;
    }
    case Kind::resume:
        if (voice->pcm && !voice->playing) {
            // At the end of a whole source, or of a window whose end is known, resume starts over.
            // A stream still being decoded may get more frames, so there the voice keeps its place
            // and waits.
            if (voice->read >= voice->length &&
                (!voice->stream || (voice->stream->windowed() && voice->stream->knownFrames() >= 0))) {
                voice->read = 0;
                moveReader(*voice);
            }
            voice->playing = true;
            anchor(*voice, voice->read, true);
            voice->lastPositionMs = kvoFramesToMs(voice->read, rate);
            voice->lastPositionFrame = m_rendered;
            setState(*voice, KvoPlayerState::playing);
        }
        break;
    case Kind::pause:
        if (voice->playing) {
            voice->playing = false;
            // Anchored at read and not at the heard position: the frames between them are already
            // rendered, and resume continues right behind them.
            anchor(*voice, voice->read, false);
            setState(*voice, KvoPlayerState::paused);
        }
        break;
    case Kind::stop:
        voice->playing = false;
        voice->read = 0;
        moveReader(*voice);
        anchor(*voice, 0, false);
        if (voice->pcm) {
            setState(*voice, KvoPlayerState::stopped);
        }
        break;
    case Kind::seek:
        if (voice->pcm) {
            voice->read = std::clamp<std::int64_t>(command.frame, 0, seekableEnd(*voice));
            moveReader(*voice);
            anchor(*voice, voice->read, voice->playing);
            voice->lastPositionMs = kvoFramesToMs(voice->read, rate);
            voice->lastPositionFrame = m_rendered;
        }
        break;
    case Kind::setVolume: {
        const float gain = std::clamp(command.gain, 0.0f, 1.0f);
        voice->targetGain = gain;
        // A playing voice glides to the new gain to avoid a click. From 1.0 to 0.5 over 480
        // frames, for example, the step is about -0.00104 a frame. A change during a ramp starts
        // from the gain reached so far.
        if (voice->playing) {
            voice->rampLeft = m_rampFrames;
            voice->gainStep = (gain - voice->gain) / static_cast<float>(m_rampFrames);
        } else {
            voice->gain = gain;
            voice->rampLeft = 0;
        }
        break;
    }
    }
    // The position is taken after the command took effect; for a removed voice it is 0.
    ack.ms = voice ? kvoFramesToMs(heardPosition(*voice, m_heard), rate) : 0;
    push(std::move(ack));
}

void KvoAudioMixer::render(float* out, int frames) {
    applyCommands();
    const int channels = m_format.channels;
    // Voices add to the block, so it has to start as silence, which is also what remains when none
    // plays.
    std::fill(out, out + static_cast<long>(frames) * channels, 0.0f);
    for (Voice& voice : m_voices) {
        // The decoded end is read before the look at the window: a stream that turns into one
        // meanwhile counts on in its ring, and those frames are not in data().
        const std::int64_t decodedEnd = voice.stream ? voice.stream->availableFrames() : 0;
        // Done for voices that do not play as well, so their length and source are kept up to
        // date.
        settleStream(voice, true);
        if (!voice.playing || !voice.pcm) {
            continue;
        }
        if (voice.stream && voice.stream->windowed()) {
            renderWindow(voice, out, frames);
            continue;
        }
        std::int64_t end = voice.length;
        const float* samples = nullptr;
        if (voice.stream) {
            end = decodedEnd;
            if (voice.waiting) {
                if (end <= voice.read) {
                    continue;
                }
                // The frames it waited for are there: it is heard again from this block on.
                voice.waiting = false;
                anchor(voice, voice.read, true);
            }
            if (end > voice.read) {
                samples = voice.stream->data();
            }
        } else {
            samples = voice.pcm->samples.data();
        }
        // After a seek beyond the decoded end the difference is negative and the count becomes 0,
        // so the null samples are never used.
        const auto count =
            static_cast<int>(std::clamp<std::int64_t>(end - voice.read, 0, static_cast<std::int64_t>(frames)));
        // With a block of 480 frames, read at 12000 and 12300 decoded, 300 frames are mixed and
        // 180 stay silent. Once more is decoded, the voice is anchored anew at 12300 and goes on.
        if (voice.stream && count < frames) {
            voice.waiting = true;
        }
        if (count == 0) {
            continue;
        }
        mix(voice, samples + voice.read * channels, out, count);
        voice.read += count;
    }
    // Several voices together can exceed full scale, so the limiter gets the finished sum and not
    // the single voices.
    m_limiter.process(out, frames, channels);
    // Counts silent blocks too: this is the clock that anchors and heard frames are measured
    // against.
    m_rendered += frames;
}

void KvoAudioMixer::mix(Voice& voice, const float* source, float* out, int count) {
    const int channels = m_format.channels;
    for (int i = 0; i < count; ++i) {
        if (voice.rampLeft > 0) {
            // The last step takes the target itself, so rounding errors of the added steps do not
            // remain. A ramp may run on over several blocks.
            voice.gain = --voice.rampLeft == 0 ? voice.targetGain : voice.gain + voice.gainStep;
        }
        const float gain = voice.gain;
        float* target = out + static_cast<long>(i) * channels;
        const float* from = source + static_cast<long>(i) * channels;
        for (int c = 0; c < channels; ++c) {
            target[c] += from[c] * gain;
        }
    }
}

void KvoAudioMixer::renderWindow(Voice& voice, float* out, int frames) {
    KvoPcmStream& stream = *voice.stream;
    // Up to the end once it is known (the window may hold nothing beyond it anyway).
    const std::int64_t known = stream.knownFrames();
    // While the end is unknown, only what the stream can give limits the loop.
    const std::int64_t end = known >= 0 ? voice.length : std::numeric_limits<std::int64_t>::max();
    int done = 0;
    // The stream may offer less in one piece than the block needs, so the loop asks again until
    // the block is full or nothing is readable.
    while (done < frames && voice.read < end) {
        const std::int64_t readable = std::min(stream.readableFrames(voice.read), end - voice.read);
        if (readable <= 0) {
            break;
        }
        if (voice.waiting) {
            // The frames it waited for are there: it is heard again from this block on.
            voice.waiting = false;
            anchor(voice, voice.read, true);
        }
        const auto count = static_cast<int>(std::min<std::int64_t>(readable, frames - done));
        mix(voice, stream.frameData(voice.read), out + static_cast<long>(done) * m_format.channels, count);
        voice.read += count;
        done += count;
    }
    if (done < frames && voice.read < end) {
        voice.waiting = true;
    }
    // Passed on after the mixing, when no pointer from frameData is in use any more.
    stream.readTo(voice.read);
}

// Anchored at frame 96000 with position 48000 and read at 57600, a heard frame of 100800 gives
// 48000 + 4800 = 52800. A heard frame before the anchor gives the anchor position, since the new
// audio has not been reached yet.
std::int64_t KvoAudioMixer::heardPosition(const Voice& voice, std::int64_t heardFrame) const {
    if (!voice.advancing) {
        return voice.anchorPosition;
    }
    // Never beyond what the voice has rendered: a voice waiting for its decode holds its position.
    const std::int64_t rendered = std::max<std::int64_t>(0, voice.read - voice.anchorPosition);
    const std::int64_t moved = std::clamp<std::int64_t>(heardFrame - voice.anchorFrame, 0, rendered);
    return voice.anchorPosition + moved;
}

std::int64_t KvoAudioMixer::seekableEnd(const Voice& voice) const {
    if (!voice.stream) {
        return voice.length;
    }
    // Until the decode knows where the file ends, a seek goes where it was asked and waits there;
    // it stands at the end once that is known.
    if (voice.stream->knownFrames() < 0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // The voice's length is updated only when the stream is settled, so decoded frames may already
    // reach beyond it.
    return std::max(voice.length, voice.stream->availableFrames());
}

// Hands the references over in an event, so that the last one is not dropped, and the memory
// freed, in the middle of mixing.
void KvoAudioMixer::release(Voice& voice, KvoPcmPtr pcm, KvoPcmStreamPtr stream) {
    if (!pcm && !stream) {
        return;
    }
    KvoMixerEvent released;
    released.kind = KvoMixerEvent::Kind::released;
    released.voice = voice.id;
    released.pcm = std::move(pcm);
    released.stream = std::move(stream);
    push(std::move(released));
}

void KvoAudioMixer::moveReader(Voice& voice) {
    if (voice.stream) {
        voice.stream->seekReader(voice.read);
    }
}

// Unlike settleWindow this leaves read where it is, because the length is not final while the
// decode runs. Zero and negative values count as not known yet.
void KvoAudioMixer::learnLength(Voice& voice, bool announce) {
    const std::int64_t known = voice.stream->knownFrames();
    if (known <= 0 || known == voice.length) {
        return;
    }
    // Read from the file's packets while the decode goes on: shown at once, exact at the end.
    const std::int64_t stated = voice.length;
    voice.length = known;
    if (announce) {
        announceChangedLength(voice, stated);
    }
}

void KvoAudioMixer::settleWindow(Voice& voice, bool announce) {
    const std::int64_t known = voice.stream->knownFrames();
    if (known < 0 || known == voice.length) {
        return;
    }
    // The decode reached the end of the file: the length is exact from now on.
    const std::int64_t stated = voice.length;
    voice.length = known;
    standAtLengthIfBeyond(voice);
    if (announce) {
        announceChangedLength(voice, stated);
    }
}

// Pulls a voice back that was sent past the real end: read at 3,000,000 with a length of 2,880,000
// becomes 2,880,000. An advancing voice is then completed by the next report. Returns whether it
// moved the voice.
bool KvoAudioMixer::standAtLengthIfBeyond(Voice& voice) {
    if (voice.read <= voice.length && voice.anchorPosition <= voice.length) {
        return false;
    }
    voice.read = std::min(voice.read, voice.length);
    anchor(voice, voice.read, voice.advancing);
    voice.waiting = false;
    return true;
}

void KvoAudioMixer::announceChangedLength(const Voice& voice, std::int64_t statedFrames) {
    const int rate = m_format.sampleRate;
    // Listeners get milliseconds, so a difference below that is not sent: at 48000 Hz both 96000
    // and 96010 frames are 2000 ms.
    if (kvoFramesToMs(voice.length, rate) == kvoFramesToMs(statedFrames, rate)) {
        return;
    }
    KvoMixerEvent duration;
    duration.kind = KvoMixerEvent::Kind::duration;
    duration.voice = voice.id;
    duration.ms = kvoFramesToMs(voice.length, rate);
    push(std::move(duration));
}

// Brings the voice in line with its stream. A window or a running decode only updates the length,
// a finished one is replaced by its whole result, and with any other status the voice stays as it
// is.
void KvoAudioMixer::settleStream(Voice& voice, bool announce) {
    if (voice.stream && voice.stream->windowed()) {
        if (!voice.windowSeen) {
            // A stream that outgrew its held limit: its reader learns where the voice is (which may
            // be beyond what was decoded, where the decode then starts anew).
            voice.windowSeen = true;
            moveReader(voice);
        }
        settleWindow(voice, announce);
        return;
    }
    if (voice.stream && voice.stream->status() == KvoPcmStream::Status::running) {
        learnLength(voice, announce);
        return;
    }
    if (!voice.stream || voice.stream->status() != KvoPcmStream::Status::finished) {
        return;
    }
    KvoPcmPtr result = voice.stream->result();
    // Read counts frames from the start of the file in both, so it stays valid when the result
    // takes over. If the voice holds the result already, only the stream is released.
    KvoPcmPtr replaced = voice.pcm != result ? std::exchange(voice.pcm, std::move(result)) : KvoPcmPtr();
    release(voice, std::move(replaced), std::move(voice.stream));
    voice.stream.reset();
    const std::int64_t stated = voice.length;
    voice.length = voice.pcm ? voice.pcm->frames() : 0;
    // Sent beyond the end the file stated, it is at the real end now; else a voice that waited for
    // the decode goes on.
    if (!standAtLengthIfBeyond(voice) && voice.waiting) {
        voice.waiting = false;
        if (voice.playing) {
            anchor(voice, voice.read, true);
        }
    }
    if (announce) {
        announceChangedLength(voice, stated);
    }
}

void KvoAudioMixer::report(std::int64_t heardFrame) {
    // The heard frame never runs backwards and never passes what was rendered, whatever the caller
    // measures.
    m_heard = std::max(m_heard, std::min(heardFrame, m_rendered));
    const int rate = m_format.sampleRate;
    for (Voice& voice : m_voices) {
        if (!voice.advancing) {
            continue;
        }
        const std::int64_t position = heardPosition(voice, m_heard);
        const std::int64_t ms = kvoFramesToMs(position, rate);
        publish(voice, position);
        // A window's length counts once the render has settled it to the one its decode knows (a
        // length learnt meanwhile may be longer than the one stated).
        const bool ended =
            (!voice.stream || (voice.stream->windowed() && voice.stream->knownFrames() == voice.length)) &&
            position >= voice.length;
        // Position events are spaced by the interval and skipped while the millisecond is the
        // same; the end does not wait for the interval.
        if (ended ||
            (m_heard - voice.lastPositionFrame >= m_positionIntervalFrames && ms != voice.lastPositionMs)) {
            if (ms != voice.lastPositionMs) {
                KvoMixerEvent event;
                event.kind = KvoMixerEvent::Kind::position;
                event.voice = voice.id;
                event.ms = ms;
                push(std::move(event));
            }
            voice.lastPositionMs = ms;
            voice.lastPositionFrame = m_heard;
        }
        if (ended) {
            voice.playing = false;
            voice.advancing = false;
            // Set by hand because anchor would take the rendered frame, while the end belongs to
            // the heard one.
            voice.anchorFrame = m_heard;
            voice.anchorPosition = voice.length;
            // Listeners get the last position first, then the state and then the completion.
            setState(voice, KvoPlayerState::completed);
            KvoMixerEvent event;
            event.kind = KvoMixerEvent::Kind::completed;
            event.voice = voice.id;
            push(std::move(event));
        }
    }
    flushEvents();
}

// Events collect here without a lock until flushEvents passes them on together, in order.
void KvoAudioMixer::push(KvoMixerEvent event) {
    m_pending.push_back(std::move(event));
}

void KvoAudioMixer::flushEvents() {
    if (m_pending.empty()) {
        return;
    }
    {
        const std::lock_guard lock(m_eventLock);
        for (KvoMixerEvent& event : m_pending) {
            m_events.push_back(std::move(event));
        }
    }
    m_pending.clear();
    // Only the first flush after a takeEvents signals, so many blocks lead to one queued drain.
    // The event lock is already free, so the handler may take the events itself.
    if (!m_eventsSignalled.exchange(true) && m_eventHandler) {
        m_eventHandler();
    }
}
