/*
 * Draws one icon, chosen by name, in a single colour. The setters store the name or colour, signal
 * the change and request a repaint; the name is checked only when painting, so an unknown one is
 * kept but shows nothing. Painting maps a 24 by 24 grid onto the largest centred square of the
 * item, sets a default outline pen with no fill, and runs the one branch that matches the name.
 * Names without a branch here go to the tool icon painter. Coordinates in the branches are grid
 * units, with y growing downwards.
 */
#include "kvo_icon.h"

#include "kvo_icon_tools.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A triangle with rounded corners pointing right.
QPainterPath roundedPlay() {
    // The outline is symmetric about y = 12. Curves round the three corners, and closing the path
    // draws the upper slanted edge back to the start.
    QPainterPath path;
    path.moveTo(8.2, 5.2);
    path.cubicTo(7.4, 4.7, 6.5, 5.2, 6.5, 6.2);
    path.lineTo(6.5, 17.8);
    path.cubicTo(6.5, 18.8, 7.4, 19.3, 8.2, 18.8);
    path.lineTo(18.1, 12.9);
    path.cubicTo(18.9, 12.4, 18.9, 11.6, 18.1, 11.1);
    path.closeSubpath();
    return path;
}

} // namespace

KvoIcon::KvoIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The implicit size equals the drawing grid, so an icon without an explicit size is painted at
    // scale 1.
    setImplicitSize(24, 24);
}

void KvoIcon::setName(const QString& name) {
    // Setting the same name again neither signals nor repaints, which also stops a binding from
    // looping through the change signal.
    if (name == m_name) {
        return;
    }
    m_name = name;
    Q_EMIT nameChanged();
    update();
}

void KvoIcon::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

bool KvoIcon::isKnown(const QString& name) {
    // The list is built once, on the first call, and matching is exact and case-sensitive. The
    // paint method asks here first, so a new drawing branch has no effect until its name is added
    // to this list or is known as a tool icon. A name added without a branch paints nothing.
    static const QStringList known{
        QStringLiteral("play"),         QStringLiteral("pause"),      QStringLiteral("restart"),
        QStringLiteral("volume"),       QStringLiteral("link"),       QStringLiteral("language"),
        QStringLiteral("power"),        QStringLiteral("edit"),       QStringLiteral("close"),
        QStringLiteral("check"),        QStringLiteral("cast"),       QStringLiteral("chevronDown"),
        QStringLiteral("award"),        QStringLiteral("menu"),       QStringLiteral("musicNote"),
        QStringLiteral("arrowForward"), QStringLiteral("drag"),       QStringLiteral("tune"),
        QStringLiteral("list"),         QStringLiteral("fullscreen"), QStringLiteral("qrCode"),
        QStringLiteral("qrScanner"),    QStringLiteral("group"),      QStringLiteral("plus"),
        QStringLiteral("unarchive"),    QStringLiteral("clock"),      QStringLiteral("volumeOff"),
        QStringLiteral("systemUpdate"), QStringLiteral("library"),    QStringLiteral("cut"),
        QStringLiteral("queueMusic"),   QStringLiteral("add"),        QStringLiteral("delete"),
        QStringLiteral("audioFile"),    QStringLiteral("image"),      QStringLiteral("search"),
        QStringLiteral("upload"),       QStringLiteral("stop"),       QStringLiteral("folder"),
        QStringLiteral("archive"),      QStringLiteral("share"),      QStringLiteral("team"),
        QStringLiteral("flag"),         QStringLiteral("locate"),     QStringLiteral("equalizer"),
        QStringLiteral("zoomIn"),       QStringLiteral("zoomOut"),    QStringLiteral("pin"),
        QStringLiteral("arrowBack"),    QStringLiteral("cloudOff"),   QStringLiteral("accountCircle"),
        QStringLiteral("person"),       QStringLiteral("personSearch"), QStringLiteral("shield"),
        QStringLiteral("visibility"),   QStringLiteral("visibilityOff"), QStringLiteral("groupOff"),
        QStringLiteral("globe"),        QStringLiteral("skipNext")};
    return known.contains(name) || kvoIsToolIcon(name);
}

