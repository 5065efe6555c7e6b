/*
 * Records where the pointer went down and cancels the tap once a move strays too far from that
 * point.
 */
#include "kvo_wide_play_tap_filter.h"

#include <cmath>

void KvoWidePlayTapFilter::pointerDown(double x, double y) {
    m_downPosition = QPointF(x, y);
    setTapCancelled(false);
}

void KvoWidePlayTapFilter::pointerMove(double x, double y) {
    if (!m_downPosition) {
        return;
    }
    const double dx = x - m_downPosition->x();
    const double dy = y - m_downPosition->y();
    // Distance is taken from the down point, not the last move, and a vertical travel of exactly 8
    // still passes.
    if (std::abs(dy) > maxVerticalTravel || std::hypot(dx, dy) > maxTravel) {
        setTapCancelled(true);
    }
}

void KvoWidePlayTapFilter::setTapCancelled(bool cancelled) {
    if (cancelled != m_tapCancelled) {
        m_tapCancelled = cancelled;
        Q_EMIT tapCancelledChanged();
    }
}
