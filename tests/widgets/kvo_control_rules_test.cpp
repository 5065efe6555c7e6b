/*
 * Checks the rules behind several controls as plain functions from numbers and flags to values,
 * colours and shapes, without drawing a view. The rules with many inputs walk a table of cases and
 * stream the inputs into the message, so a failing row can be recognised. The spark tests
 * recompute one animation frame by hand and compare it with the function's result.
 */
#include "widgets/kvo_control_rules.h"
#include "widgets/kvo_notice_sparks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VolumeBar, ReportsTheRoundedClampedPosition) {
    struct Case {
        double x, width;
        std::optional<int> value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 198 of 400 is 49.5 percent and rounds up to 50, while 197.9 is 49.475 and gives 49;
    // positions beyond the bar clamp to 0 or 100. When the width is infinite or NaN, x is taken as
    // a fraction already, so 0.5 gives 50. A width of zero or less gives no value.
    const Case table[] = {
        {0, 400, 0},
        {198, 400, 50},
        {197.9, 400, 49},
        {400, 400, 100},
        {900, 400, 100},
        {-30, 400, 0},
        {0.5, inf, 50},
        {0.004, inf, 0},
        {10, 0, {}},
        {10, -4, {}},
        {0.5, std::numeric_limits<double>::quiet_NaN(), 50},
    };
    for (const Case& c : table) {
        EXPECT_EQ(kvoVolumeBarValueAt(c.x, c.width), c.value) << c.x << " of " << c.width;
    }
    EXPECT_EQ(kvoVolumeBarShownValue(130), 100);
    EXPECT_EQ(kvoVolumeBarShownValue(-5), 0);
}

TEST(VolumeBar, ACompactBarShowsItsLabelOnlyWhenAllOfItFits) {
    struct Case {
        bool compact;
        double width, labelWidth, readoutWidth;
        bool shown;
    };
    // A compact row leaves width - 47 - readout for the label.
    const Case table[] = {
        {true, 129.9, 0, 34, false},  {true, 130, 0, 34, true},     {false, 20, 200, 42, true},
        {true, 160, 79, 34, true},    {true, 160, 79.1, 34, false}, {true, 150, 80, 34, false},
        {true, 200, 80, 37, true},    {true, 163, 80, 37, false},
    };
    // At 160 with a readout of 34, 79 remain: a label of 79 fits, one of 79.1 does not. There is
    // also a minimum width: 129.9 leaves 48.9, plenty for a label of width 0, yet it stays hidden
    // until 130. A bar that is not compact shows its label regardless of the room.
    for (const Case& c : table) {
        EXPECT_EQ(kvoVolumeBarShowsLabel(c.compact, c.width, c.labelWidth, c.readoutWidth), c.shown)
            << c.compact << " " << c.width << " " << c.labelWidth << " " << c.readoutWidth;
    }
}

TEST(RepeatBar, ReadsTheInfinitySignAndSelectsOneSegment) {
    EXPECT_EQ(kvoRepeatBarValues().size(), 6);
    EXPECT_EQ(kvoRepeatBarLabels().last(), QStringLiteral("∞"));
    EXPECT_EQ(kvoRepeatBarSelectedIndex(QStringLiteral("∞")), 5);
    EXPECT_EQ(kvoRepeatBarSelectedIndex(QStringLiteral("Infinity")), 5);
    EXPECT_EQ(kvoRepeatBarSelectedIndex(QStringLiteral("1")), 0);
    // The text is matched as a value, not read as a position, and case counts: "6" and "infinity"
    // match nothing and give -1, no segment.
    EXPECT_EQ(kvoRepeatBarSelectedIndex(QStringLiteral("6")), -1);
    EXPECT_EQ(kvoRepeatBarSelectedIndex(QStringLiteral("infinity")), -1);
}

TEST(RoundControlButton, FirstMatchingStateWins) {
    using S = KvoRoundButtonState;
    struct Case {
        const char* icon;
        bool highlighted, pressed, doubleTap;
        S state;
    };
    // In these rows a highlight becomes a state of its own only for "restart"; "play" with a
    // highlight alone stays disabled. A press or a double tap makes a button active, which reads
    // as playing for "pause" and as enabled for the others.
    const Case table[] = {
        {"restart", true, false, false, S::restartHighlight},
        {"restart", false, true, false, S::enabled},
        {"pause", false, true, false, S::playing},
        {"pause", false, false, false, S::disabled},
        {"pause", true, false, true, S::playing},
        {"play", false, false, true, S::enabled},
        {"play", true, false, false, S::disabled},
    };
    for (const Case& c : table) {
        EXPECT_EQ(
            kvoRoundControlButtonState(QString::fromLatin1(c.icon), c.highlighted, c.pressed, c.doubleTap),
            c.state)
            << c.icon << c.highlighted << c.pressed << c.doubleTap;
    }
    // The colour numbers are in alpha, red, green, blue order, so these two are fully opaque;
    // dimming is carried by the separate opacity.
    EXPECT_EQ(kvoRoundControlButtonColors(S::playing).fill, QColor::fromRgba(0xFF2DBF6C));
    EXPECT_EQ(kvoRoundControlButtonColors(S::restartHighlight).icon, QColor::fromRgba(0xFFFDBA74));
    EXPECT_EQ(kvoRoundControlButtonColors(S::disabled).opacity, 0.45);
    EXPECT_EQ(kvoRoundControlButtonColors(S::enabled).opacity, 1.0);
}

