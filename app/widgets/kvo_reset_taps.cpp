/*
 * Tells single taps from double taps by the time of the last tap and a one-shot timer. tap()
 * either starts the timer, whose timeout emits resetRequested, or, for a second tap in time,
 * cancels it and emits togglePauseResetRequested. Times and timers both come from activeClock().
 */
#include "kvo_reset_taps.h"

#include "util/kvo_clock.h"

KvoResetTaps::KvoResetTaps(QObject* parent) : QObject(parent) {}

KvoResetTaps::~KvoResetTaps() {
    m_resetTapTimer.reset();
}

void KvoResetTaps::setClock(KvoUiClock* clock) {
    if (clock == m_clock) {
        return;
    }
    // The running timer and the stored time belong to the old clock, and times of two clocks
    // cannot be compared.
    cancel();
    m_lastTapAt.reset();
    m_clock = clock;
    Q_EMIT clockChanged();
}

void KvoResetTaps::setSingleTapEnabled(bool enabled) {
    if (enabled != m_singleTapEnabled) {
        m_singleTapEnabled = enabled;
        Q_EMIT singleTapEnabledChanged();
    }
}

void KvoResetTaps::setDoubleTapEnabled(bool enabled) {
    if (enabled != m_doubleTapEnabled) {
        m_doubleTapEnabled = enabled;
        Q_EMIT doubleTapEnabledChanged();
    }
}

bool KvoResetTaps::resetPending() const {
    return m_resetTapTimer && m_resetTapTimer->isActive();
}

KvoClock& KvoResetTaps::activeClock() const {
    return kvoClockOr(m_clock);
}

void KvoResetTaps::tap() {
    const std::int64_t now = activeClock().monotonicMicros();
    const bool secondTap =
        m_doubleTapEnabled && m_lastTapAt && now - *m_lastTapAt <= std::int64_t{singleTapDelayMs} * 1000;
    if (secondTap) {
        // Forgetting the time makes a third quick tap count as a first one again.
        m_lastTapAt.reset();
        handleDoubleTap();
        return;
    }
    m_lastTapAt = now;
    if (m_singleTapEnabled) {
        handleSingleTap();
    }
}

void KvoResetTaps::cancel() {
    if (resetPending()) {
        // Dropped before the signal, so listeners already read resetPending as false.
        m_resetTapTimer.reset();
        Q_EMIT resetPendingChanged();
    }
    m_resetTapTimer.reset();
}

void KvoResetTaps::handleSingleTap() {
    cancel();
    m_resetTapTimer = activeClock().createTimer();
    m_resetTapTimer->setSingleShot(true);
    connect(m_resetTapTimer.get(), &KvoTimer::timeout, this, [this] {
        // The timer is released after its signal has returned.
        m_resetTapTimer.release()->deleteLater();
        Q_EMIT resetPendingChanged();
        Q_EMIT resetRequested();
    });
    m_resetTapTimer->start(singleTapDelayMs);
    Q_EMIT resetPendingChanged();
}

void KvoResetTaps::handleDoubleTap() {
    cancel();
    Q_EMIT togglePauseResetRequested();
}
