/*
 * Computes what the spectrum view needs for drawing, without a painter.
 * kvoAnalyzerInterpolatedBands gives the bands at a moment of the transition, and kvoAnalyzerBars
 * turns a band list into rectangles by way of kvoAnalyzerBarValue. No state is kept apart from the
 * easing curve.
 */
#include "kvo_analyzer_painter.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>

double kvoAnalyzerBarValue(const QList<double>& bands, int bar, bool active) {
    double value = 0.0;
    if (!bands.isEmpty()) {
        const qsizetype n = bands.size();
        // With 64 bands, bar 47 gives 62.67 and takes band 62, so band 63 is not drawn; with 24
        // bands it gives 23.5 and takes band 23.
        const auto index = static_cast<qsizetype>(
            std::floor(static_cast<double>(bar) / kvoAnalyzerBarCount * static_cast<double>(n)));
        value = bands[std::clamp<qsizetype>(index, 0, n - 1)];
    }
    if (!active) {
        value *= 0.18;
    }
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

QList<QRectF> kvoAnalyzerBars(const QList<double>& bands, bool active, double width, double height) {
    QList<QRectF> bars;
    const double slot = width / kvoAnalyzerBarCount;
    const double barWidth = std::max(slot - 1.0, 1.0);
    for (int i = 0; i < kvoAnalyzerBarCount; ++i) {
        const double value = kvoAnalyzerBarValue(bands, i, active);
        if (value <= 0.001) {
            continue;
        }
        // y grows downwards, so a bar of value 0.25 on a height of 100 starts at 75 and is 25
        // high.
        bars.append(QRectF(i * slot, height - value * height, barWidth, value * height));
    }
    return bars;
}

double kvoAnalyzerBarOpacity(bool active) {
    return active ? 0.92 : 0.1;
}

double kvoAnalyzerEaseOut(double t) {
    // Built on the first call and reused, as this runs for every interpolated frame.
    static const QEasingCurve curve = [] {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        easing.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
        return easing;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QList<double> kvoAnalyzerInterpolatedBands(const QList<double>& start, const QList<double>& target,
                                           double t) {
    // The length check also keeps start[i] below within its list.
    if (target.isEmpty() || start.size() != target.size() || t >= 1.0) {
        return target;
    }
    const double e = kvoAnalyzerEaseOut(t);
    QList<double> bands;
    bands.reserve(target.size());
    for (qsizetype i = 0; i < target.size(); ++i) {
        bands.append(start[i] + (target[i] - start[i]) * e);
    }
    return bands;
}
