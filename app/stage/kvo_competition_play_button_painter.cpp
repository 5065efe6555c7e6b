/*
 * Draws a round button in layers from back to front: glow, shadow, light ring, disc, gloss, rim
 * and icon. The setters store an input, emit its signal and request a repaint; paint() then
 * derives the look from the stored flags and turns it, together with the light phase, into colours
 * and glow sizes. The drawn lengths are mostly fractions of the scaled diameter, so the button
 * keeps its proportions at different sizes. The phase drives both the breathing of the glow and
 * the turn of the ring.
 */
#include "kvo_competition_play_button_painter.h"

#include "kvo_soft_glow.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QColor kGreen(38, 224, 140);
const QColor kSky(56, 189, 248);
const QColor kGrey(0x5B, 0x64, 0x74);

struct Look {
    QColor disc;
    QColor glow;
    double glowSpread = 0;
    double glowBlur = 0;
    bool ring = false;
    QColor ringColor;
};

// A loop starts in the middle of a breath: t = 0 gives k = 0.5, 0.25 gives 1 and 0.75 gives 0. The
// ready glow's alpha is then 83, 128 and 38. The other two looks ignore k and leave the ring off.
Look lookOf(KvoCompetitionPlayLook look, double t) {
    // The breathing of a glow: k runs 0..1..0 once per light loop.
    const double k = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t);
    switch (look) {
    case KvoCompetitionPlayLook::ready: {
        QColor glow = kGreen;
        glow.setAlpha(static_cast<int>(std::lround(0x26 + (0x80 - 0x26) * k)));
        return {kGreen, glow, 0.8, 35, true, kGreen};
    }
    case KvoCompetitionPlayLook::cue:
        return {kSky, kvoMixColor(QColor::fromRgba(0x2238BDF8), QColor::fromRgba(0x995CC8FF), k), 0, 15, true,
                kSky};
    case KvoCompetitionPlayLook::mainPlaying:
        return {kGrey, QColor::fromRgba(0x22000000), 0, 35, false, {}};
    case KvoCompetitionPlayLook::notReady:
        return {kGreen, QColor::fromRgba(0x2026E08C), 0, 35, false, {}};
    }
    return {};
}

// The path itself has sharp corners; the rounding comes from the round-join pen in paint(), which
// also widens the shape by half the pen's width.
QPainterPath playIcon(const QPointF& centre, double height) {
    // A play triangle with softly rounded corners, its box centred on the point.
    const double width = height * 0.8;
    const QPointF a(centre.x() - width / 2, centre.y() - height / 2);
    const QPointF b(centre.x() + width / 2, centre.y());
    const QPointF c(centre.x() - width / 2, centre.y() + height / 2);
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

} // namespace

KvoCompetitionPlayButtonPainter::KvoCompetitionPlayButtonPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// A non-finite value is ignored and the previous diameter stays; a negative one becomes 0, for
// which paint() draws nothing.
void KvoCompetitionPlayButtonPainter::setDiameter(double diameter) {
    if (!std::isfinite(diameter) || diameter == m_diameter) {
        return;
    }
    m_diameter = std::max(diameter, 0.0);
    Q_EMIT inputsChanged();
    update();
}

void KvoCompetitionPlayButtonPainter::setButtonScale(double scale) {
    if (!std::isfinite(scale) || scale == m_buttonScale) {
        return;
    }
    m_buttonScale = std::max(scale, 0.0);
    Q_EMIT inputsChanged();
    update();
}

// The setters of the three flags share this path. Its signal also notifies the look property,
// which is computed from those flags and has no signal of its own.
void KvoCompetitionPlayButtonPainter::setInput(bool& field, bool value) {
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT inputsChanged();
    update();
}

void KvoCompetitionPlayButtonPainter::setCanPlay(bool canPlay) {
    setInput(m_canPlay, canPlay);
}

void KvoCompetitionPlayButtonPainter::setMainPlaying(bool playing) {
    setInput(m_mainPlaying, playing);
}

void KvoCompetitionPlayButtonPainter::setCueActive(bool active) {
    setInput(m_cueActive, active);
}

void KvoCompetitionPlayButtonPainter::setLightPhase(double phase) {
    if (!std::isfinite(phase) || phase == m_lightPhase) {
        return;
    }
    // Keeps the fraction, so the phase stays in one turn: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75. It is stored in the still looks too, so a later change to a moving look joins the loop
    // at its current point.
    m_lightPhase = phase - std::floor(phase);
    Q_EMIT lightPhaseChanged();
    const KvoCompetitionPlayLook current = look();
    // Only the looks that breathe or turn change with the loop.
    if (current == KvoCompetitionPlayLook::ready || current == KvoCompetitionPlayLook::cue) {
        update();
    }
}

