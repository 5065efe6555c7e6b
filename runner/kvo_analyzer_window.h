#pragma once

#include "kvo_analyzer_fft.h"

#include "audio/engine/kvo_analyzer_sink.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The analyzer's decoded audio around its clock: a ring of mono samples that one decode fills (as
// its sink) ahead of the clock's place, while what lies more than a little behind the clock is
// overwritten. The decode waits while the ring is full; a place the ring does not hold and will
// not reach soon (a seek back, or far ahead) has the decode start anew there. A track of hours
// takes no more memory than a short one.
//
// Threads: the analyzer's window thread calls follow(), spectrumAt(), hasAudioAt(), close() and
// heldBytes(); the load's decode worker calls the sink's functions. One mutex guards everything;
// the decode waits on a condition that follow() and close() signal.
class KvoAnalyzerWindow final : public KvoAnalyzerSink {
public:
    // About 47.5 s at 22,050 Hz (4 MiB of samples), of which about 12 s stay behind the clock.
    static constexpr std::int64_t kCapacityFrames = std::int64_t{1} << 20;
    static constexpr std::int64_t kHistoryFrames = kCapacityFrames / 4;
    // A place this far ahead of the decode is reached by starting anew rather than decoding on.
    static constexpr std::int64_t kReachFrames = std::int64_t{1} << 16;

    // `onIdle` runs on the decode worker whenever the decode stops to wait (the ring is full, or
    // the file has ended); it must not call back into the window.
    explicit KvoAnalyzerWindow(std::function<void()> onIdle = {});

    // The clock stands at `seconds`: the audio from there on is wanted.
    void follow(double seconds);
    // The bands at `seconds` once the audio there is in (or lies past the end of the file).
    std::optional<KvoSpectrumBands> spectrumAt(double seconds) const;
    bool hasAudioAt(double seconds) const;
    // The decode is not wanted any more: it ends at its next step, and the samples are released.
    void close();
    // Bytes of samples held.
    std::int64_t heldBytes() const;

    // ---- the decode worker (KvoAnalyzerSink) ----
    void begin(std::int32_t sampleRate) override;
    void consume(const float* samples, int frames) override;
    std::optional<std::int64_t> restartRequest() override;
    void beginSegment(std::int64_t frame) override;
    bool reachedEnd(std::int64_t frames) override;
    bool stopped() const override;

private:
    // Asks for a restart when the clock's frames are neither held nor soon decoded.
    void followLocked();
    // The first frame the ring still holds.
    std::int64_t firstHeldLocked() const;
    // The frame the decode may fill up to (exclusive) without overwriting what the clock needs.
    std::int64_t fillLimitLocked() const;
    // The samples of the window at `seconds`; false while some of them are not in.
    bool gatherLocked(double seconds, KvoSpectrumWindow& window) const;

    const std::function<void()> m_onIdle;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the decode waits here
    std::vector<float> m_ring;      // frame f lies at f % its size
    std::int32_t m_rate = 0;        // 0 until the decode began
    double m_seconds = 0.0;         // the clock
    std::int64_t m_reader = 0;      // the first frame the bands at the clock need
    std::int64_t m_segmentStart = 0; // where the current run of the decode began
    std::int64_t m_head = 0;         // the next frame the decode delivers
    std::int64_t m_end = -1;         // the file's length once the decode reached its end
    std::optional<std::int64_t> m_restart; // asked for, not yet taken by the decode
    bool m_closed = false;
};
