/*
 * Tells single taps from double taps and turns them into a delayed reset request or an immediate
 * toggle request. The first tap arms a one-shot timer; a second tap within the same delay cancels
 * it and asks for the toggle instead. Time and timers come from the clock that was set, or from a
 * shared real clock when there is none.
 */
#include "kvo_main_deck_reset_taps.h"

#include "util/kvo_clock.h"

namespace {

KvoRealClock& realClock() {
    static KvoRealClock clock;
    return clock;
}

} // namespace

KvoMainDeckResetTaps::KvoMainDeckResetTaps(QObject* parent) : QObject(parent) {}

KvoMainDeckResetTaps::~KvoMainDeckResetTaps() {
    m_resetTapTimer.reset();
}

void KvoMainDeckResetTaps::setClock(KvoUiClock* clock) {
    if (clock == m_clock) {
        return;
    }
    // The pending timer was created by the old clock, and the stored tap time cannot be compared
    // with readings of the new one, so both are dropped before the switch.
    cancel();
    m_lastTapAt.reset();
    m_clock = clock;
    Q_EMIT clockChanged();
}

void KvoMainDeckResetTaps::setSingleTapEnabled(bool enabled) {
    if (enabled != m_singleTapEnabled) {
        m_singleTapEnabled = enabled;
        Q_EMIT singleTapEnabledChanged();
    }
}

void KvoMainDeckResetTaps::setDoubleTapEnabled(bool enabled) {
    if (enabled != m_doubleTapEnabled) {
        m_doubleTapEnabled = enabled;
        Q_EMIT doubleTapEnabledChanged();
    }
}

bool KvoMainDeckResetTaps::resetPending() const {
    return m_resetTapTimer && m_resetTapTimer->isActive();
}

KvoClock& KvoMainDeckResetTaps::activeClock() const {
    return m_clock ? m_clock->clock() : static_cast<KvoClock&>(realClock());
}

void KvoMainDeckResetTaps::tap() {
    const std::int64_t now = activeClock().monotonicMicros();
    const bool secondTap =
        m_doubleTapEnabled && m_lastTapAt && now - *m_lastTapAt <= std::int64_t{singleTapDelayMs} * 1000;
    if (secondTap) {
        // Forgetting the time makes a third quick tap the start of a new pair.
        m_lastTapAt.reset();
        handleDoubleTap();
        return;
    }
    // The time is stored even with single taps disabled, since double tap detection depends on it.
    m_lastTapAt = now;
    if (m_singleTapEnabled) {
        handleSingleTap();
    }
}

void KvoMainDeckResetTaps::cancel() {
    if (resetPending()) {
        // The timer goes before the signal, so listeners already read resetPending() as false.
        m_resetTapTimer.reset();
        Q_EMIT resetPendingChanged();
    }
    m_resetTapTimer.reset();
}

void KvoMainDeckResetTaps::handleSingleTap() {
    cancel();
    m_resetTapTimer = activeClock().createTimer();
    m_resetTapTimer->setSingleShot(true);
    connect(m_resetTapTimer.get(), &KvoTimer::timeout, this, [this] {
        // The timer is released after its signal has returned.
        m_resetTapTimer.release()->deleteLater();
        // The pointer is empty by now, so a handler of either signal sees no pending reset and may
        // call tap() again.
        Q_EMIT resetPendingChanged();
        Q_EMIT resetRequested();
    });
    m_resetTapTimer->start(singleTapDelayMs);
    Q_EMIT resetPendingChanged();
}

void KvoMainDeckResetTaps::handleDoubleTap() {
    cancel();
    Q_EMIT togglePauseResetRequested();
}
