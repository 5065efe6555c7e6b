/*
 * Checks the mapping between time, zoom level and pixels that the timeline relies on. Windows,
 * positions and durations are in microseconds, except that the grid step and the label rule take
 * their window in milliseconds. The zoom level gives a window, the window sets the grid step and
 * the kind of cut label, and together with the canvas width it turns taps and drags into song
 * positions. The functions take all they need as arguments, so the tests share no state.
 */
#include "cut_studio/kvo_cut_studio_timeline_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(TimelineWindow, FollowsTheZoomLevelInBothModes) {
    // Each level divides the window by 1.5, from 40 s normally and 24 s in compact mode, rounded
    // to whole milliseconds: 40 / 1.5 = 26.667 s. The limits are 120 s and 6 s, applied after the
    // compact factor: level -3 would be 135 s and is held at 120 s, yet its compact form is 135 *
    // 0.6 = 81 s.
    const struct {
        int level;
        std::int64_t normal, compact; // microseconds
    } rows[] = {
        {-3, 120'000'000, 81'000'000}, {-2, 90'000'000, 54'000'000}, {-1, 60'000'000, 36'000'000},
        {0, 40'000'000, 24'000'000},   {1, 26'667'000, 16'000'000},  {2, 17'778'000, 10'667'000},
        {3, 11'852'000, 7'111'000},    {4, 7'901'000, 6'000'000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoCutStudioTimelineWindow(row.level, false), row.normal) << row.level;
        EXPECT_EQ(kvoCutStudioTimelineWindow(row.level, true), row.compact) << row.level;
    }
}

