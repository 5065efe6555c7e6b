#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The geometry and the look of the stage's round play button, from the space the layout gives it
// and the three inputs that choose its look.

struct KvoCompetitionPlayButtonMetrics {
    double available = 0;  // a: the side the control may fill
    double labelFont = 13; // f: the label's font size
    double labelGap = 8;   // g: the gap under the label
    double diameter = 48;  // d: the button itself
    double box = 0;        // the square of glow and light ring around it, 1.07 d
};

// a = the smallest of the screen's shortest side, the maximum width and the maximum height less 54
// (at least 0); an unbounded side counts as the shortest side. f, g = 13, 8 when a is at least 140,
// else 10, 4; d = max(a - (1.25 f + g), 48) / 1.07, at most 320.
KvoCompetitionPlayButtonMetrics kvoCompetitionPlayButtonMetrics(double shortestSide,
                                                                std::optional<double> maxWidth,
                                                                std::optional<double> maxHeight);

enum class KvoCompetitionPlayLook { ready, cue, mainPlaying, notReady };

// A running cue shows first, then the playing main track, then readiness.
KvoCompetitionPlayLook kvoCompetitionPlayLook(bool canPlay, bool mainPlaying, bool cueActive);

// The play button's rules for the views.
class KvoCompetitionPlayButtonRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {available, labelFont, labelGap, diameter, box}; a negative or non-finite maximum is unbounded.
    Q_INVOKABLE QVariantMap metrics(double shortestSide, double maxWidth, double maxHeight) const;
};
