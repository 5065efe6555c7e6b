// What the coach's fingers do on the remote's window.
#include "kvo_coach_touches.h"

#include "util/kvo_clock.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTouchEvent>

KvoCoachTouches::KvoCoachTouches(KvoClock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

KvoCoachTouches::~KvoCoachTouches() {
    watch(nullptr);
}

void KvoCoachTouches::watch(QWindow* window) {
    if (m_window == window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    // The former window's release is no longer seen here, so a finger down there must not count as
    // down for good.
    m_touching = false;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

bool KvoCoachTouches::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        note(true);
        break;
    case QEvent::MouseMove:
        // Moves without a button pressed are hovering and do not count as touches.
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) {
            note(true);
        }
        break;
    case QEvent::TouchUpdate:
        note(true);
        break;
    case QEvent::MouseButtonRelease:
        // On a release, buttons() holds those still down, so letting go of one of two keeps the
        // touch going.
        note(static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        note(false);
        break;
    case QEvent::Wheel:
        // A wheel turn renews the time but says nothing about a finger, so that state stays.
        note(m_touching);
        break;
    default:
        break;
    }
    return false;
}

void KvoCoachTouches::note(bool touching) {
    // Both values are set before the signal, so its receivers read the new ones.
    m_lastTouchMs = m_clock.monotonicMillis();
    m_touching = touching;
    Q_EMIT touched();
}