void KvoIcon::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    // An item without area is skipped before its side is used as a scale.
    if (side <= 0 || !isKnown(m_name)) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The offset is applied before the scale, so it is in item units. A 60 by 48 item has side 48:
    // the grid moves right by 6 and is then drawn at scale 2.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    // The pen width is in grid units and grows with the icon: 2 becomes 4 at a side of 48. Half of
    // it falls outside the path, so outlines need at least one unit of margin to the grid edge.
    QPen pen(m_color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    // Each branch starts from this outline pen and empty brush. A branch that changes either
    // affects only its own later shapes, since just one branch runs per paint.
    painter->setBrush(Qt::NoBrush);

    const QString& n = m_name;
    if (n == QLatin1String("play")) {
        // The thin pen in the fill colour adds 0.6 around the shape and softens its corners; the
        // default pen would make it noticeably fatter.
        painter->setPen(QPen(m_color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(m_color);
        painter->drawPath(roundedPlay());
    } else if (n == QLatin1String("pause")) {
        // Without a pen the bars keep their exact width of 4.2 and the gap of 3.6 between them; a
        // 2-wide outline would shrink that gap to 1.6.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawRoundedRect(QRectF(6, 5, 4.2, 14), 1.6, 1.6);
        painter->drawRoundedRect(QRectF(13.8, 5, 4.2, 14), 1.6, 1.6);
    } else if (n == QLatin1String("restart")) {
        QPainterPath path;
        // Path arcs take whole degrees, counted counter-clockwise from three o'clock. The arc
        // starts at 120 and sweeps 300 clockwise to 180, which leaves a gap of 60 at the upper
        // left. Moving to the arc start first avoids a stray line from the origin.
        path.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 120);
        path.arcTo(QRectF(4.5, 4.5, 15, 15), 120, -300);
        painter->drawPath(path);
        // The middle point of the arrow head lies next to the start of the arc, at about (8.25,
        // 5.5), so the arrow points out of that end.
        QPainterPath head;
        head.moveTo(5.2, 4.2);
        head.lineTo(7.9, 6.0);
        head.lineTo(5.6, 8.9);
        painter->drawPath(head);
    } else if (n == QLatin1String("volume")) {
        QPainterPath speaker;
        speaker.moveTo(4, 9.5);
        speaker.lineTo(7.5, 9.5);
        speaker.lineTo(11.5, 6);
        speaker.lineTo(11.5, 18);
        speaker.lineTo(7.5, 14.5);
        speaker.lineTo(4, 14.5);
        speaker.closeSubpath();
        painter->setBrush(m_color);
        painter->drawPath(speaker);
        painter->setBrush(Qt::NoBrush);
        // Unlike path arcs, this call takes sixteenths of a degree, hence the factor 16. Both
        // waves run from -50 to 50 degrees, centred on three o'clock, so they open away from the
        // speaker.
        painter->drawArc(QRectF(9.5, 8.5, 7, 7), -50 * 16, 100 * 16);
        painter->drawArc(QRectF(8.5, 5, 12, 14), -50 * 16, 100 * 16);
    } else if (n == QLatin1String("link")) {
        painter->save();
        // With the origin at the centre, the chain is laid out horizontally and then turned by 45
        // degrees, right end up. The two capsules meet at x = 0 and the short line bridges that
        // seam.
        painter->translate(12, 12);
        painter->rotate(-45);
        painter->drawRoundedRect(QRectF(-9.5, -3.6, 9.5, 7.2), 3.6, 3.6);
        painter->drawRoundedRect(QRectF(0, -3.6, 9.5, 7.2), 3.6, 3.6);
        painter->drawLine(QPointF(-3.5, 0), QPointF(3.5, 0));
        painter->restore();
    } else if (n == QLatin1String("skipNext")) {
        QPainterPath triangle;
        triangle.moveTo(5.5, 6);
        triangle.lineTo(14.5, 12);
        triangle.lineTo(5.5, 18);
        triangle.closeSubpath();
        // The thin pen rounds the triangle; the bar is then drawn without a pen so that it stays
        // 2.8 wide and clear of the triangle's tip.
        painter->setPen(QPen(m_color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(m_color);
        painter->drawPath(triangle);
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(QRectF(15.8, 6, 2.8, 12), 1.2, 1.2);
    } else if (n == QLatin1String("language")) {
        painter->drawEllipse(QRectF(3.5, 3.5, 17, 17));
        painter->drawEllipse(QRectF(8.2, 3.5, 7.6, 17));
        painter->drawLine(QPointF(3.8, 12), QPointF(20.2, 12));
        // The second move starts a new subpath, so the upper and lower curves are not joined. Both
        // bend towards the straight line in the middle.
        QPainterPath lat;
        lat.moveTo(5.2, 8);
        lat.cubicTo(9, 9.3, 15, 9.3, 18.8, 8);
        lat.moveTo(5.2, 16);
        lat.cubicTo(9, 14.7, 15, 14.7, 18.8, 16);
        painter->drawPath(lat);
    } else if (n == QLatin1String("power")) {
        // The arc starts at 55 degrees and sweeps 290 clockwise, ending at 125. The 70 degrees
        // left open are centred on the top, where the vertical line passes through.
        painter->drawArc(QRectF(4.5, 5.5, 15, 15), 55 * 16, -290 * 16);
        painter->drawLine(QPointF(12, 3.5), QPointF(12, 11.5));
    } else if (n == QLatin1String("edit")) {
        QPainterPath pencil;
        pencil.moveTo(15.5, 4.8);
        pencil.lineTo(19.2, 8.5);
        pencil.lineTo(9, 18.7);
        pencil.lineTo(4.6, 19.4);
        pencil.lineTo(5.3, 15);
        pencil.closeSubpath();
        painter->drawPath(pencil);
        // This line runs parallel to the pencil's upper end and marks off its cap.
        painter->drawLine(QPointF(13.3, 7), QPointF(17, 10.7));
    } else if (n == QLatin1String("close")) {
        painter->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
    } else if (n == QLatin1String("check")) {
        QPainterPath tick;
        tick.moveTo(5, 12.5);
        tick.lineTo(9.8, 17.2);
        tick.lineTo(19, 7.2);
        painter->drawPath(tick);
    } else if (n == QLatin1String("cast")) {
        painter->drawRoundedRect(QRectF(3.5, 5, 17, 12), 2.2, 2.2);
        // The line sits 3 below the frame, which leaves one unit of space between the two 2-wide
        // strokes.
        painter->drawLine(QPointF(8.5, 20), QPointF(15.5, 20));
    } else if (n == QLatin1String("queueMusic")) {
        painter->drawLine(QPointF(4, 6.5), QPointF(14, 6.5));
        painter->drawLine(QPointF(4, 11), QPointF(14, 11));
        // The third line is shorter to leave room for the filled note head, which starts at x =
        // 13.2.
        painter->drawLine(QPointF(4, 15.5), QPointF(10, 15.5));
        painter->drawLine(QPointF(18, 17), QPointF(18, 6.5));
        painter->drawLine(QPointF(18, 6.5), QPointF(21, 8));
        painter->setBrush(m_color);
        painter->drawEllipse(QRectF(13.2, 15, 4.8, 4.2));
    } else if (n == QLatin1String("add")) {
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (n == QLatin1String("delete")) {
        painter->drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        painter->drawLine(QPointF(9.5, 6.5), QPointF(10.2, 4.2));
        painter->drawLine(QPointF(10.2, 4.2), QPointF(13.8, 4.2));
        painter->drawLine(QPointF(13.8, 4.2), QPointF(14.5, 6.5));
        // The bin path stays open at the top, because the lid line at the same height of 6.5
        // already covers that side.
        QPainterPath bin;
        bin.moveTo(6.5, 6.5);
        bin.lineTo(7.5, 19.5);
        bin.lineTo(16.5, 19.5);
        bin.lineTo(17.5, 6.5);
        painter->drawPath(bin);
        painter->drawLine(QPointF(10.3, 10), QPointF(10.3, 16));
        painter->drawLine(QPointF(13.7, 10), QPointF(13.7, 16));
    } else if (n == QLatin1String("audioFile")) {
        QPainterPath sheet;
        sheet.moveTo(14, 3.5);
        sheet.lineTo(6, 3.5);
        sheet.lineTo(6, 20.5);
        sheet.lineTo(18, 20.5);
        sheet.lineTo(18, 7.5);
        // Closing the path draws the slanted line from (18, 7.5) to (14, 3.5), the cut corner of
        // the sheet.
        sheet.closeSubpath();
        painter->drawPath(sheet);
        painter->drawLine(QPointF(12, 16.5), QPointF(12, 10));
        painter->drawLine(QPointF(12, 10), QPointF(14.5, 11));
        painter->setBrush(m_color);
        painter->drawEllipse(QRectF(9, 14.8, 3.6, 3));
    } else if (n == QLatin1String("image")) {
        painter->drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.2, 2.2);
        // The hills are an open line whose ends lie half a unit inside the frame, so its stroke
        // merges with the frame's.
        QPainterPath hills;
        hills.moveTo(4, 17.5);
        hills.lineTo(9.5, 12);
        hills.lineTo(13, 15.5);
        hills.lineTo(15.5, 13);
        hills.lineTo(20, 17.5);
        painter->drawPath(hills);
        painter->drawEllipse(QRectF(14.2, 7.3, 2.8, 2.8));
    } else if (n == QLatin1String("search")) {
        painter->drawEllipse(QRectF(4.5, 4.5, 10.5, 10.5));
        // The lens has its centre at 9.75 and radius 5.25, so its edge on the diagonal is at about
        // 13.46, and the handle starts right there.
        painter->drawLine(QPointF(13.5, 13.5), QPointF(19.5, 19.5));
    } else if (n == QLatin1String("upload")) {
        // The shaft and both head strokes share the point (12, 4.5), and the round caps blend them
        // into one tip.
        painter->drawLine(QPointF(12, 15.5), QPointF(12, 4.5));
        painter->drawLine(QPointF(7.5, 9), QPointF(12, 4.5));
        painter->drawLine(QPointF(16.5, 9), QPointF(12, 4.5));
        painter->drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
    } else if (n == QLatin1String("stop")) {
        // No pen here either, so the square stays exactly 11 wide.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.8, 1.8);
    } else if (n == QLatin1String("folder")) {
        QPainterPath folder;
        // The path goes up the left side, along the raised tab, down its slope to the lower top
        // edge and round the right side.
        folder.moveTo(3.5, 18.5);
        folder.lineTo(3.5, 5.5);
        folder.lineTo(9.5, 5.5);
        folder.lineTo(11.5, 7.8);
        folder.lineTo(20.5, 7.8);
        folder.lineTo(20.5, 18.5);
        folder.closeSubpath();
        painter->drawPath(folder);
    } else if (n == QLatin1String("archive")) {
        // The lid ends at y = 9, where the box begins, and overhangs it by 1.5 on both sides.
        painter->drawRoundedRect(QRectF(3.5, 4.5, 17, 4.5), 1.2, 1.2);
        painter->drawRect(QRectF(5, 9, 14, 10.5));
        painter->drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
    } else if (n == QLatin1String("share")) {
        painter->drawEllipse(QRectF(15, 3.5, 5, 5));
        painter->drawEllipse(QRectF(4, 9.5, 5, 5));
        painter->drawEllipse(QRectF(15, 15.5, 5, 5));
        // The connecting lines mirror each other about y = 12, the height of the left circle's
        // centre, and end near the circles' edges.
        painter->drawLine(QPointF(8.6, 10.8), QPointF(15.4, 7.2));
        painter->drawLine(QPointF(8.6, 13.2), QPointF(15.4, 16.8));
    } else if (n == QLatin1String("team")) {
        painter->drawEllipse(QRectF(5.5, 5, 6, 6));
        painter->drawArc(QRectF(3, 13, 11, 11), 0, 180 * 16);
        painter->drawEllipse(QRectF(14, 6.5, 4.5, 4.5));
        // The second body stops at 150 degrees instead of 180, which leaves out its left end where
        // the first figure stands.
        painter->drawArc(QRectF(13, 13.5, 8.5, 8.5), 0, 150 * 16);
    } else if (n == QLatin1String("chevronDown")) {
        QPainterPath chevron;
        chevron.moveTo(6.5, 9.5);
        chevron.lineTo(12, 15);
        chevron.lineTo(17.5, 9.5);
        painter->drawPath(chevron);
    } else if (n == QLatin1String("award")) {
        painter->drawEllipse(QRectF(6.5, 3, 11, 11));
        painter->drawEllipse(QRectF(9.5, 6, 5, 5));
        // The ribbon starts at the lower edge of the medal and is left open, so no line crosses
        // between its two upper ends.
        QPainterPath ribbon;
        ribbon.moveTo(8.5, 13);
        ribbon.lineTo(7, 21);
        ribbon.lineTo(12, 18.5);
        ribbon.lineTo(17, 21);
        ribbon.lineTo(15.5, 13);
        painter->drawPath(ribbon);
    } else if (n == QLatin1String("menu")) {
        painter->drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
        painter->drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        painter->drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
    } else if (n == QLatin1String("musicNote")) {
        painter->setBrush(m_color);
        painter->drawEllipse(QRectF(5.5, 14.5, 6, 5));
        painter->setBrush(Qt::NoBrush);
        // The stem stands just inside the right edge of the head, which ends at 11.5, so the two
        // look joined.
        painter->drawLine(QPointF(11.3, 17), QPointF(11.3, 4.5));
        painter->drawLine(QPointF(11.3, 4.5), QPointF(17.5, 7));
    } else if (n == QLatin1String("arrowForward")) {
        painter->drawLine(QPointF(4.5, 12), QPointF(19, 12));
        // The head's middle point is the end of the shaft; moving the tip means changing both.
        QPainterPath head;
        head.moveTo(13, 6);
        head.lineTo(19, 12);
        head.lineTo(13, 18);
        painter->drawPath(head);
    } else if (n == QLatin1String("drag")) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        // The rows fall at 6.5, 12 and 17.5, centred on the grid, and without a pen the dots keep
        // their radius of 1.6.
        for (int row = 0; row < 3; ++row) {
            painter->drawEllipse(QPointF(9, 6.5 + 5.5 * row), 1.6, 1.6);
            painter->drawEllipse(QPointF(15, 6.5 + 5.5 * row), 1.6, 1.6);
        }
    } else if (n == QLatin1String("tune")) {
        painter->drawLine(QPointF(4, 7), QPointF(20, 7));
        painter->drawLine(QPointF(4, 12), QPointF(20, 12));
        painter->drawLine(QPointF(4, 17), QPointF(20, 17));
        // The pen stays on for the knobs, so their radius of 2 appears as 3 and stands out from
        // the 2-wide lines.
        painter->setBrush(m_color);
        painter->drawEllipse(QPointF(15, 7), 2, 2);
        painter->drawEllipse(QPointF(8, 12), 2, 2);
        painter->drawEllipse(QPointF(13, 17), 2, 2);
    } else if (n == QLatin1String("list")) {
        for (int row = 0; row < 3; ++row) {
            const double y = 7 + 5 * row;
            // A point drawn with the round-capped pen becomes a dot 2 wide, so the bullets match
            // the thickness of the lines beside them.
            painter->drawPoint(QPointF(5, y));
            painter->drawLine(QPointF(9, y), QPointF(19.5, y));
        }
    } else if (n == QLatin1String("fullscreen")) {
        // Each move starts a separate corner, which keeps the sides between the corners open.
        QPainterPath corners;
        corners.moveTo(4.5, 9);
        corners.lineTo(4.5, 4.5);
        corners.lineTo(9, 4.5);
        corners.moveTo(15, 4.5);
        corners.lineTo(19.5, 4.5);
        corners.lineTo(19.5, 9);
        corners.moveTo(19.5, 15);
        corners.lineTo(19.5, 19.5);
        corners.lineTo(15, 19.5);
        corners.moveTo(9, 19.5);
        corners.lineTo(4.5, 19.5);
        corners.lineTo(4.5, 15);
        painter->drawPath(corners);
    } else if (n == QLatin1String("qrCode") || n == QLatin1String("qrScanner")) {
        // Both names share the squares; the scanner adds a line across the middle. It has to be
        // drawn before the pen is switched off for the small filled squares.
        if (n == QLatin1String("qrScanner")) {
            painter->drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
        }
        painter->drawRect(QRectF(4.5, 4.5, 5.5, 5.5));
        painter->drawRect(QRectF(14, 4.5, 5.5, 5.5));
        painter->drawRect(QRectF(4.5, 14, 5.5, 5.5));
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawRect(QRectF(14, 14, 2.4, 2.4));
        painter->drawRect(QRectF(17.1, 17.1, 2.4, 2.4));
    } else if (n == QLatin1String("group")) {
        painter->drawEllipse(QRectF(5.5, 4.5, 6, 6));
        // Only the upper half of each ellipse is drawn, as shoulders below the heads. The same
        // coordinates appear in the groupOff branch, so change them together.
        painter->drawArc(QRectF(2.5, 12.5, 12, 10), 0, 180 * 16);
        painter->drawEllipse(QRectF(14, 6, 4.5, 4.5));
        painter->drawArc(QRectF(13, 13, 9, 8), 0, 180 * 16);
    } else if (n == QLatin1String("plus")) {
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (n == QLatin1String("unarchive")) {
        painter->drawRoundedRect(QRectF(4, 5, 16, 4), 1, 1);
        painter->drawRect(QRectF(5.5, 9, 13, 10.5));
        painter->drawLine(QPointF(12, 17), QPointF(12, 11.5));
        // The arrow's tip is the upper end of the shaft at (12, 11.5), inside the box and below
        // its lid.
        QPainterPath arrow;
        arrow.moveTo(9.5, 14);
        arrow.lineTo(12, 11.5);
        arrow.lineTo(14.5, 14);
        painter->drawPath(arrow);
    } else if (n == QLatin1String("clock")) {
        painter->drawEllipse(QRectF(3.5, 3.5, 17, 17));
        // Both hands start at the centre of the face; the longer one points straight up.
        painter->drawLine(QPointF(12, 12), QPointF(12, 7));
        painter->drawLine(QPointF(12, 12), QPointF(15.5, 14));
    } else if (n == QLatin1String("volumeOff")) {
        // The speaker has the same points as in the volume branch. Keep the two equal, or the
        // speaker will shift when the icon switches between them.
        QPainterPath speaker;
        speaker.moveTo(4, 9.5);
        speaker.lineTo(7.5, 9.5);
        speaker.lineTo(11.5, 6);
        speaker.lineTo(11.5, 18);
        speaker.lineTo(7.5, 14.5);
        speaker.lineTo(4, 14.5);
        speaker.closeSubpath();
        painter->setBrush(m_color);
        painter->drawPath(speaker);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(QPointF(14.5, 9), QPointF(20, 15));
        painter->drawLine(QPointF(20, 9), QPointF(14.5, 15));
    } else if (n == QLatin1String("systemUpdate")) {
        painter->drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2, 2);
        painter->drawLine(QPointF(12, 7), QPointF(12, 15));
        // The head's tip reaches half a unit below the shaft, within the 2-wide stroke, so the
        // arrow looks continuous.
        QPainterPath arrow;
        arrow.moveTo(9, 12.5);
        arrow.lineTo(12, 15.5);
        arrow.lineTo(15, 12.5);
        painter->drawPath(arrow);
    } else if (n == QLatin1String("library")) {
        painter->drawRoundedRect(QRectF(4, 4, 4, 16), 1, 1);
        painter->drawRoundedRect(QRectF(10, 4, 4, 16), 1, 1);
        // Two upright spines are followed by a single slanted stroke, which looks like a book
        // leaning on them.
        painter->drawLine(QPointF(16.5, 5), QPointF(20, 19.5));
    } else if (n == QLatin1String("cut")) {
        painter->drawEllipse(QRectF(4, 14.5, 5, 5));
        painter->drawEllipse(QRectF(15, 14.5, 5, 5));
        // The blades start at the upper inner edges of the two rings and cross on the way up.
        painter->drawLine(QPointF(8.2, 15.3), QPointF(17, 4));
        painter->drawLine(QPointF(15.8, 15.3), QPointF(7, 4));
    } else if (n == QLatin1String("flag")) {
        painter->drawLine(QPointF(6, 21), QPointF(6, 3.5));
        QPainterPath cloth;
        cloth.moveTo(6, 4.5);
        cloth.lineTo(18.5, 4.5);
        // The notch is at y = 8.75, halfway between the cloth's edges at 4.5 and 13. The cloth's
        // left side lies on the pole.
        cloth.lineTo(15.5, 8.75);
        cloth.lineTo(18.5, 13);
        cloth.lineTo(6, 13);
        cloth.closeSubpath();
        painter->setBrush(m_color);
        painter->drawPath(cloth);
    } else if (n == QLatin1String("locate")) {
        painter->drawEllipse(QRectF(5.5, 5.5, 13, 13));
        // The four ticks start on the ring, which spans 5.5 to 18.5, and end 2 units from the grid
        // edge; the round caps use up one of those.
        painter->drawLine(QPointF(12, 2), QPointF(12, 5.5));
        painter->drawLine(QPointF(12, 18.5), QPointF(12, 22));
        painter->drawLine(QPointF(2, 12), QPointF(5.5, 12));
        painter->drawLine(QPointF(18.5, 12), QPointF(22, 12));
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(QPointF(12, 12), 2.4, 2.4);
    } else if (n == QLatin1String("equalizer")) {
        // The bars share the baseline y = 19 and rise by 8, 14, 10 and 6.
        painter->drawLine(QPointF(6, 19), QPointF(6, 11));
        painter->drawLine(QPointF(10, 19), QPointF(10, 5));
        painter->drawLine(QPointF(14, 19), QPointF(14, 9));
        painter->drawLine(QPointF(18, 19), QPointF(18, 13));
    } else if (n == QLatin1String("zoomIn") || n == QLatin1String("zoomOut")) {
        painter->drawEllipse(QRectF(4, 4, 12, 12));
        painter->drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        painter->drawLine(QPointF(7, 10), QPointF(13, 10));
        // The horizontal stroke alone is the minus sign; the vertical one added here turns it into
        // a plus.
        if (n == QLatin1String("zoomIn")) {
            painter->drawLine(QPointF(10, 7), QPointF(10, 13));
        }
    } else if (n == QLatin1String("pin")) {
        QPainterPath head;
        head.moveTo(8.5, 4);
        head.lineTo(15.5, 4);
        head.lineTo(14.5, 10);
        head.lineTo(17.5, 14);
        head.lineTo(6.5, 14);
        head.lineTo(9.5, 10);
        head.closeSubpath();
        painter->drawPath(head);
        // The needle starts on the lower edge of the head, so the outlines connect.
        painter->drawLine(QPointF(12, 14), QPointF(12, 20.5));
    } else if (n == QLatin1String("arrowBack")) {
        painter->drawLine(QPointF(19.5, 12), QPointF(5, 12));
        QPainterPath head;
        head.moveTo(11, 6);
        head.lineTo(5, 12);
        head.lineTo(11, 18);
        painter->drawPath(head);
    } else if (n == QLatin1String("cloudOff")) {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(3.5, 18.5, 2.5, 13.5, 6.2, 12.4);
        cloud.cubicTo(6.6, 7.2, 13.6, 5.4, 16.2, 9.6);
        cloud.cubicTo(20.8, 9.4, 22.4, 16.2, 18, 18.5);
        // Closing the path draws the flat base at y = 18.5. The slash that follows runs from
        // corner to corner over the cloud.
        cloud.closeSubpath();
        painter->drawPath(cloud);
        painter->drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    } else if (n == QLatin1String("accountCircle")) {
        painter->drawEllipse(QRectF(3, 3, 18, 18));
        painter->drawEllipse(QRectF(9, 7, 6, 6));
        // The arc covers 20 to 160 degrees, less than half the ellipse, so the shoulders end
        // inside the circle.
        painter->drawArc(QRectF(6.5, 14, 11, 8), 20 * 16, 140 * 16);
    } else if (n == QLatin1String("person")) {
        painter->drawEllipse(QRectF(8, 3.5, 8, 8));
        // The ellipse's box reaches below the grid to 26.5, but only its upper half is drawn, and
        // that ends at y = 20.
        painter->drawArc(QRectF(4.5, 13.5, 15, 13), 0, 180 * 16);
    } else if (n == QLatin1String("personSearch")) {
        painter->drawEllipse(QRectF(5, 3.5, 7.5, 7.5));
        painter->drawArc(QRectF(2, 13, 13, 12), 0, 180 * 16);
        // The small lens overlaps the right end of the shoulders, and its handle leads towards the
        // lower right corner.
        painter->drawEllipse(QRectF(13, 12, 6, 6));
        painter->drawLine(QPointF(18, 17), QPointF(21, 20));
    } else if (n == QLatin1String("shield")) {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        // The two curves mirror each other about x = 12 and meet in the bottom point; closing adds
        // the upper left edge.
        shield.cubicTo(19.5, 13, 16.5, 18.5, 12, 21);
        shield.cubicTo(7.5, 18.5, 4.5, 13, 4.5, 6);
        shield.closeSubpath();
        painter->drawPath(shield);
    } else if (n == QLatin1String("visibility") || n == QLatin1String("visibilityOff")) {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // The curves reach only halfway to their control points: from 12 towards 2.5 the lid peaks
        // at 7.25, and the lower one at 16.75. The circle from 9 to 15 therefore fits between
        // them.
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        painter->drawPath(eye);
        painter->drawEllipse(QRectF(9, 9, 6, 6));
        if (n == QLatin1String("visibilityOff")) {
            painter->drawLine(QPointF(4, 4), QPointF(20, 20));
        }
    } else if (n == QLatin1String("groupOff")) {
        painter->drawEllipse(QRectF(5.5, 4.5, 6, 6));
        painter->drawArc(QRectF(2.5, 12.5, 12, 10), 0, 180 * 16);
        painter->drawEllipse(QRectF(14, 6, 4.5, 4.5));
        painter->drawArc(QRectF(13, 13, 9, 8), 0, 180 * 16);
        // The slash comes last, over the same two figures as in the group branch.
        painter->drawLine(QPointF(3, 3), QPointF(21, 21));
    } else if (n == QLatin1String("globe")) {
        painter->drawEllipse(QRectF(3, 3, 18, 18));
        // The narrow ellipse and the middle line are enough here; the language icon has two
        // further curves.
        painter->drawEllipse(QRectF(8, 3, 8, 18));
        painter->drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    } else if (kvoIsToolIcon(n)) {
        kvoPaintToolIcon(*painter, n, m_color);
    }
}
