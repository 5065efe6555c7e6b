/*
 * Paints the stage's progress bar, which turns from green to red during a warning. Changes of
 * position and duration, and of the pulse while warning, go through recompute, which caches the
 * derived values, emits valuesChanged and schedules a repaint. Painting reads that cache and the
 * glow margin, and layers from back to front: outer glow, track, fill, red tint, gloss.
 */
#include "kvo_competition_timeline_painter.h"

#include "kvo_soft_glow.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor rgba(int r, int g, int b, double alpha) {
    // QColor::fromRgbF takes alpha only from 0 to 1, so computed alphas are clamped first.
    return QColor::fromRgbF(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                            static_cast<float>(b / 255.0), static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

KvoCompetitionTimelinePainter::KvoCompetitionTimelinePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Fills the cache from the default members, so a paint before the first setter has matching
    // values.
    recompute();
}

void KvoCompetitionTimelinePainter::setPositionMs(double ms) {
    if (ms != m_positionMs) {
        m_positionMs = ms;
        recompute();
    }
}

void KvoCompetitionTimelinePainter::setDurationMs(double ms) {
    if (ms != m_durationMs) {
        m_durationMs = ms;
        recompute();
    }
}

void KvoCompetitionTimelinePainter::setPulse(double u) {
    if (u == m_pulse) {
        return;
    }
    // Stored even without a warning, so the next recompute uses the current pulse.
    m_pulse = u;
    // The pulse only shows while warning; otherwise nothing changes.
    if (m_values.warning) {
        recompute();
    }
}

void KvoCompetitionTimelinePainter::setGlowMargin(double margin) {
    // NaN and infinities are ignored and negative margins become 0. The margin shifts only the
    // geometry, so a repaint is enough and the values stay.
    if (std::isfinite(margin) && margin != m_glowMargin) {
        m_glowMargin = std::max(margin, 0.0);
        Q_EMIT glowMarginChanged();
        update();
    }
}

void KvoCompetitionTimelinePainter::recompute() {
    m_values = kvoCompetitionTimelineValues(kvoStageMicrosFromMs(m_positionMs),
                                            kvoStageMicrosFromMs(m_durationMs), m_pulse);
    Q_EMIT valuesChanged();
    update();
}

void KvoCompetitionTimelinePainter::paint(QPainter* painter) {
    const double m = m_glowMargin;
    // Room for the glow, which could not show beyond the item's own area: a width of 400 with a
    // margin of 20 gives a track 360 wide starting at 20.
    const QRectF track(m, m, width() - 2 * m, trackHeight);
    // The fill is inset by 2 at both ends, so a width of 4 or less leaves it no room.
    if (track.width() <= 4) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const KvoCompetitionTimelineValues& v = m_values;
    // Both are 0 outside a warning, which also sets the weight of the red in the colour mixes
    // below to 0.
    const double b = v.warning ? v.strength : 0.0;
    const double i = v.warning ? v.intensity : 0.0;
    const double radius = trackHeight / 2;

    if (v.warning) {
        kvoPaintSoftGlow(painter, track, radius, rgba(255, 63, 56, 0.55 * b), 0.8 * i, 12 + 10 * i);
    }

    // The track.
    painter->setPen(QPen(kvoMixColor(rgba(255, 255, 255, 0.12), QColor::fromRgba(0xAAFF5A4D), b), 1));
    painter->setBrush(rgba(255, 255, 255, 0.05));
    // A pen 1 wide is centred on its path; the half-unit inset keeps the outline inside the track.
    painter->drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // The fill over Progress of the inner width.
    const QRectF inner = track.adjusted(2, 2, -2, -2);
    const double fillWidth = inner.width() * v.progress;
    if (fillWidth > 0.5) {
        // The shape is never narrower than it is high, so its ends stay round, and the clip below
        // cuts it to the real progress. With an inner width of 356 and progress 0.01, only the
        // left 3.56 of the shape shows.
        const QRectF fill(inner.left(), inner.top(), std::max(fillWidth, inner.height()), inner.height());
        const double fillRadius = inner.height() / 2;
        if (v.warning) {
            kvoPaintSoftGlow(painter, fill, fillRadius, rgba(255, 76, 62, 0.24 + 0.62 * b), 0.5 * i,
                             10 + 8 * i);
        } else {
            kvoPaintSoftGlow(painter, fill, fillRadius, QColor::fromRgba(0x8832E08C), 0, 10);
        }
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        gradient.setColorAt(0.0, kvoMixColor(QColor::fromRgba(0xFFE8FFF2), QColor::fromRgba(0xFFFFECE8), b));
        gradient.setColorAt(0.45, kvoMixColor(QColor::fromRgba(0xFF5FEBA8), QColor::fromRgba(0xFFFF8A78), b));
        gradient.setColorAt(1.0, kvoMixColor(QColor::fromRgba(0xD9168A55), QColor::fromRgba(0xD9B83832), b));
        painter->setPen(Qt::NoPen);
        painter->setBrush(gradient);
        painter->save();
        // One unit of extra height above and below spares the antialiased edges. The clip sits
        // between save and restore, as it would otherwise also cut the tint and the gloss.
        painter->setClipRect(QRectF(inner.left(), inner.top() - 1, fillWidth, inner.height() + 2));
        painter->drawRoundedRect(fill, fillRadius, fillRadius);
        painter->restore();
    }

    if (v.warning) {
        // The red tint, from clear at the left to the right end.
        QLinearGradient tint(track.topLeft(), track.topRight());
        tint.setColorAt(0.0, rgba(255, 49, 42, 0));
        tint.setColorAt(1.0, rgba(255, 49, 42, 0.18 * b));
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(track, radius, radius);
    }

    // The gloss line: 4 high, 8 in from both ends, 2 below the top.
    const QRectF gloss(track.left() + 8, track.top() + 2, track.width() - 16, 4);
    // A track 16 wide or less has no room between the two 8-unit margins and gets no gloss.
    if (gloss.width() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(rgba(255, 255, 255, 0.16));
        painter->drawRoundedRect(gloss, 2, 2);
    }
}
