#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One spark: a streak from tail to head and a dot at the head.
struct KvoSparkStroke {
    QPointF tail;
    QPointF head;
    double dotRadius;
};

// What the success notice's sparks look like at one moment of their 1050 ms flight.
struct KvoSparkFrame {
    QColor color;
    double strokeWidth = 2.2;
    std::vector<KvoSparkStroke> strokes; // empty before the start and after the end
};

double kvoEaseOutCubic(double t);
// The frame for a box of w0 x h at the animation value (0..1, linear time).
KvoSparkFrame kvoNoticeSparkFrame(double w0, double h, double animationValue);

// Paints the sparks of the success notice; the animation value comes from the bubble.
class KvoNoticeSparkPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(NoticeSparkPainter)
    Q_PROPERTY(double animationValue READ animationValue WRITE setAnimationValue NOTIFY animationValueChanged)
    // The item reaches this far past the bubble's box on every side, so sparks may fly past it.
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged)

public:
    explicit KvoNoticeSparkPainter(QQuickItem* parent = nullptr);

    double animationValue() const { return m_value; }
    void setAnimationValue(double value);
    double margin() const { return m_margin; }
    void setMargin(double margin);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void animationValueChanged();
    void marginChanged();

private:
    double m_value = 0;
    double m_margin = 0;
};
