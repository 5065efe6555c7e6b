/*
 * Draws a set of line icons, chosen by name, on a 24 x 24 grid with the pen the painter already
 * holds. kvoIsToolIcon answers from a list of names, while kvoPaintToolIcon walks its own if-else
 * chain over the same names, so a new icon needs an entry in both. A name the chain does not know
 * draws nothing. Icons that share a shape get it from the helpers at the top, and each turned or
 * mirrored part is drawn between save and restore so the grid is intact afterwards.
 */
#include "kvo_icon_tools.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace {

// The notch at y 8.75 lies halfway between the edges at 4.5 and 13, which keeps the swallowtail
// even. Closing the path runs down x = 6, the same line as the pole.
QPainterPath flagCloth() {
    QPainterPath cloth;
    cloth.moveTo(6, 4.5);
    cloth.lineTo(18.5, 4.5);
    cloth.lineTo(15.5, 8.75);
    cloth.lineTo(18.5, 13);
    cloth.lineTo(6, 13);
    cloth.closeSubpath();
    return cloth;
}

// The tips sit at x 5.5 and 12.5, so the chevrons are 7 units apart; shift moves both sideways
// together.
void chevronsLeft(QPainter& painter, double shift) {
    QPainterPath path;
    path.moveTo(11 + shift, 6.5);
    path.lineTo(5.5 + shift, 12);
    path.lineTo(11 + shift, 17.5);
    painter.drawPath(path);
    // Without the clear, the second drawPath would stroke the first chevron again.
    path.clear();
    path.moveTo(18 + shift, 6.5);
    path.lineTo(12.5 + shift, 12);
    path.lineTo(18 + shift, 17.5);
    painter.drawPath(path);
}

// Two rounded links on the diagonal, smaller than KvoIcon's link, in its upper-left part.
void smallLink(QPainter& painter) {
    painter.save();
    // Puts the origin where the two links meet, so both can be laid out along a level axis and
    // turned together. After the turn the right end (8, 0) lands near (15.7, 6.3) on the grid.
    painter.translate(10, 12);
    painter.rotate(-45);
    // A radius of 3 is half the height of 6, so the ends become full half circles.
    painter.drawRoundedRect(QRectF(-8, -3, 8, 6), 3, 3);
    painter.drawRoundedRect(QRectF(0, -3, 8, 6), 3, 3);
    painter.drawLine(QPointF(-3, 0), QPointF(3, 0));
    painter.restore();
}

} // namespace

bool kvoIsToolIcon(const QString& name) {
    // Built once, on the first call; the match is exact and case-sensitive.
    static const QStringList names{QStringLiteral("flagOutlined"),
                                   QStringLiteral("grid"),
                                   QStringLiteral("undo"),
                                   QStringLiteral("sync"),
                                   QStringLiteral("minus"),
                                   QStringLiteral("doubleArrowLeft"),
                                   QStringLiteral("doubleArrowRight"),
                                   QStringLiteral("libraryMusic"),
                                   QStringLiteral("screenRotation"),
                                   QStringLiteral("addLink"),
                                   QStringLiteral("linkOff"),
                                   QStringLiteral("bell"),
                                   QStringLiteral("checklist"),
                                   QStringLiteral("dns"),
                                   QStringLiteral("download")};
    return names.contains(name);
}

