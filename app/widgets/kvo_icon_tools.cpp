#include "kvo_icon_tools.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace {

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

void chevronsLeft(QPainter& painter, double shift) {
    QPainterPath path;
    path.moveTo(11 + shift, 6.5);
    path.lineTo(5.5 + shift, 12);
    path.lineTo(11 + shift, 17.5);
    painter.drawPath(path);
    path.clear();
    path.moveTo(18 + shift, 6.5);
    path.lineTo(12.5 + shift, 12);
    path.lineTo(18 + shift, 17.5);
    painter.drawPath(path);
}

} // namespace

bool kvoIsToolIcon(const QString& name) {
    static const QStringList names{QStringLiteral("flagOutlined"),
                                   QStringLiteral("grid"),
                                   QStringLiteral("undo"),
                                   QStringLiteral("sync"),
                                   QStringLiteral("minus"),
                                   QStringLiteral("doubleArrowLeft"),
                                   QStringLiteral("doubleArrowRight"),
                                   QStringLiteral("libraryMusic"),
                                   QStringLiteral("screenRotation")};
    return names.contains(name);
}

void kvoPaintToolIcon(QPainter& painter, const QString& name, const QColor& color) {
    if (name == QLatin1String("flagOutlined")) {
        painter.drawLine(QPointF(6, 3.5), QPointF(6, 21));
        painter.drawPath(flagCloth());
    } else if (name == QLatin1String("grid")) {
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        painter.drawLine(QPointF(9.2, 3.5), QPointF(9.2, 20.5));
        painter.drawLine(QPointF(14.8, 3.5), QPointF(14.8, 20.5));
        painter.drawLine(QPointF(3.5, 9.2), QPointF(20.5, 9.2));
        painter.drawLine(QPointF(3.5, 14.8), QPointF(20.5, 14.8));
    } else if (name == QLatin1String("undo")) {
        QPainterPath path;
        path.moveTo(5, 10);
        path.lineTo(14.5, 10);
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
        painter.rotate(-45);
        painter.drawRoundedRect(QRectF(-4, -7.5, 8, 15), 1.6, 1.6);
        painter.restore();
        painter.drawArc(QRectF(3, 2.5, 18, 18), 40 * 16, 100 * 16);
        QPainterPath head;
        head.moveTo(16.2, 1.8);
        head.lineTo(19.2, 5.2);
        head.lineTo(15, 6.1);
        painter.drawPath(head);
    } else if (name == QLatin1String("sync")) {
        const QRectF ring(4.5, 4.5, 15, 15);
        painter.drawArc(ring, 30 * 16, 150 * 16);
        painter.drawArc(ring, 210 * 16, 150 * 16);
        QPainterPath heads;
        heads.moveTo(18.8, 5.3);
        heads.lineTo(18.6, 8.5);
        heads.lineTo(15.5, 8.2);
        heads.moveTo(5.2, 18.7);
        heads.lineTo(5.4, 15.5);
        heads.lineTo(8.5, 15.8);
        painter.drawPath(heads);
    } else if (name == QLatin1String("minus")) {
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (name == QLatin1String("doubleArrowLeft")) {
        chevronsLeft(painter, 0);
    } else if (name == QLatin1String("doubleArrowRight")) {
        painter.save();
        painter.translate(24, 0);
        painter.scale(-1, 1);
        chevronsLeft(painter, 0);
        painter.restore();
    } else if (name == QLatin1String("libraryMusic")) {
        painter.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        painter.drawPolyline(QList<QPointF>{QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)});
        painter.drawLine(QPointF(15, 6.5), QPointF(15, 12.5));
        painter.drawLine(QPointF(15, 6.5), QPointF(18, 6.5));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(10.5, 10.5, 4.5, 4));
    }
}
