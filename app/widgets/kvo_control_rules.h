#pragma once

#include "kvo_layout_metrics.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the shared controls, kept apart from their drawing.

// Volume bar: the shown value is clamped to 0..100.
int kvoVolumeBarShownValue(int value);
// The value a tap or drag at x reports on a bar of maximum width maxWidth (1 when unbounded or not a
// number): round(clamp(x / W, 0, 1) * 100), halves away from zero; none when W is not positive.
std::optional<int> kvoVolumeBarValueAt(double x, double maxWidth);
// The label shows unless the bar is compact and narrower than 130; on a compact bar it also needs
// room for all of its text (labelWidth) between the icon and the readout (readoutWidth), so it is
// left out rather than cut.
bool kvoVolumeBarShowsLabel(bool compact, double width, double labelWidth = 0, double readoutWidth = 34);

// Repeat bar: the six segments, left to right.
QStringList kvoRepeatBarLabels();
QStringList kvoRepeatBarValues();
// The selected segment for an incoming value ("∞" reads as "Infinity"); -1 when none matches.
int kvoRepeatBarSelectedIndex(const QString& value);

// Round control button: the first matching state wins.
enum class KvoRoundButtonState { restartHighlight, playing, enabled, disabled };
KvoRoundButtonState kvoRoundControlButtonState(const QString& icon, bool highlighted, bool hasPressed,
                                               bool hasDoubleTap);
struct KvoRoundButtonColors {
    QColor fill;
    QColor border;
    QColor icon;
    QColor glow; // transparent when the state has none
    double opacity;
};
KvoRoundButtonColors kvoRoundControlButtonColors(KvoRoundButtonState state);
QString kvoRoundButtonStateName(KvoRoundButtonState state);

// Big play button: a 48 icon from a size of 100, else 30; corners of min(0.38 * size, 32).
int kvoBigPlayButtonIconSize(double size);
double kvoBigPlayButtonCornerRadius(double size);

// Bevel bar: tight when compact or in the phone-landscape and compact-desktop classes.
bool kvoBevelBarTight(bool compact, KvoLayoutClass layoutClass);

// Notice bubble: the percentage of a progress fraction.
int kvoNoticeProgressPercent(double progress);