QString KvoCompetitionPlayButtonPainter::lookName() const {
    switch (look()) {
    case KvoCompetitionPlayLook::ready:
        return QStringLiteral("ready");
    case KvoCompetitionPlayLook::cue:
        return QStringLiteral("cue");
    case KvoCompetitionPlayLook::mainPlaying:
        return QStringLiteral("mainPlaying");
    case KvoCompetitionPlayLook::notReady:
        return QStringLiteral("notReady");
    }
    return {};
}

void KvoCompetitionPlayButtonPainter::paint(QPainter* painter) {
    const double d = m_diameter * m_buttonScale;
    if (d <= 1) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    const QRectF disc(centre.x() - d / 2, centre.y() - d / 2, d, d);
    // The local variable hides the member function of the same name already in its own
    // initialiser, hence this->.
    const Look look = lookOf(this->look(), m_lightPhase);

    // Both glows come before the disc, which then covers their middle and leaves the part outside
    // its edge visible.
    kvoPaintSoftGlow(painter, disc, d / 2, look.glow, look.glowSpread, look.glowBlur);

    // The drop shadow, 5 below, blurred over 0.045 d.
    kvoPaintSoftGlow(painter, disc.translated(0, 5), d / 2, QColor(0, 0, 0, 110), 0, 0.045 * d);

    if (look.ring) {
        // The light ring: a sweep of transparent, colour and white along the last 30 % of its turn,
        // turning once per loop, in the band between the disc and the outer box (1.07 d).
        const double ringWidth = 0.032 * d;
        // At d = 200 the radius is 103.5 and the pen 6.4 wide, so the ring covers 100.3 to 106.7:
        // just outside the disc's 100 and inside the outer box's 107.
        const double ringRadius = 0.5175 * d;
        // Conical gradients run counter-clockwise from three o'clock, so the negative angle turns
        // the light clockwise with its white head in front and the fading tail behind. At phase
        // 0.25 the head is at six o'clock.
        QConicalGradient sweep(centre, -360.0 * m_lightPhase);
        QColor clear = look.ringColor;
        clear.setAlpha(0);
        const QColor light = look.ringColor.lighter(135);
        sweep.setColorAt(0.0, Qt::white);
        sweep.setColorAt(0.04, Qt::white);
        sweep.setColorAt(0.12, light);
        sweep.setColorAt(0.30, clear);
        sweep.setColorAt(1.0, clear);
        painter->setPen(QPen(QBrush(sweep), ringWidth, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(centre, ringRadius, ringRadius);
        // A faint track under the light.
        QColor track = look.ringColor;
        track.setAlphaF(0.16F);
        painter->setPen(QPen(track, ringWidth * 0.5));
        painter->drawEllipse(centre, ringRadius, ringRadius);
    }

    // The disc: lighter at the top left, deeper at the bottom right, with a soft gloss on top.
    QRadialGradient body(disc.center() - QPointF(0.22 * d, 0.26 * d), 1.05 * d);
    body.setColorAt(0.0, look.disc.lighter(128));
    body.setColorAt(0.55, look.disc);
    body.setColorAt(1.0, look.disc.darker(150));
    painter->setPen(Qt::NoPen);
    painter->setBrush(body);
    painter->drawEllipse(disc);

    // The gloss fades out at the disc's middle, before its ellipse ends at 0.55 d, so no lower
    // edge shows.
    QLinearGradient gloss(disc.topLeft(), QPointF(disc.left(), disc.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter->setBrush(gloss);
    painter->drawEllipse(disc.adjusted(0.08 * d, 0.03 * d, -0.08 * d, -0.45 * d));

    // The lower limit of 1 keeps the rim from thinning away on buttons with d below about 167.
    painter->setPen(QPen(QColor(255, 255, 255, 46), std::max(1.0, 0.006 * d)));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    // The play icon, 0.42 d high, 0.015 d left of the centre.
    const QPainterPath icon = playIcon(centre - QPointF(0.015 * d, 0), 0.42 * d);
    painter->setPen(QPen(Qt::white, 0.03 * d, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::white);
    painter->drawPath(icon);
}
