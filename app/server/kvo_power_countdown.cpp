/*
 * Counts down against a fixed monotonic deadline, so late timer ticks do not lengthen the 30
 * seconds. The overlay's buttons and the countdown's end compete for m_done through takeAction(),
 * and start() opens it again.
 */
#include "kvo_power_countdown.h"

#include "util/kvo_clock.h"

#include <algorithm>

KvoPowerCountdown::KvoPowerCountdown(QObject* parent) : QObject(parent) {}

KvoPowerCountdown::~KvoPowerCountdown() = default;

// The deadline is measured on the clock in use at start(), so the clock has to be set before that.
void KvoPowerCountdown::setClock(KvoUiClock* clock) {
    if (clock != m_clock) {
        m_clock = clock;
        Q_EMIT clockChanged();
    }
}

KvoClock& KvoPowerCountdown::activeClock() const {
    return kvoClockOr(m_clock);
}

void KvoPowerCountdown::start() {
    stop();
    m_deadlineMicros = activeClock().monotonicMicros() + std::int64_t{countdownMs} * 1000;
    if (m_done) {
        m_done = false;
        Q_EMIT doneChanged();
    }
    if (m_secondsLeft != countdownMs / 1000) {
        m_secondsLeft = countdownMs / 1000;
        Q_EMIT secondsLeftChanged();
    }
    m_timer = activeClock().createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &KvoTimer::timeout, this, &KvoPowerCountdown::tick);
    m_timer->start(tickMs);
}

void KvoPowerCountdown::stop() {
    m_timer.reset();
}

bool KvoPowerCountdown::takeAction() {
    if (m_done) {
        return false;
    }
    // Set before the signal, so a slot that calls takeAction() again gets false.
    m_done = true;
    Q_EMIT doneChanged();
    return true;
}

void KvoPowerCountdown::tick() {
    const std::int64_t leftMs =
        std::max<std::int64_t>(0, (m_deadlineMicros - activeClock().monotonicMicros()) / 1000);
    const int seconds = static_cast<int>((leftMs + 999) / 1000);
    if (seconds != m_secondsLeft) {
        m_secondsLeft = seconds;
        Q_EMIT secondsLeftChanged();
    }
    // The timer repeats and keeps firing at 0; takeAction() is what limits expired() to one
    // emission.
    if (seconds < 1 && takeAction()) {
        Q_EMIT expired();
    }
}
