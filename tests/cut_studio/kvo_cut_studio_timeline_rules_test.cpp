/*
 * Pins the plain functions behind the timeline's zoom label, eight-count caption and footer sizes.
 * They take values and return values, so the cases share no state and can run in any order. Texts
 * are compared whole, with their spaces and separators.
 */
#include "cut_studio/kvo_cut_studio_timeline_rules.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// 7.901 s becomes 8 and 10.667 s becomes 11, so cutting off the fraction instead of rounding to
// the nearest second fails here.
TEST(TimelineZoomLabel, WholeSecondsRounded) {
    EXPECT_EQ(kvoTimelineZoomWindowLabel(26'667'000), QStringLiteral("27 s"));
    EXPECT_EQ(kvoTimelineZoomWindowLabel(7'901'000), QStringLiteral("8 s"));
    EXPECT_EQ(kvoTimelineZoomWindowLabel(10'667'000), QStringLiteral("11 s"));
    EXPECT_EQ(kvoTimelineZoomWindowLabel(120'000'000), QStringLiteral("120 s"));
}

TEST(EightCountPillCaption, CountsAndEstimateWithADecimalComma) {
    const KvoAnchorList one{milliseconds(10'000)};
    // Intervals 3.75 s each: the estimate is 3.75 s.
    const KvoAnchorList four{milliseconds(10'000), milliseconds(13'750), milliseconds(17'500),
                             milliseconds(21'250)};
    // One anchor gives no interval, so its caption has no seconds. Without the button the caption
    // carries a 1 of its own after the count.
    const struct {
        const char* name;
        KvoAnchorList anchors;
        bool compact, markButton;
        QString expected;
    } rows[] = {
        {"one anchor with the button", one, false, true, QStringLiteral("1× · NOCH 1")},
        {"four with the button", four, false, true, QStringLiteral("4× · 3,75 s")},
        {"four without the button", four, false, false, QStringLiteral("4× 1 · 3,75 s")},
        {"one without the button", one, false, false, QStringLiteral("1× 1")},
        {"none with the button", {}, false, true, QStringLiteral("8ER")},
        {"compact none: only the 1", {}, true, true, QString()},
        {"none without the button", {}, false, false, QString()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoEightCountPillCaption(row.anchors, row.compact, row.markButton), row.expected)
            << row.name;
    }
    // Two decimals: 3.333 s is written 3,33.
    const KvoAnchorList thirds{milliseconds(0), milliseconds(3'333)};
    EXPECT_EQ(kvoEightCountPillCaption(thirds, false, false), QStringLiteral("2× 1 · 3,33 s"));
}

TEST(TimelineFooterLayout, CompactRowAndVolumeBarWidth) {
    EXPECT_TRUE(kvoTimelineControlRowCompact(true, 1200));
    EXPECT_TRUE(kvoTimelineControlRowCompact(false, 719.9));
    EXPECT_FALSE(kvoTimelineControlRowCompact(false, 720));
    // 500 and 499, then 380 and 379, stand on both sides of a step in the compact row: 150, 76,
    // 64. The wide row goes from 190 at 720 to 280 at 2000.
    const struct {
        bool compactRow;
        double rowWidth, expected;
    } rows[] = {
        {true, 600, 150}, {true, 500, 150},  {true, 499, 76},    {true, 380, 76},
        {true, 379, 64},  {false, 720, 190}, {false, 1000, 240}, {false, 2000, 280},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoTimelineVolumeBarWidth(row.compactRow, row.rowWidth), row.expected)
            << row.compactRow << " " << row.rowWidth;
    }
}

} // namespace
