/*
 * Imitates a blur by filling rounded rectangles of one faint colour over each other, and mixes
 * colours channel by channel.
 */
#include "kvo_soft_glow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void kvoPaintSoftGlow(QPainter* painter, const QRectF& box, double radius, const QColor& color, double spread,
                      double blur) {
    if (color.alpha() == 0 || box.isEmpty()) {
        return;
    }
    // Layers from the outermost inwards; each adds a little, so the middle of the fade holds about
    // half the colour, as a Gaussian blur of that width would.
    const int layers = std::clamp(static_cast<int>(std::ceil(blur / 2.5)), 4, 16);
    const double step = blur / layers;
    QColor layer = color;
    // Fewer layers are each more opaque, which evens out the total. A blur of 20 gives 8 layers,
    // 2.5 px apart, each with 0.275 of the colour's alpha, growing the box from spread + 10 down
    // to spread - 7.5.
    layer.setAlphaF(static_cast<float>(std::min(1.0, color.alphaF() * 2.2 / layers)));
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(layer);
    for (int i = layers; i >= 1; --i) {
        const double grow = spread + step * i - blur / 2;
        const QRectF rect = box.adjusted(-grow, -grow, grow, grow);
        // The inner layers can have a negative grow, which may shrink a small box to nothing.
        if (rect.width() <= 0 || rect.height() <= 0) {
            continue;
        }
        // The corners follow the layer's size, up to half its shorter side.
        const double r = std::clamp(radius + grow, 0.0, std::min(rect.width(), rect.height()) / 2);
        painter->drawRoundedRect(rect, r, r);
    }
    painter->restore();
}

QColor kvoMixColor(const QColor& a, const QColor& b, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    const auto mix = [k](float x, float y) { return static_cast<float>(x + (y - x) * k); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
