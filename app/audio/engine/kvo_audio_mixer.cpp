#include "kvo_audio_mixer.h"

#include <algorithm>
#include <utility>

KvoAudioMixer::KvoAudioMixer(KvoAudioFormat format)
    : m_format(format), m_positionIntervalFrames(kvoMsToFrames(kPositionIntervalMs, format.sampleRate)),
      m_rampFrames(std::max<int>(1, static_cast<int>(kvoMsToFrames(kVolumeRampMs, format.sampleRate)))),
      m_limiter(format.sampleRate) {
    m_commands.reserve(64);
    m_applying.reserve(64);
    m_events.reserve(256);
    m_pending.reserve(256);
}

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
    if (m_wake) {
        m_wake();
    }
}

std::vector<KvoMixerEvent> KvoAudioMixer::takeEvents() {
    m_eventsSignalled.store(false);
    std::vector<KvoMixerEvent> taken;
    const std::lock_guard lock(m_eventLock);
    taken.swap(m_events);
    m_events.reserve(256);
    return taken;
}

void KvoAudioMixer::applyCommands() {
    {
        const std::lock_guard lock(m_commandLock);
        m_applying.swap(m_commands);
    }
    for (KvoMixerCommand& command : m_applying) {
        apply(command);
    }
    m_applying.clear();
    flushEvents();
}

KvoAudioMixer::Voice* KvoAudioMixer::find(int id) {
    for (Voice& voice : m_voices) {
        if (voice.id == id) {
            return &voice;
        }
    }
    return nullptr;
}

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

void KvoAudioMixer::apply(KvoMixerCommand& command) {
    using Kind = KvoMixerCommand::Kind;
    KvoMixerEvent ack;
    ack.kind = KvoMixerEvent::Kind::acknowledged;
    ack.voice = command.voice;
    ack.id = command.id;
    ack.command = command.kind;

    if (command.kind == Kind::addVoice) {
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
        KvoMixerEvent released;
        released.kind = KvoMixerEvent::Kind::released;
        released.voice = voice->id;
        released.pcm = std::move(voice->pcm);
        push(std::move(released));
        m_voices.erase(m_voices.begin() + (voice - m_voices.data()));
        voice = nullptr;
        break;
    }
    case Kind::setSource: {
        KvoMixerEvent released;
        released.kind = KvoMixerEvent::Kind::released;
        released.voice = voice->id;
        released.pcm = std::exchange(voice->pcm, std::move(command.pcm));
        push(std::move(released));
        voice->length = voice->pcm ? voice->pcm->frames() : 0;
        voice->read = 0;
        anchor(*voice, 0, voice->playing);
        if (voice->state == KvoPlayerState::completed) {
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
            if (voice->read >= voice->length) {
                voice->read = 0;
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
            anchor(*voice, voice->read, false);
            setState(*voice, KvoPlayerState::paused);
        }
        break;
    case Kind::stop:
        voice->playing = false;
        voice->read = 0;
        anchor(*voice, 0, false);
        if (voice->pcm) {
            setState(*voice, KvoPlayerState::stopped);
        }
        break;
    case Kind::seek:
        if (voice->pcm) {
            voice->read = std::clamp<std::int64_t>(command.frame, 0, voice->length);
            anchor(*voice, voice->read, voice->playing);
            voice->lastPositionMs = kvoFramesToMs(voice->read, rate);
            voice->lastPositionFrame = m_rendered;
        }
        break;
    case Kind::setVolume: {
        const float gain = std::clamp(command.gain, 0.0f, 1.0f);
        voice->targetGain = gain;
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
    ack.ms = voice ? kvoFramesToMs(heardPosition(*voice, m_heard), rate) : 0;
    push(std::move(ack));
}

void KvoAudioMixer::render(float* out, int frames) {
    applyCommands();
    const int channels = m_format.channels;
    std::fill(out, out + static_cast<long>(frames) * channels, 0.0f);
    for (Voice& voice : m_voices) {
        if (!voice.playing || !voice.pcm) {
            continue;
        }
        const auto count = static_cast<int>(std::min<std::int64_t>(frames, voice.length - voice.read));
        const float* source = voice.pcm->samples.data() + voice.read * channels;
        for (int i = 0; i < count; ++i) {
            if (voice.rampLeft > 0) {
                voice.gain = --voice.rampLeft == 0 ? voice.targetGain : voice.gain + voice.gainStep;
            }
            const float gain = voice.gain;
            float* target = out + static_cast<long>(i) * channels;
            const float* from = source + static_cast<long>(i) * channels;
            for (int c = 0; c < channels; ++c) {
                target[c] += from[c] * gain;
            }
        }
        voice.read += std::max(0, count);
    }
    m_limiter.process(out, frames, channels);
    m_rendered += frames;
}

std::int64_t KvoAudioMixer::heardPosition(const Voice& voice, std::int64_t heardFrame) const {
    if (!voice.advancing) {
        return voice.anchorPosition;
    }
    const std::int64_t moved =
        std::clamp<std::int64_t>(heardFrame - voice.anchorFrame, 0, voice.length - voice.anchorPosition);
    return voice.anchorPosition + moved;
}

void KvoAudioMixer::report(std::int64_t heardFrame) {
    m_heard = std::max(m_heard, std::min(heardFrame, m_rendered));
    const int rate = m_format.sampleRate;
    for (Voice& voice : m_voices) {
        if (!voice.advancing) {
            continue;
        }
        const std::int64_t position = heardPosition(voice, m_heard);
        const std::int64_t ms = kvoFramesToMs(position, rate);
        publish(voice, position);
        const bool ended = position >= voice.length;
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
            voice.anchorFrame = m_heard;
            voice.anchorPosition = voice.length;
            setState(voice, KvoPlayerState::completed);
            KvoMixerEvent event;
            event.kind = KvoMixerEvent::Kind::completed;
            event.voice = voice.id;
            push(std::move(event));
        }
    }
    flushEvents();
}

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
    if (!m_eventsSignalled.exchange(true) && m_eventHandler) {
        m_eventHandler();
    }
}
