#pragma once

#include <QList>
#include <QRectF>

// The geometry of the spectrum view: 48 bars standing on the bottom edge, fed by any number of
// bands, and the 46 ms transition between two frames.

inline constexpr int kvoAnalyzerBarCount = 48;

// The value of bar 0..47: the band at floor(i / 48 x n), dimmed to 0.18 when not active, clamped
// to 0..1; 0 without bands.
double kvoAnalyzerBarValue(const QList<double>& bands, int bar, bool active);

// The filled rectangles of a canvas of width x height: slot width / 48, bar width one less (at
// least 1), height value x height. Bars of 0.001 or less are left out.
QList<QRectF> kvoAnalyzerBars(const QList<double>& bands, bool active, double width, double height);

// The opacity of the bars' colour: 0.92 when active, 0.1 otherwise.
double kvoAnalyzerBarOpacity(bool active);

// The ease-out timing of the transition (the cubic Bezier curve through (0.215, 0.61) and
// (0.355, 1.0)) at progress t in 0..1.
double kvoAnalyzerEaseOut(double t);

// The bands drawn at progress t of a transition from start to target: the target itself when it
// is empty, the lengths differ or t has reached 1; otherwise each band eased from start to target.
QList<double> kvoAnalyzerInterpolatedBands(const QList<double>& start, const QList<double>& target, double t);
