#pragma once

#include "audio/engine/kvo_limiter.h"
#include "audio/engine/kvo_pcm.h"
#include "audio/engine/kvo_pcm_stream.h"
#include "audio/engine/kvo_player_state.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// A command from the UI thread to one voice of the mixer. Commands are applied in the order they
// were posted, between two rendered blocks, on the mixing thread.
struct KvoMixerCommand {
    enum class Kind { addVoice, removeVoice, setSource, resume, pause, stop, seek, setVolume };

    Kind kind = Kind::resume;
    int voice = 0;
    std::uint64_t id = 0;   // echoed by the acknowledgement
    KvoPcmPtr pcm;          // setSource
    // setSource: a source still being decoded (pcm is then its buffer), played as far as it is
    // decoded.
    KvoPcmStreamPtr stream;
    QString source;         // setSource: the path or label of the source, echoed back
    std::int64_t frame = 0; // seek: the target frame
    float gain = 1.0f;      // setVolume
    // addVoice: where the mixer publishes the voice's heard position in ms for synchronous reads.
    std::shared_ptr<std::atomic<std::int64_t>> position;
};

// An event from the mixing thread, delivered to the UI thread in the order it happened.
struct KvoMixerEvent {
    enum class Kind { state, position, duration, completed, acknowledged, released };

    Kind kind = Kind::state;
    int voice = 0;
    KvoPlayerState state = KvoPlayerState::stopped;
    std::int64_t ms = 0; // position or duration; for an acknowledgement the voice's position after it
    // acknowledged: the command's id and kind (and its source for setSource).
    std::uint64_t id = 0;
    KvoMixerCommand::Kind command = KvoMixerCommand::Kind::resume;
    QString source;
    // released: a source the mixer dropped. It is freed where the event is consumed, so the
    // mixing thread never frees a large buffer.
    KvoPcmPtr pcm;
    KvoPcmStreamPtr stream;
};

// Mixes any number of voices into one interleaved float stream with a limiter on the sum.
//
// Threads: post() and takeEvents() may be called from any thread; applyCommands(), render() and
// report() only from the one mixing thread (the output's). The command and event queues are
// guarded by short locks; the mixing itself takes no lock.
//
// Positions are what is heard: the output reports which mixer frame is being heard now, and a
// voice's position is derived from the frame at which it last started, stopped or jumped. After a
// jump (seek, new source, stop, pause) the position holds at the jump's target until the audio
// queued before it has been heard, so no position from before a jump is reported after it.
//
// A source still being decoded (a stream) plays only the frames decoded so far. A voice that
// reaches the decoded end, or is sent beyond it, waits there: it adds nothing to the mix and its
// position holds until the frames it needs arrive, then it plays on from exactly that frame. Its
// length is the stated one until the decode has finished; then the mixer takes the whole result
// (and reports its exact duration when it differs). A voice never completes while its source is
// still being decoded; a failed decode leaves it waiting at what was decoded.
//
// A stream that keeps a window (see KvoPcmStream) is read from its ring; a voice sent outside the
// window waits (as above) while the decode starts anew at its frame. Its length becomes exact once
// the decode reached the end of the file, and from then on it completes at that end.
//
// Until a stream knows where its file ends (knownFrames), a seek goes where it was asked, beyond the
// stated length too, and waits there; once the end is known it stands at it if it was beyond. A
// length read from the file's packets meanwhile is reported at once.
class KvoAudioMixer {
public:
    // Position events are sent at most this often per playing voice.
    static constexpr int kPositionIntervalMs = 20;
    // A new volume is reached by a linear ramp of this length.
    static constexpr int kVolumeRampMs = 5;

    explicit KvoAudioMixer(KvoAudioFormat format);

    KvoAudioFormat format() const { return m_format; }

