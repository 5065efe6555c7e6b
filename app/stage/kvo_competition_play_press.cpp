/*
 * Turns pointer events into a tap, a hold or a cancelled press. press() records the position and
 * starts a one-shot timer if a cue can be started; from there the timer, a move too far, or a
 * release decides the outcome. m_downAt marks a running press, and m_holdTriggered marks a cue
 * that this press started and still has to end. A release ends the cue at once, whereas cancelling
 * and destruction queue the end for later.
 */
#include "kvo_competition_play_press.h"

#include "util/kvo_clock.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

bool given(const QJSValue& callback) {
    return callback.isCallable();
}

// An error from the script is logged and goes no further, so the caller's own steps still
// complete.
void invoke(QJSValue callback, const char* what) {
    if (!callback.isCallable()) {
        return;
    }
    const QJSValue result = callback.call();
    if (result.isError()) {
        qWarning().noquote() << QStringLiteral("Stage-Taste: %1 fehlgeschlagen: %2")
                                    .arg(QLatin1String(what), result.toString());
    }
}

void endCueOn(QObject* stage) {
    if (!QMetaObject::invokeMethod(stage, "endCue")) {
        qWarning().noquote() << QStringLiteral("Stage-Taste: Cue-Ende fehlgeschlagen: kein endCue()");
    }
}

} // namespace

// If a captured stage has been destroyed meanwhile, its pointer is null and the callback stored
// with it is undefined, so nothing is called.
void KvoCompetitionPlayPress::runPending(const PendingCueEnd& pending) {
    if (pending.stage) {
        endCueOn(pending.stage);
    } else {
        invoke(pending.callback, "Cue-Ende");
    }
}

// The application object is the context and the pending end is copied, so the call does not depend
// on the button's lifetime.
void KvoCompetitionPlayPress::callPendingLater(const PendingCueEnd& pending) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pending] { runPending(pending); }, Qt::QueuedConnection);
}

KvoCompetitionPlayPress::KvoCompetitionPlayPress(QObject* parent) : QObject(parent) {}

KvoCompetitionPlayPress::~KvoCompetitionPlayPress() {
    m_holdTimer.reset();
    // A cue this button started must end although the button goes: else the sound check plays on
    // and the next tap on the new button ends a cue instead of playing.
    if (m_holdTriggered) {
        endCueLater(false);
    }
    // Calls queued on this object are dropped with it, so cue ends still waiting are queued again
    // on the application.
    for (const PendingCueEnd& pending : std::as_const(m_pendingCueEnds)) {
        callPendingLater(pending);
    }
}

void KvoCompetitionPlayPress::setClock(KvoUiClock* clock) {
    if (clock == m_clock) {
        return;
    }
    // The timer belongs to the old clock. A press in progress goes on without a hold, so its
    // release counts as a tap unless a cue runs.
    stopHoldTimer();
    m_clock = clock;
    Q_EMIT clockChanged();
}

void KvoCompetitionPlayPress::setPlayCallback(const QJSValue& callback) {
    // The enabled state is computed, not stored, so it is read before the change and compared
    // afterwards; enabledChanged is emitted on a real flip.
    const bool before = enabled();
    m_play = callback;
    Q_EMIT callbacksChanged();
    updateEnabled(before);
}

void KvoCompetitionPlayPress::setCueStartCallback(const QJSValue& callback) {
    const bool before = enabled();
    m_cueStart = callback;
    Q_EMIT callbacksChanged();
    updateEnabled(before);
}

void KvoCompetitionPlayPress::setCueEndCallback(const QJSValue& callback) {
    m_cueEnd = callback;
    Q_EMIT callbacksChanged();
}

void KvoCompetitionPlayPress::setStage(QObject* stage) {
    if (stage == m_stage) {
        return;
    }
    m_stage = stage;
    Q_EMIT stageChanged();
}

void KvoCompetitionPlayPress::setCueActive(bool active) {
    if (active == m_cueActive) {
        return;
    }
    const bool before = enabled();
    m_cueActive = active;
    Q_EMIT cueActiveChanged();
    updateEnabled(before);
}

bool KvoCompetitionPlayPress::enabled() const {
    return given(m_play) || given(m_cueStart) || m_cueActive;
}

bool KvoCompetitionPlayPress::holdPending() const {
    return m_holdTimer && m_holdTimer->isActive();
}

