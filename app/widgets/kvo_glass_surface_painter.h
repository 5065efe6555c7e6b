#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints the glossy surface behind play buttons: a faint glass pane when inactive; lit, a green
// diagonal gradient with a white sheen, a gloss band at the top and a shade at the bottom. The
// two looks blend by litAmount (0 inactive, 1 active), so the view can animate the change.
class KvoGlassSurfacePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlassSurfacePainter)
    Q_PROPERTY(double litAmount READ litAmount WRITE setLitAmount NOTIFY shapeChanged)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY shapeChanged)
    // Corner radius of a rectangle (ignored for a circle).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)

public:
    explicit KvoGlassSurfacePainter(QQuickItem* parent = nullptr);

    double litAmount() const { return m_lit; }
    void setLitAmount(double amount);
    bool circle() const { return m_circle; }
    void setCircle(bool circle);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void shapeChanged();

private:
    double m_lit = 0;
    bool m_circle = false;
    double m_radius = 16;
};
