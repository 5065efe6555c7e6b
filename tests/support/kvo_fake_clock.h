#pragma once

#include "util/kvo_clock.h"

#include <cstdint>
#include <vector>

// A clock whose time moves only when a test advances it. advance() fires every due timer in the
// order of its due time (timers due at the same moment in the order they were started), moving
// the clock to each due time before the timer fires.
class KvoFakeClock final : public KvoClock {
public:
    explicit KvoFakeClock(std::int64_t wallMicros = 1'760'000'000'000'000);
    ~KvoFakeClock() override;

    std::int64_t nowMicros() const override { return m_wallMicros; }
    std::int64_t monotonicMicros() const override { return m_monoMicros; }
    std::unique_ptr<KvoTimer> createTimer() override;

    void advance(std::int64_t ms) { advanceMicros(ms * 1000); }
    void advanceMicros(std::int64_t micros);
    // Moves the wall clock alone (a user changing the system time); timers are not affected.
    void setWallMicros(std::int64_t wallMicros) { m_wallMicros = wallMicros; }
    // Number of timers that are running now.
    int activeTimerCount() const;

private:
    class FakeTimer;
    friend class FakeTimer;

    void schedule(FakeTimer* timer);
    void forget(FakeTimer* timer);

    std::int64_t m_wallMicros;
    std::int64_t m_monoMicros = 1'000'000;
    std::uint64_t m_sequence = 0;
    std::vector<FakeTimer*> m_timers;
};
