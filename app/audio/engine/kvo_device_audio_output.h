#pragma once

#include "audio/engine/kvo_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// How often the audio thread looks at the sink for room. The sink takes audio in steps of its own
// period; a look in between finds no room. In the steady state a look every kSteadyMs keeps the
// sink filled. After a command (a start, a seek) that found no room, the audio thread looks every
// kHurryMs until the sink has taken audio again, so that the command is heard from the sink's next
// step on instead of up to a whole steady interval later. The hurry ends after kHurryLimitMs at the
// latest (a sink that takes nothing for that long is stalled, not paced).
class KvoOutputPumpPace {
public:
    static constexpr int kSteadyMs = 5;
    static constexpr int kHurryMs = 1;
    static constexpr int kHurryLimitMs = 50;

    // A look at the sink at `nowMs` (a monotonic time): whether a command woke it, and whether the
    // sink took audio. Returns whether the next look comes after kHurryMs instead of kSteadyMs.
    bool looked(std::int64_t nowMs, bool woken, bool wrote);
    bool hurrying() const { return m_hurryUntilMs.has_value(); }

private:
    std::optional<std::int64_t> m_hurryUntilMs;
};

// The system's default output device through QAudioSink, fed from a dedicated audio thread that
// mixes a few milliseconds at a time into a small sink buffer; a busy UI thread never delays it.
// Without a device, or when the device cannot be opened or fails, the mix goes on silently in
// real time (positions still advance) and the log says so once.
class KvoDeviceAudioOutput final : public KvoAudioOutput {
    Q_OBJECT
public:
    static constexpr int kDefaultBufferMs = 40;

    // The system's default output device.
    explicit KvoDeviceAudioOutput(int bufferMs = kDefaultBufferMs, QObject* parent = nullptr);
    // The given device; a null device plays silently.
    KvoDeviceAudioOutput(const QAudioDevice& device, int bufferMs, QObject* parent = nullptr);
    ~KvoDeviceAudioOutput() override;

    KvoAudioFormat format() const override { return m_format; }
    void start(KvoAudioMixer& mixer) override;
    void stop() override;
    void wake() override;
    bool hasDevice() const override;
    int bufferMs() const override { return m_bufferMs; }

    // Audio written to the sink and not yet heard, in ms, as of the audio thread's last look.
    double queuedMs() const;

private:
    class Worker;

    const int m_bufferMs;
    QAudioDevice m_device;
    QAudioFormat m_sinkFormat;
    KvoAudioFormat m_format;
    QThread m_thread;
    Worker* m_worker = nullptr;
};