TEST(BigPlayButton, IconAndCornerFollowTheSize) {
    EXPECT_EQ(kvoBigPlayButtonIconSize(100), 48);
    EXPECT_EQ(kvoBigPlayButtonIconSize(99), 30);
    // The radius does not keep its proportion to the size: 50 gives 19, but 200 gives 32 instead
    // of 76.
    EXPECT_DOUBLE_EQ(kvoBigPlayButtonCornerRadius(50), 19);
    EXPECT_EQ(kvoBigPlayButtonCornerRadius(200), 32);
}

TEST(BevelBar, TightInCompactClasses) {
    EXPECT_TRUE(kvoBevelBarTight(false, KvoLayoutClass::desktopCompact));
    EXPECT_TRUE(kvoBevelBarTight(false, KvoLayoutClass::phoneLandscape));
    EXPECT_FALSE(kvoBevelBarTight(false, KvoLayoutClass::desktop));
    // The flag alone is enough, even in the full desktop class.
    EXPECT_TRUE(kvoBevelBarTight(true, KvoLayoutClass::desktop));
}

TEST(NoticeBubble, ProgressPercent) {
    EXPECT_EQ(kvoNoticeProgressPercent(0.004), 0);
    EXPECT_EQ(kvoNoticeProgressPercent(0.42), 42);
    EXPECT_EQ(kvoNoticeProgressPercent(0.996), 100);
}

TEST(NoticeSparks, NothingAtTheStartOrTheEnd) {
    // Both ends give an empty frame instead of eight resting sparks, and so does a time past the
    // end.
    EXPECT_TRUE(kvoNoticeSparkFrame(300, 40, 0).strokes.empty());
    EXPECT_TRUE(kvoNoticeSparkFrame(300, 40, 1).strokes.empty());
    EXPECT_TRUE(kvoNoticeSparkFrame(300, 40, 1.5).strokes.empty());
    EXPECT_EQ(kvoNoticeSparkFrame(300, 40, 0.5).strokes.size(), 8u);
}

TEST(NoticeSparks, SparksFlyFromTheInnerToTheOuterRing) {
    // At linear time 0.5 the eased value is 0.875; the tail lags 0.18 behind.
    const double t = kvoEaseOutCubic(0.5);
    // 1 - (1 - 0.5)^3 = 0.875. This is an ASSERT because the expected positions below are built
    // from t.
    ASSERT_DOUBLE_EQ(t, 0.875);
    const KvoSparkFrame frame = kvoNoticeSparkFrame(300, 40, 0.5);
    const KvoSparkStroke& first = frame.strokes.front(); // direction (-0.52, -0.32)
    const double w = 300;
    // The centre is (150, 20). The spark travels from (84.48, 7.84) on the inner ring to (59.52,
    // 0.16) on the outer one, so at 0.875 its head is at (62.64, 1.12).
    const QPointF start(150 - 0.52 * w * 0.42, 20 - 0.32 * 38);
    const QPointF end(150 - 0.52 * w * 0.58, 20 - 0.32 * 62);
    EXPECT_NEAR(first.head.x(), start.x() + (end.x() - start.x()) * t, 1e-9);
    EXPECT_NEAR(first.head.y(), start.y() + (end.y() - start.y()) * t, 1e-9);
    EXPECT_NEAR(first.tail.x(), start.x() + (end.x() - start.x()) * (t - 0.18), 1e-9);
    // Dot and colour fade by the same 1 - t = 0.125, which makes the radius 0.275. The colour gets
    // a wider tolerance because QColor stores alpha in integer steps.
    EXPECT_NEAR(first.dotRadius, (1 - t) * 2.2, 1e-12);
    EXPECT_NEAR(frame.color.alphaF(), 1 - t, 0.01);
    // A narrow bubble spreads its sparks as if it were 180 wide, around its own centre.
    const KvoSparkFrame narrow = kvoNoticeSparkFrame(100, 40, 0.5);
    // 0.16 is the gap between the rings, 0.58 - 0.42. The head starts at 10.688, moves 13.104 to
    // the left and ends at -2.416, outside the bubble.
    EXPECT_NEAR(narrow.strokes.front().head.x(), 50 - 0.52 * 180 * 0.42 + (-0.52 * 180 * 0.16) * t, 1e-9);
}

} // namespace