void KvoCompetitionPlayPress::updateEnabled(bool before) {
    if (enabled() != before) {
        Q_EMIT enabledChanged();
    }
}

KvoClock& KvoCompetitionPlayPress::activeClock() const {
    return kvoClockOr(m_clock);
}

void KvoCompetitionPlayPress::press(double x, double y) {
    if (!enabled()) {
        return;
    }
    stopHoldTimer();
    setHoldTriggered(false);
    const bool wasPressed = pressed();
    m_downAt = QPointF(x, y);
    if (!wasPressed) {
        Q_EMIT pressedChanged();
    }
    // Without a cue start there is no timer, and a press of whatever length remains a tap.
    if (given(m_cueStart)) {
        m_holdTimer = activeClock().createTimer();
        m_holdTimer->setSingleShot(true);
        connect(m_holdTimer.get(), &KvoTimer::timeout, this, &KvoCompetitionPlayPress::holdFired);
        m_holdTimer->start(holdMs);
    }
}

void KvoCompetitionPlayPress::move(double x, double y) {
    if (!m_downAt) {
        return;
    }
    // The distance is straight-line and exactly 18 still counts as a tap: a slide of (10, 14) is
    // about 17.2 and stays, (12, 14) is about 18.4 and cancels.
    if (std::hypot(x - m_downAt->x(), y - m_downAt->y()) > tapSlop) {
        cancel();
    }
}

void KvoCompetitionPlayPress::holdFired() {
    // The timer is released after its signal has returned.
    if (m_holdTimer) {
        // The timer is still emitting its signal here, so deleting it directly would destroy the
        // sender during its own call.
        m_holdTimer.release()->deleteLater();
    }
    if (!given(m_cueStart)) {
        return;
    }
    // Set before the script runs, so that a cancel or destruction caused by the callback already
    // knows there is a cue to end.
    setHoldTriggered(true);
    invoke(m_cueStart, "Cue-Start");
}

void KvoCompetitionPlayPress::release() {
    if (!m_downAt) {
        return;
    }
    if (!enabled()) {
        // The button went disabled under the finger: the press ends as taken away.
        cancel();
        return;
    }
    stopHoldTimer();
    // The press is closed before any callback runs, so a cancel() arriving from inside one finds
    // no press and does nothing.
    endPress();
    if (m_holdTriggered || m_cueActive) {
        // Cleared before the cue is ended; otherwise destroying the button during that call would
        // queue a second end.
        setHoldTriggered(false);
        endCue();
        return;
    }
    invoke(m_play, "Abspielen");
}

void KvoCompetitionPlayPress::cancel() {
    if (!m_downAt) {
        return;
    }
    stopHoldTimer();
    endPress();
    // A cancelled press ends just the cue it started itself; one that is merely reported by
    // m_cueActive runs on.
    if (m_holdTriggered) {
        setHoldTriggered(false);
        endCueLater(true);
    }
}

void KvoCompetitionPlayPress::stopHoldTimer() {
    m_holdTimer.reset();
}

void KvoCompetitionPlayPress::endPress() {
    m_downAt.reset();
    Q_EMIT pressedChanged();
}

void KvoCompetitionPlayPress::setHoldTriggered(bool triggered) {
    if (triggered != m_holdTriggered) {
        m_holdTriggered = triggered;
        Q_EMIT holdTriggeredChanged();
    }
}

void KvoCompetitionPlayPress::endCue() {
    if (m_stage) {
        endCueOn(m_stage);
        return;
    }
    invoke(m_cueEnd, "Cue-Ende");
}

void KvoCompetitionPlayPress::endCueLater(bool onlyWhileAlive) {
    // The target is fixed now, so changing the stage or callback before the queued call runs does
    // not redirect this end.
    PendingCueEnd pending{m_stage, m_stage ? QJSValue() : m_cueEnd};
    if (!pending.stage && !given(pending.callback)) {
        return;
    }
    if (!onlyWhileAlive) {
        callPendingLater(pending);
        return;
    }
    // Kept in a member list rather than in the lambda, so the destructor can take over what has
    // not run. Each queued call removes one entry, oldest first.
    m_pendingCueEnds.append(pending);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_pendingCueEnds.isEmpty()) {
                runPending(m_pendingCueEnds.takeFirst());
            }
        },
        Qt::QueuedConnection);
}
