/*
 * Keeps a wall time and a monotonic time that advancing moves by the same amount, and a list of
 * the timers made here, which their owners hold and the clock only points at. Starting a timer
 * gives it a due time and a fresh sequence number; advancing looks for the earliest due timer
 * again and again, moves both times to it and emits its timeout. Clock and timers may go in either
 * order: a timer takes itself off the list, and a clock that goes first cuts its timers loose.
 */
#include "kvo_fake_clock.h"

#include <algorithm>

class KvoFakeClock::FakeTimer final : public KvoTimer {
public:
    explicit FakeTimer(KvoFakeClock* clock) : m_clock(clock) {}
    ~FakeTimer() override {
        if (m_clock) {
            m_clock->forget(this);
        }
    }

    void start(int intervalMs) override {
        m_interval = std::max(0, intervalMs);
        m_active = true;
        if (m_clock) {
            m_due = m_clock->m_monoMicros + static_cast<std::int64_t>(m_interval) * 1000;
            m_clock->schedule(this);
        }
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    bool isSingleShot() const override { return m_singleShot; }
    int interval() const override { return m_interval; }

    KvoFakeClock* m_clock;
    std::int64_t m_due = 0;
    std::uint64_t m_sequence = 0;
    int m_interval = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

KvoFakeClock::KvoFakeClock(std::int64_t wallMicros) : m_wallMicros(wallMicros) {}

KvoFakeClock::~KvoFakeClock() {
    for (FakeTimer* timer : m_timers) {
        timer->m_clock = nullptr;
        timer->m_active = false;
    }
}

std::unique_ptr<KvoTimer> KvoFakeClock::createTimer() {
    auto timer = std::make_unique<FakeTimer>(this);
    m_timers.push_back(timer.get());
    return timer;
}

// A restart takes a new number too, so it moves the timer behind others due at the same moment.
void KvoFakeClock::schedule(FakeTimer* timer) {
    timer->m_sequence = ++m_sequence;
}

void KvoFakeClock::forget(FakeTimer* timer) {
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

int KvoFakeClock::activeTimerCount() const {
    return static_cast<int>(
        std::count_if(m_timers.begin(), m_timers.end(), [](FakeTimer* t) { return t->m_active; }));
}

void KvoFakeClock::advanceMicros(std::int64_t micros) {
    const std::int64_t target = m_monoMicros + std::max<std::int64_t>(0, micros);
    // The search starts afresh after each firing, since a handler may start, stop or destroy
    // timers. A 30 ms single shot that its handler restarts fires at 30, 60 and 90 within
    // advance(100).
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : m_timers) {
            if (!timer->m_active || timer->m_due > target) {
                continue;
            }
            if (!next || timer->m_due < next->m_due ||
                (timer->m_due == next->m_due && timer->m_sequence < next->m_sequence)) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        m_wallMicros += next->m_due - m_monoMicros;
        m_monoMicros = next->m_due;
        // The timer's state is settled before the signal, so a handler finds a fired single shot
        // inactive and can start it again.
        if (next->m_singleShot) {
            next->m_active = false;
        } else {
            // A repeating timer of interval 0 still moves forward, so advance() always ends.
            next->m_due += std::max<std::int64_t>(1000, static_cast<std::int64_t>(next->m_interval) * 1000);
            next->m_sequence = ++m_sequence;
        }
        Q_EMIT next->timeout();
    }
    m_wallMicros += target - m_monoMicros;
    m_monoMicros = target;
}
