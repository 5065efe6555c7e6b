/*
 * Computes and paints a burst of sparks flying out from the middle of a box. kvoNoticeSparkFrame
 * derives the whole picture from box size and time alone, in the box's own coordinates. The item
 * keeps just the animation value and margin, asks for a repaint when either changes, and builds a
 * new frame in each paint.
 */
#include "kvo_notice_sparks.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<QPointF, 8> kDirections{{{-0.52, -0.32},
                                              {-0.28, -0.52},
                                              {0.18, -0.55},
                                              {0.48, -0.34},
                                              {-0.58, 0.22},
                                              {0.54, 0.18},
                                              {-0.16, 0.55},
                                              {0.24, 0.48}}};

QColor lerp(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(
        static_cast<float>(mix(a.redF(), b.redF())), static_cast<float>(mix(a.greenF(), b.greenF())),
        static_cast<float>(mix(a.blueF(), b.blueF())), static_cast<float>(mix(a.alphaF(), b.alphaF())));
}

} // namespace

double kvoEaseOutCubic(double t) {
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

KvoSparkFrame kvoNoticeSparkFrame(double w0, double h, double animationValue) {
    KvoSparkFrame frame;
    // Clamping would let NaN through, so a value that is not finite counts as the start, where
    // nothing is drawn.
    const double value = std::isfinite(animationValue) ? animationValue : 0.0;
    const double t = kvoEaseOutCubic(std::clamp(value, 0.0, 1.0));
    frame.color = lerp(QColor::fromRgba(0xFF26E08C), QColor::fromRgba(0x00FFFFFF), std::clamp(t, 0.0, 1.0));
    if (t <= 0 || t >= 1) {
        return frame;
    }
    // Narrow boxes spread their sparks as if 180 wide, while the centre still follows the real
    // width.
    const double w = std::max(w0, 180.0);
    const QPointF centre(w0 / 2, h / 2);
    // The tail trails the head by 0.18 of the eased path. At value 0.5, t is 0.875, the tail is at
    // 0.695 and the dot radius has shrunk to 0.275.
    const double tail = std::max(t - 0.18, 0.0);
    for (const QPointF& d : kDirections) {
        // Sideways travel grows with the width, while vertical travel is fixed, from 38 to 62
        // times d.y().
        const QPointF start = centre + QPointF(d.x() * w * 0.42, d.y() * 38);
        const QPointF end = centre + QPointF(d.x() * w * 0.58, d.y() * 62);
        frame.strokes.push_back({start + (end - start) * tail, start + (end - start) * t, (1 - t) * 2.2});
    }
    return frame;
}

KvoNoticeSparkPainter::KvoNoticeSparkPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void KvoNoticeSparkPainter::setAnimationValue(double value) {
    if (value == m_value) {
        return;
    }
    m_value = value;
    Q_EMIT animationValueChanged();
    update();
}

void KvoNoticeSparkPainter::setMargin(double margin) {
    if (margin == m_margin) {
        return;
    }
    m_margin = margin;
    Q_EMIT marginChanged();
    update();
}

void KvoNoticeSparkPainter::paint(QPainter* painter) {
    // Takes the margin off both sides to get back the bubble's box; the translate below puts the
    // frame's origin at its corner.
    const KvoSparkFrame frame = kvoNoticeSparkFrame(width() - 2 * m_margin, height() - 2 * m_margin, m_value);
    if (frame.strokes.empty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(m_margin, m_margin);
    QPen pen(frame.color, frame.strokeWidth, Qt::SolidLine, Qt::RoundCap);
    for (const KvoSparkStroke& stroke : frame.strokes) {
        // Set again for each spark, because drawing the dot switches the pen off.
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(stroke.tail, stroke.head);
        painter->setPen(Qt::NoPen);
        painter->setBrush(frame.color);
        painter->drawEllipse(stroke.head, stroke.dotRadius, stroke.dotRadius);
    }
}
