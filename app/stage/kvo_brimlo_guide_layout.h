#pragma once

#include <QRectF>

// Where the quick guide's card floats over the demo stage. Landscape (wider than high): at most 360
// wide, 14 from the right edge; otherwise at most 520 wide, centred between 14 px margins. On the
// first step at the bottom, 14 above the edge; from the second step on at the top, 14 below the edge,
// or, where the card would reach under the page's close button, 10 below that button (on a page too
// short for that, 10 left of the button, or else as low as the page allows). On the first
// step of a landscape stage the stage's right column ends in the countdown and "Pause"/"Reset", so
// the card keeps off it: at the bottom left (14 from the left edge) when the stage's team choice sits
// in the middle of its left column, at the top (as on later steps) when the short landscape stage
// puts the team choice at the bottom of that column.
struct KvoBrimloGuideCardFrame {
    double x = 0;
    double y = 0;
    double width = 0;
};

struct KvoBrimloGuideCardInputs {
    double pageWidth = 0;
    double pageHeight = 0;
    double cardHeight = 0;
    bool atTop = false;               // from the second step on
    bool shortLandscapeStage = false; // the stage view's short landscape layout
    QRectF closeButton;               // in page coordinates
};

// The card's width alone (its height follows from its width).
double kvoBrimloGuideCardWidth(double pageWidth, double pageHeight);
KvoBrimloGuideCardFrame kvoBrimloGuideCardFrame(const KvoBrimloGuideCardInputs& in);
