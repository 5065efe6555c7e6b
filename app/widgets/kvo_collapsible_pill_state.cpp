/*
 * Decides when a collapsible pill is expanded and what a tap on it does. Pointer presses record
 * the kind of device, and handleTap then uses the latest kind to choose between expanding,
 * collapsing and letting the action through. An expansion by finger or pen starts a single-shot
 * timer that undoes it. Changes are announced by signals once the fields are updated.
 */
#include "kvo_collapsible_pill_state.h"

#include <QInputDevice>
#include <QPointingDevice>

// Takes Qt's enum values as plain integers; pointerType matters only for pens, where it tells the
// eraser end from the tip.
KvoPointerKind kvoPointerKindOf(int deviceType, int pointerType) {
    switch (static_cast<QInputDevice::DeviceType>(deviceType)) {
    case QInputDevice::DeviceType::Mouse:
        return KvoPointerKind::mouse;
    case QInputDevice::DeviceType::TouchScreen:
        return KvoPointerKind::touch;
    case QInputDevice::DeviceType::TouchPad:
        return KvoPointerKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return static_cast<QPointingDevice::PointerType>(pointerType) == QPointingDevice::PointerType::Eraser
                   ? KvoPointerKind::invertedStylus
                   : KvoPointerKind::stylus;
    default:
        return KvoPointerKind::other;
    }
}

KvoCollapsiblePillState::KvoCollapsiblePillState(QObject* parent) : QObject(parent) {}

KvoCollapsiblePillState::~KvoCollapsiblePillState() {
    cancelCollapseTimer();
}

void KvoCollapsiblePillState::setCollapsible(bool collapsible) {
    if (collapsible == m_collapsible) {
        return;
    }
    // Taken before the change, so that interactiveChanged is emitted only when the result really
    // differs afterwards.
    const bool wasInteractive = interactive();
    const bool wasCollapsible = m_collapsible;
    m_collapsible = collapsible;
    // A pending collapse and an expansion by touch have no meaning once the pill cannot collapse,
    // so both go before the signals are sent.
    if (wasCollapsible && !collapsible) {
        cancelCollapseTimer();
        m_touchExpanded = false;
    }
    Q_EMIT collapsibleChanged();
    Q_EMIT stateChanged();
    if (wasInteractive != interactive()) {
        Q_EMIT interactiveChanged();
    }
}

void KvoCollapsiblePillState::setHasAction(bool hasAction) {
    if (hasAction == m_hasAction) {
        return;
    }
    const bool wasInteractive = interactive();
    m_hasAction = hasAction;
    Q_EMIT hasActionChanged();
    if (wasInteractive != interactive()) {
        Q_EMIT interactiveChanged();
    }
}

void KvoCollapsiblePillState::setClock(KvoUiClock* clock) {
    if (clock == m_clock) {
        return;
    }
    // The running timer was created by the previous clock, so it is released before the clock is
    // exchanged.
    cancelCollapseTimer();
    m_clock = clock;
    Q_EMIT clockChanged();
}

bool KvoCollapsiblePillState::collapseTimerActive() const {
    return m_collapseTimer && m_collapseTimer->isActive();
}

void KvoCollapsiblePillState::setHovered(bool hovered) {
    if (!m_collapsible || hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    Q_EMIT stateChanged();
}

void KvoCollapsiblePillState::pointerDown(int deviceType, int pointerType) {
    pointerDown(kvoPointerKindOf(deviceType, pointerType));
}

void KvoCollapsiblePillState::pointerDown(KvoPointerKind kind) {
    m_lastPointerKind = kind;
}

// Returns whether the tap should count as the action, judged by the last pointerDown, which must
// therefore come first. With an action, a first finger tap on a collapsed pill expands it and
// gives false, and a second gives true; without one, the second tap collapses it. A mouse tap
// skips these steps and gives m_hasAction at once.
bool KvoCollapsiblePillState::handleTap() {
    const bool byFinger = m_lastPointerKind == KvoPointerKind::touch ||
                          m_lastPointerKind == KvoPointerKind::stylus ||
                          m_lastPointerKind == KvoPointerKind::invertedStylus;
    if (m_collapsible && byFinger) {
        if (!m_touchExpanded) {
            setTouchExpanded(true);
            startCollapseTimer();
            return false;
        }
        cancelCollapseTimer();
        if (!m_hasAction) {
            setTouchExpanded(false);
            return false;
        }
        // The pill stays expanded here, but cancelling the timer emits nothing itself, so this
        // signal reports that collapseTimerActive() changed.
        Q_EMIT stateChanged();
    }
    return m_hasAction;
}

void KvoCollapsiblePillState::startCollapseTimer() {
    cancelCollapseTimer();
    // The real clock is made only when first needed and kept for later timers; a clock that was
    // set takes precedence over it.
    if (!m_clock && !m_ownClock) {
        m_ownClock = std::make_unique<KvoRealClock>();
    }
    KvoClock& clock = m_clock ? m_clock->clock() : *m_ownClock;
    m_collapseTimer = clock.createTimer();
    m_collapseTimer->setSingleShot(true);
    // The handler only changes the flag and leaves the timer object alone, which is still emitting
    // its signal at that moment.
    connect(m_collapseTimer.get(), &KvoTimer::timeout, this, [this]() { setTouchExpanded(false); });
    m_collapseTimer->start(collapseDelayMs);
    Q_EMIT stateChanged();
}

void KvoCollapsiblePillState::cancelCollapseTimer() {
    if (m_collapseTimer) {
        m_collapseTimer->stop();
        m_collapseTimer.reset();
    }
}

void KvoCollapsiblePillState::setTouchExpanded(bool expanded) {
    if (expanded == m_touchExpanded) {
        Q_EMIT stateChanged();
        return;
    }
    m_touchExpanded = expanded;
    Q_EMIT stateChanged();
}
