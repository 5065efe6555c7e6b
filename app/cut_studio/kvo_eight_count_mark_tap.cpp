/*
 * Turns the press, completed tap and cancel of one tile into mark requests; m_pointerMarked
 * carries from pointerDown() to the later calls that this press has already marked.
 */
#include "kvo_eight_count_mark_tap.h"

KvoEightCountMarkTap::KvoEightCountMarkTap(QObject* parent) : QObject(parent) {}

void KvoEightCountMarkTap::setEnabled(bool enabled) {
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Q_EMIT enabledChanged();
    }
}

void KvoEightCountMarkTap::setPointerMarked(bool marked) {
    if (marked != m_pointerMarked) {
        m_pointerMarked = marked;
        Q_EMIT pointerMarkedChanged();
    }
}

void KvoEightCountMarkTap::pointerDown() {
    if (!m_enabled || m_pointerMarked) {
        return;
    }
    // The flag is set before the signal, so a handler of markRequested() already reads
    // pointerMarked as true.
    setPointerMarked(true);
    Q_EMIT markRequested();
}

void KvoEightCountMarkTap::tapCompleted() {
    if (!m_enabled) {
        return;
    }
    if (m_pointerMarked) {
        setPointerMarked(false);
        return;
    }
    Q_EMIT markRequested();
}

void KvoEightCountMarkTap::tapCancelled() {
    setPointerMarked(false);
}
