/*
 * Paints a rounded or circular surface whose inactive and lit looks are cross-faded by one amount.
 * The setters store a value, signal the change and request a repaint, and skip all three when
 * nothing changed. Painting builds one outline, lays down the pane with the weight left over from
 * the lit amount, then stacks the lit layers inside a clip, from the base gradient up to the
 * shade, and ends with the rim. The order matters because each translucent layer tints what lies
 * below it.
 */
#include "kvo_glass_surface_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace {

QColor argb(QRgb value, double opacity = 1.0) {
    QColor color = QColor::fromRgba(value);
    // The opacity multiplies the alpha already in the value: 0xAA is about 0.67, so an opacity of
    // 0.5 leaves about 0.33.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

} // namespace

KvoGlassSurfacePainter::KvoGlassSurfacePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void KvoGlassSurfacePainter::setLitAmount(double amount) {
    // Clamping comes before the comparison, so setting 1.5 on a fully lit surface counts as no
    // change.
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == m_lit) {
        return;
    }
    m_lit = amount;
    Q_EMIT shapeChanged();
    update();
}

void KvoGlassSurfacePainter::setCircle(bool circle) {
    if (circle == m_circle) {
        return;
    }
    m_circle = circle;
    Q_EMIT shapeChanged();
    update();
}

void KvoGlassSurfacePainter::setRadius(double radius) {
    if (radius == m_radius) {
        return;
    }
    m_radius = radius;
    Q_EMIT shapeChanged();
    update();
}

void KvoGlassSurfacePainter::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    // The outline box is one unit smaller than the item, so at this size it would be empty.
    if (w <= 1 || h <= 1) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the 1-wide outline, which is centred on the path, inside the item.
    const QRectF box(0.5, 0.5, w - 1, h - 1);
    QPainterPath shape;
    if (m_circle) {
        shape.addEllipse(box);
    } else {
        // A 100 by 20 item with radius 16 gets 10, which makes its short ends half circles.
        const double r = std::min(m_radius, std::min(w, h) / 2);
        shape.addRoundedRect(box, r, r);
    }
    const double lit = m_lit;
    const double dim = 1.0 - lit;

    // The glass pane of the inactive surface.
    if (dim > 0) {
        painter->fillPath(shape, white(0.10 * dim));
        painter->strokePath(shape, QPen(white(0.14 * dim), 1));
    }
    if (lit <= 0) {
        return;
    }
    // The sheen and the straight shade are plain rectangles, so the clip is what keeps them inside
    // the rounded outline.
    painter->save();
    painter->setClipPath(shape);
    QLinearGradient fill(0, 0, w, h);
    fill.setColorAt(0, argb(0xAA26E08C, lit));
    fill.setColorAt(1, argb(0xE5052814, lit));
    painter->fillPath(shape, fill);

    // A white sheen from the top to the centre.
    QLinearGradient sheen(0, 0, 0, h / 2);
    sheen.setColorAt(0, white(0.40 * lit));
    sheen.setColorAt(1, white(0));
    painter->fillRect(QRectF(0, 0, w, h / 2), sheen);

    // The gloss band near the top.
    const double bandHeight = 0.42 * h;
    const QRectF band = m_circle ? QRectF(0.14 * h, 0.05 * h, w - 0.28 * h, bandHeight)
                                 : QRectF(10, 3, std::max(w - 20, 1.0), bandHeight);
    QPainterPath bandPath;
    // With h = 100 the band is 42 high and both corner sizes come to 21.
    const double top = std::min(h, band.height() / 2);
    const double bottom = std::min(0.28 * h, band.height() / 2);
    bandPath.moveTo(band.left(), band.top() + top);
    bandPath.quadTo(band.topLeft(), QPointF(band.left() + top, band.top()));
    bandPath.lineTo(band.right() - top, band.top());
    bandPath.quadTo(band.topRight(), QPointF(band.right(), band.top() + top));
    bandPath.lineTo(band.right(), band.bottom() - bottom);
    bandPath.quadTo(band.bottomRight(), QPointF(band.right() - bottom, band.bottom()));
    bandPath.lineTo(band.left() + bottom, band.bottom());
    bandPath.quadTo(band.bottomLeft(), QPointF(band.left(), band.bottom() - bottom));
    bandPath.closeSubpath();
    QLinearGradient gloss(0, band.top(), 0, band.bottom());
    gloss.setColorAt(0, white(0.44 * lit));
    gloss.setColorAt(1, white(0.03 * lit));
    painter->fillPath(bandPath, gloss);

    // The shade at the bottom.
    if (m_circle) {
        // The centre sits below the middle, at 71 for a height of 100, and the darkest ring lies
        // at 72% of the radius.
        const QPointF centre(w / 2, h / 2 + 0.42 * h / 2);
        const double radius = 0.78 * std::min(w, h) / 2 * 2;
        QRadialGradient shade(centre, radius);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(0.72, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.12 * lit)));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter->fillPath(shape, shade);
    } else {
        const QRectF shadeBox(1, h - 1 - 0.38 * h, w - 2, 0.38 * h);
        // The gradient runs upwards, so stop 0, the darkest, is at the bottom edge.
        QLinearGradient shade(0, shadeBox.bottom(), 0, shadeBox.top());
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.40 * lit)));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter->fillRect(shadeBox, shade);
    }
    // The clip must be gone before the rim is drawn, or the outer half of its line would be cut
    // off.
    painter->restore();
    painter->strokePath(shape, QPen(argb(0x5526E08C, lit), 1));
}
