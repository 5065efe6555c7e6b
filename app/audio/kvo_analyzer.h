#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The main deck's live spectrum: 48 bars over the given bands, full strength while playback runs
// and dimmed otherwise; a new frame is reached in a 46 ms ease-out transition from the bars drawn
// at that moment. Transparent, with corners of radius 4.
class KvoAnalyzer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QList<double> bands READ bands WRITE setBands NOTIFY bandsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit KvoAnalyzer(QQuickItem* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    // The frame to show (the target of the transition).
    QList<double> bands() const { return m_target; }
    void setBands(const QList<double>& bands);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The bands drawn now.
    Q_INVOKABLE QList<double> interpolatedBands() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void activeChanged();
    void bandsChanged();
    void colorChanged();

private:
    double progress() const;

    bool m_active = false;
    QColor m_color{QStringLiteral("#2DBF6C")};
    QList<double> m_start;
    QList<double> m_target;
    QElapsedTimer m_transition; // invalid: no transition runs
    QTimer m_frameTimer;        // repaints while a transition runs
};
