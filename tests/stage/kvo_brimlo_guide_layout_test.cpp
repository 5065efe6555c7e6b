// Where the quick guide's card floats: clear of the close button from the second step on and, on
// the first step of a landscape stage, clear of the countdown and "Pause"/"Reset".
#include "stage/kvo_brimlo_guide_layout.h"

#include <gtest/gtest.h>

namespace {

// The close button 16 from the top and right edges, 44 square.
QRectF guideLayoutCloseButton(double pageWidth) {
    return QRectF(pageWidth - 16 - 44, 16, 44, 44);
}

} // namespace

TEST(BrimloGuideLayout, KeepsTheCardClearOfTheCloseButtonAndTheStageControls) {
    struct Case {
        const char* name;
        double width, height, cardHeight;
        bool atTop, shortLandscape;
        double x, y, cardWidth;
        bool coversClose = false; // only where the page leaves no room
    };
    const Case table[] = {
        // Landscape, first step: bottom left, away from the right column's controls.
        {"landscape step 0", 1280, 720, 200, false, false, 14, 720 - 14 - 200, 360},
        {"wide step 0", 1920, 1080, 200, false, false, 14, 1080 - 14 - 200, 360},
        // Later steps: at the right, under the close button.
        {"landscape step 1", 1280, 720, 200, true, false, 1280 - 14 - 360, 16 + 44 + 10, 360},
        // Short landscape: the team choice is at the bottom left, the controls at the bottom right.
        {"short landscape step 0", 900, 500, 200, false, true, 900 - 14 - 360, 70, 360},
        // Upright: centred; at the bottom on the first step, under the button after.
        {"upright step 0", 600, 900, 220, false, false, 40, 900 - 14 - 220, 520},
        {"upright step 1", 600, 900, 220, true, false, 40, 70, 520},
        // Too short to go under the button: beside it at the top.
        {"short page step 1", 1000, 320, 260, true, true, 1000 - 16 - 44 - 10 - 360, 14, 360},
        // Neither under nor beside fits: as low as the page allows, never above the top margin.
        {"tiny upright step 1", 300, 400, 380, true, false, 14, 14, 272, true},
        {"small upright step 1", 300, 400, 340, true, false, 14, 400 - 14 - 340, 272, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        KvoBrimloGuideCardInputs in;
        in.pageWidth = c.width;
        in.pageHeight = c.height;
        in.cardHeight = c.cardHeight;
        in.atTop = c.atTop;
        in.shortLandscapeStage = c.shortLandscape;
        in.closeButton = guideLayoutCloseButton(c.width);
        const KvoBrimloGuideCardFrame frame = kvoBrimloGuideCardFrame(in);
        EXPECT_DOUBLE_EQ(frame.x, c.x);
        EXPECT_DOUBLE_EQ(frame.y, c.y);
        EXPECT_DOUBLE_EQ(frame.width, c.cardWidth);
        EXPECT_DOUBLE_EQ(kvoBrimloGuideCardWidth(c.width, c.height), c.cardWidth);
        EXPECT_EQ(QRectF(frame.x, frame.y, frame.width, c.cardHeight).intersects(in.closeButton),
                  c.coversClose);
    }
}