// Expects a painter without a brush, because drawPath would also fill open paths such as arrow
// heads. The colour is used just for the solid note head of libraryMusic; all strokes take the
// painter's pen.
void kvoPaintToolIcon(QPainter& painter, const QString& name, const QColor& color) {
    if (name == QLatin1String("flagOutlined")) {
        painter.drawLine(QPointF(6, 3.5), QPointF(6, 21));
        painter.drawPath(flagCloth());
    } else if (name == QLatin1String("grid")) {
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        // The lines at 9.2 and 14.8 split the 17 unit side into cells of 5.7, 5.6 and 5.7.
        painter.drawLine(QPointF(9.2, 3.5), QPointF(9.2, 20.5));
        painter.drawLine(QPointF(14.8, 3.5), QPointF(14.8, 20.5));
        painter.drawLine(QPointF(3.5, 9.2), QPointF(20.5, 9.2));
        painter.drawLine(QPointF(3.5, 14.8), QPointF(20.5, 14.8));
    } else if (name == QLatin1String("undo")) {
        QPainterPath path;
        path.moveTo(5, 10);
        path.lineTo(14.5, 10);
        // Both curves have their control points at x 20 around the joint (20, 15), so the bend
        // passes through it without a kink.
        path.cubicTo(18, 10, 20, 12.5, 20, 15);
        path.cubicTo(20, 17.5, 18, 19.5, 14.5, 19.5);
        path.lineTo(9, 19.5);
        painter.drawPath(path);
        QPainterPath head;
        head.moveTo(9, 6);
        head.lineTo(5, 10);
        head.lineTo(9, 14);
        painter.drawPath(head);
    } else if (name == QLatin1String("screenRotation")) {
        // A phone turned on its side, with a turning arrow over its top corner.
        painter.save();
        painter.translate(12, 13.5);
        // Turns the phone about its own centre, since the rectangle is centred on the moved
        // origin.
        painter.rotate(-45);
        painter.drawRoundedRect(QRectF(-4, -7.5, 8, 15), 1.6, 1.6);
        painter.restore();
        // QPainter counts arc angles in sixteenths of a degree, counterclockwise from three
        // o'clock. This arc runs from 40 to 140 degrees and starts near (18.9, 5.7), next to the
        // arrow head's corner.
        painter.drawArc(QRectF(3, 2.5, 18, 18), 40 * 16, 100 * 16);
        QPainterPath head;
        head.moveTo(16.2, 1.8);
        head.lineTo(19.2, 5.2);
        head.lineTo(15, 6.1);
        painter.drawPath(head);
    } else if (name == QLatin1String("sync")) {
        const QRectF ring(4.5, 4.5, 15, 15);
        // The arcs cover 30 to 180 and 210 to 360 degrees, leaving two gaps of 30 degrees for the
        // arrow heads.
        painter.drawArc(ring, 30 * 16, 150 * 16);
        painter.drawArc(ring, 210 * 16, 150 * 16);
        QPainterPath heads;
        heads.moveTo(18.8, 5.3);
        heads.lineTo(18.6, 8.5);
        heads.lineTo(15.5, 8.2);
        // Starts a second subpath, so no line joins the heads. Its points are the first head's
        // turned half way round (12, 12): (18.8, 5.3) becomes (5.2, 18.7).
        heads.moveTo(5.2, 18.7);
        heads.lineTo(5.4, 15.5);
        heads.lineTo(8.5, 15.8);
        painter.drawPath(heads);
    } else if (name == QLatin1String("addLink")) {
        smallLink(painter);
        painter.drawLine(QPointF(18, 14), QPointF(18, 22));
        painter.drawLine(QPointF(14, 18), QPointF(22, 18));
    } else if (name == QLatin1String("linkOff")) {
        smallLink(painter);
        painter.drawLine(QPointF(4, 4), QPointF(20, 20));
    } else if (name == QLatin1String("bell")) {
        QPainterPath body;
        body.moveTo(5, 17.5);
        body.lineTo(6.5, 15.5);
        body.lineTo(6.5, 10.5);
        body.cubicTo(6.5, 7, 9, 4.5, 12, 4.5);
        body.cubicTo(15, 4.5, 17.5, 7, 17.5, 10.5);
        body.lineTo(17.5, 15.5);
        body.lineTo(19, 17.5);
        body.closeSubpath();
        painter.drawPath(body);
        painter.drawLine(QPointF(12, 2.5), QPointF(12, 4.5));
        // Starts at 180 degrees and runs counterclockwise through the bottom, giving the lower
        // half of the ellipse, from y 19.5 down to 21.5.
        painter.drawArc(QRectF(9.8, 17.5, 4.4, 4), 180 * 16, 180 * 16);
    } else if (name == QLatin1String("checklist")) {
        for (const double y : {7.0, 16.0}) {
            QPainterPath tick;
            tick.moveTo(3, y);
            tick.lineTo(5, y + 2);
            tick.lineTo(8.5, y - 1.8);
            painter.drawPath(tick);
            painter.drawLine(QPointF(12, y), QPointF(21, y));
        }
    } else if (name == QLatin1String("dns")) {
        painter.drawRoundedRect(QRectF(3.5, 4, 17, 6.5), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(3.5, 13.5, 17, 6.5), 1.5, 1.5);
        // A point is painted as a dot as wide as the pen; 7.25 and 16.75 are the middles of the
        // two boxes.
        painter.drawPoint(QPointF(7, 7.25));
        painter.drawPoint(QPointF(7, 16.75));
    } else if (name == QLatin1String("download")) {
        painter.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(7, 10);
        head.lineTo(12, 15);
        head.lineTo(17, 10);
        painter.drawPath(head);
        painter.drawPolyline(
            QList<QPointF>{QPointF(4.5, 16), QPointF(4.5, 20), QPointF(19.5, 20), QPointF(19.5, 16)});
    } else if (name == QLatin1String("minus")) {
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (name == QLatin1String("doubleArrowLeft")) {
        chevronsLeft(painter, 0);
    } else if (name == QLatin1String("doubleArrowRight")) {
        painter.save();
        // Together with the scale this maps x to 24 - x, so the tip at 5.5 lands on 18.5 and the
        // chevrons point right.
        painter.translate(24, 0);
        painter.scale(-1, 1);
        chevronsLeft(painter, 0);
        painter.restore();
    } else if (name == QLatin1String("libraryMusic")) {
        painter.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        // Just the left and bottom edges of a second 14 unit sheet, set 4 units left of and below
        // the first.
        painter.drawPolyline(QList<QPointF>{QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)});
        painter.drawLine(QPointF(15, 6.5), QPointF(15, 12.5));
        painter.drawLine(QPointF(15, 6.5), QPointF(18, 6.5));
        // Set after the outlines so that it fills the note head alone; it stays on the painter
        // after the return.
        painter.setBrush(color);
        painter.drawEllipse(QRectF(10.5, 10.5, 4.5, 4));
    }
}
