/*
 * Draws two glyphs itself, a question mark in a circle and an arrow leaving a frame, and hands any
 * other name to the base class. Both are laid out on a 24 by 24 grid, which the painter maps to
 * the largest centred square of the item before a shape is drawn.
 */
#include "kvo_stage_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void KvoStageIcon::paint(QPainter* painter) {
    const bool help = name() == QLatin1String("help");
    if (!help && name() != QLatin1String("exitView")) {
        KvoIcon::paint(painter);
        return;
    }
    const double side = std::min(width(), height());
    if (side <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The shift comes before the scale because it is in item pixels: a 48 by 24 item moves by 12
    // and then scales by 1.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    painter->setPen(QPen(color(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    if (help) {
        painter->drawEllipse(QRectF(3, 3, 18, 18));
        QPainterPath hook;
        hook.moveTo(9.3, 9.4);
        hook.cubicTo(9.3, 7.7, 10.6, 6.8, 12, 6.8);
        hook.cubicTo(13.5, 6.8, 14.7, 7.8, 14.7, 9.3);
        hook.cubicTo(14.7, 11.4, 12, 11.6, 12, 13.8);
        painter->drawPath(hook);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color());
        painter->drawEllipse(QPointF(12, 17), 1.2, 1.2);
        return;
    }
    QPainterPath frame;
    frame.moveTo(14, 4);
    frame.lineTo(6, 4);
    frame.cubicTo(4.9, 4, 4, 4.9, 4, 6);
    frame.lineTo(4, 18);
    frame.cubicTo(4, 19.1, 4.9, 20, 6, 20);
    frame.lineTo(14, 20);
    painter->drawPath(frame);
    painter->drawLine(QPointF(10, 12), QPointF(20.5, 12));
    QPainterPath head;
    head.moveTo(17, 8.5);
    head.lineTo(20.5, 12);
    head.lineTo(17, 15.5);
    painter->drawPath(head);
}