    // Called after every post() on the posting thread, so the output applies commands soon.
    void setWakeHandler(std::function<void()> handler);
    // Called on the mixing thread when events wait and no earlier call is still unanswered by
    // takeEvents().
    void setEventHandler(std::function<void()> handler);

    void post(KvoMixerCommand command);
    std::vector<KvoMixerEvent> takeEvents();

    // Mixing thread.
    void applyCommands();
    // Applies the waiting commands, then renders `frames` frames of the mix into `out`.
    void render(float* out, int frames);
    // The output hears mixer frame `heardFrame` now: publishes positions, sends position events and
    // completions.
    void report(std::int64_t heardFrame);
    std::int64_t renderedFrames() const { return m_rendered; }

private:
    struct Voice {
        int id = 0;
        KvoPcmPtr pcm;
        KvoPcmStreamPtr stream; // while the source is still being decoded
        bool waiting = false;   // playing, but the next frame is not decoded yet
        bool windowSeen = false; // the stream's window was told where the voice reads
        std::int64_t length = 0;
        std::int64_t read = 0; // next frame to render
        bool playing = false;
        KvoPlayerState state = KvoPlayerState::stopped;
        // The heard position is anchorPosition at mixer frame anchorFrame, moving on from there
        // while `advancing`.
        std::int64_t anchorFrame = 0;
        std::int64_t anchorPosition = 0;
        bool advancing = false;
        float gain = 1.0f;
        float targetGain = 1.0f;
        float gainStep = 0.0f;
        int rampLeft = 0;
        std::int64_t lastPositionMs = -1;
        std::int64_t lastPositionFrame = std::numeric_limits<std::int64_t>::min() / 2;
        std::shared_ptr<std::atomic<std::int64_t>> published;
    };

    void apply(KvoMixerCommand& command);
    // Takes the result of a stream that has finished decoding (a window's exact length once known).
    void settleStream(Voice& voice, bool announce);
    void settleWindow(Voice& voice, bool announce);
    // A stream that keeps everything and has read its real length from the file: the voice takes it.
    void learnLength(Voice& voice, bool announce);
    // A voice whose length became exact and that was sent beyond it stands at its end (true).
    bool standAtLengthIfBeyond(Voice& voice);
    // Tells the players of a length that differs from the one stated before, in whole milliseconds.
    void announceChangedLength(const Voice& voice, std::int64_t statedFrames);
    // Tells a window's reader where the voice reads now.
    void moveReader(Voice& voice);
    // Adds `count` frames of the voice's source at its gain.
    void mix(Voice& voice, const float* source, float* out, int count);
    // Renders a voice whose stream keeps a window.
    void renderWindow(Voice& voice, float* out, int frames);
    // The last frame a seek may go to.
    std::int64_t seekableEnd(const Voice& voice) const;
    void release(Voice& voice, KvoPcmPtr pcm, KvoPcmStreamPtr stream);
    Voice* find(int id);
    void anchor(Voice& voice, std::int64_t position, bool advancing);
    void setState(Voice& voice, KvoPlayerState state);
    void publish(Voice& voice, std::int64_t position);
    std::int64_t heardPosition(const Voice& voice, std::int64_t heardFrame) const;
    void push(KvoMixerEvent event);
    void flushEvents();

    const KvoAudioFormat m_format;
    const std::int64_t m_positionIntervalFrames;
    const int m_rampFrames;

    std::mutex m_commandLock;
    std::vector<KvoMixerCommand> m_commands;
    std::function<void()> m_wake;

    std::mutex m_eventLock;
    std::vector<KvoMixerEvent> m_events;
    std::atomic<bool> m_eventsSignalled{false};
    std::function<void()> m_eventHandler;

    // Mixing thread only.
    std::vector<KvoMixerCommand> m_applying;
    std::vector<KvoMixerEvent> m_pending;
    std::vector<Voice> m_voices;
    KvoLimiter m_limiter;
    std::int64_t m_rendered = 0;
    std::int64_t m_heard = 0;
};
