#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A soft glow or shadow around a rounded box, painted as stacked translucent layers (the software
// renderer has no blur): the colour at the box grown by spread, fading out over blur pixels.
void kvoPaintSoftGlow(QPainter* painter, const QRectF& box, double radius, const QColor& color, double spread,
                      double blur);

// The colour between a and b at t (0..1), every channel including alpha.
QColor kvoMixColor(const QColor& a, const QColor& b, double t);