TEST(TimelineGrid, StepIsTheFirstAtLeastAnEighthOfTheWindow) {
    // 26667 / 8 is about 3333, so the next step up is 4000. At 8000 an eighth is exactly 1000 and
    // still counts, while 8001 moves on to 2000. Beyond the largest step, 60000, there is nothing
    // to pick, so very long windows keep it.
    const struct {
        double windowMs, stepMs;
    } rows[] = {
        {40'000, 5'000}, {26'667, 4'000}, {120'000, 15'000}, {6'000, 1'000},
        {8'000, 1'000},  {8'001, 2'000},  {600'000, 60'000}, {1'000'000, 60'000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoTimelineGridStepMs(row.windowMs), row.stepMs) << row.windowMs;
    }
}

TEST(TimelineGrid, LabelStaysInsideTheCanvas) {
    // The label sits 4 px right of its line and keeps 3 px from either edge: at 990 the limit is
    // 1000 - 30 - 3 = 967.
    EXPECT_EQ(kvoTimelineGridLabelLeft(100, 30, 1000), 104);
    EXPECT_EQ(kvoTimelineGridLabelLeft(-20, 30, 1000), 3);
    EXPECT_EQ(kvoTimelineGridLabelLeft(990, 30, 1000), 967);
    // A canvas narrower than the label keeps it at the left inset.
    EXPECT_EQ(kvoTimelineGridLabelLeft(10, 30, 20), 3);
}

TEST(TimelineBars, OnePerStepAcrossTheWidth) {
    EXPECT_EQ(kvoTimelineBarCount(1920, false), 458); // 1920 / 4.2 = 457.1
    EXPECT_EQ(kvoTimelineBarCount(1920, true), 582);  // 1920 / 3.3 = 581.8
    // Even without any width the count stays at 1.
    EXPECT_EQ(kvoTimelineBarCount(0, false), 1);
    // Bar 0 is centred at 1.25 and each further one 4.2 px on, so bar 457 would land at 1920.65,
    // just past the canvas.
    EXPECT_DOUBLE_EQ(kvoTimelineBarX(0, 1920, false), 1.25);
    EXPECT_DOUBLE_EQ(kvoTimelineBarX(10, 1920, false), 43.25);
    EXPECT_DOUBLE_EQ(kvoTimelineBarX(457, 1920, false), 1920); // the last one is held at the edge
}

TEST(TimelineCutLabel, ChipNumberOrNothing) {
    // A chip needs three things at once: at least 72 px, a window of at most 30 s and a name that
    // is not blank. If one fails, the number is shown from 22 px up, and below that nothing.
    const struct {
        const char* name;
        double bandWidth, windowMs;
        QString cutName;
        KvoTimelineCutLabel expected;
    } rows[] = {
        {"chip at 24 s", 100, 24'000, QStringLiteral(" Intro "), KvoTimelineCutLabel::chip},
        {"number at 40 s", 100, 40'000, QStringLiteral(" Intro "), KvoTimelineCutLabel::number},
        {"nothing at 20 px", 20, 24'000, QStringLiteral(" Intro "), KvoTimelineCutLabel::none},
        {"chip needs 72 px", 71.9, 24'000, QStringLiteral("Intro"), KvoTimelineCutLabel::number},
        {"chip up to 30 s", 72, 30'000, QStringLiteral("Intro"), KvoTimelineCutLabel::chip},
        {"a blank name is numbered", 200, 24'000, QStringLiteral("   "), KvoTimelineCutLabel::number},
        {"22 px shows a number", 22, 24'000, QString(), KvoTimelineCutLabel::number},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoTimelineCutLabelKind(row.bandWidth, row.windowMs, row.cutName), row.expected)
            << row.name;
    }
}

TEST(TimelineSeek, TapsLandUnderTheFinger) {
    const std::int64_t window = 40'000'000;
    const std::int64_t duration = 180'000'000;
    // The result is base + (x / width - 0.5) * window, held between 0 and the duration. At x = 250
    // that is 60 s - 0.25 * 40 s = 50 s; at x = 100 from 5 s it would be -11 s and becomes 0.
    const struct {
        const char* name;
        std::int64_t base;
        double x;
        std::int64_t expected;
    } rows[] = {
        {"centre is the base", 60'000'000, 500, 60'000'000},
        {"right edge is half a window ahead", 60'000'000, 1000, 80'000'000},
        {"right edge clamped to the duration", 170'000'000, 1000, 180'000'000},
        {"left of the song start", 5'000'000, 100, 0},
        {"quarter", 60'000'000, 250, 50'000'000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoTimelinePositionAtX(row.base, window, row.x, 1000, duration), row.expected) << row.name;
    }
    EXPECT_EQ(kvoTimelinePositionAtX(60'000'000, window, 800, 1000, 0), 0) << "unknown duration";
    EXPECT_EQ(kvoTimelinePositionAtX(60'000'000, window, 800, 0, duration), 0) << "no width";
}

TEST(TimelineSeek, DraggingRightGoesBackInTime) {
    const std::int64_t window = 40'000'000;
    // The arguments after the base are the start x and the current x. Moving 100 px right of 1000
    // takes off a tenth of the 40 s window: 60 s becomes 56 s.
    EXPECT_EQ(kvoTimelineDragPosition(60'000'000, 400, 500, 1000, window, 180'000'000), 56'000'000);
    EXPECT_EQ(kvoTimelineDragPosition(60'000'000, 500, 400, 1000, window, 180'000'000), 64'000'000);
    // Across the whole width: one window.
    EXPECT_EQ(kvoTimelineDragPosition(60'000'000, 0, 1000, 1000, window, 180'000'000), 20'000'000);
    // Both ends hold: 2 s - 40 s stops at 0, and in the next check 170 s + 40 s stops at the
    // duration.
    EXPECT_EQ(kvoTimelineDragPosition(2'000'000, 0, 1000, 1000, window, 180'000'000), 0);
    EXPECT_EQ(kvoTimelineDragPosition(170'000'000, 1000, 0, 1000, window, 180'000'000), 180'000'000);
    // Whole milliseconds: 1 px of 1000 at 7.901 s is 7.901 ms, rounded to 8 ms.
    EXPECT_EQ(kvoTimelineDragPosition(60'000'000, 500, 499, 1000, 7'901'000, 180'000'000), 60'008'000);
}

} // namespace
