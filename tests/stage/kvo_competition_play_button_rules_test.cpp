/*
 * Pins the numbers and states behind the round play button and the time bar of the competition
 * view. Given space is turned into a button diameter with room left for its label, three flags are
 * turned into one look, and position, duration and a pulse value are turned into progress, texts
 * and the strength of the warning glow. The functions are called with plain values and no clock,
 * so each expected number can be worked out by hand.
 */
#include "stage/kvo_competition_play_button_rules.h"
#include "stage/kvo_competition_timeline_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;

TEST(CompetitionPlayButtonMetrics, SizesTheButtonFromTheSpaceItIsGiven) {
    struct Case {
        double shortest;
        std::optional<double> maxWidth, maxHeight;
        double a, font, gap, diameter;
    };
    // The diameter is what the label leaves, divided by 1.07 for the box around it: (200 - 8 -
    // 1.25 * 13) / 1.07 = 164.25. It ends at 320 above, and below at a box of 48, which is 48 /
    // 1.07 = 44.86. At 139.9 the button is larger than at 140, because the small label takes 16.5
    // instead of 24.25.
    const Case table[] = {
        {200, {}, {}, 200, 13, 8, 164.25},
        {100, {}, {}, 100, 10, 4, 78.04},
        {40, {}, {}, 40, 10, 4, 44.86},
        {2000, {}, {}, 2000, 13, 8, 320},
        // The layout's bounds: the height loses 54 for label and status, never below 0.
        {900, 300, {}, 300, 13, 8, 257.71},
        {900, {}, 254, 200, 13, 8, 164.25},
        {900, 500, 30, 0, 10, 4, 44.86},
        // 140 is the first large size.
        {140, {}, {}, 140, 13, 8, 108.18},
        {139.9, {}, {}, 139.9, 10, 4, 115.33},
    };
    for (const Case& c : table) {
        const KvoCompetitionPlayButtonMetrics m =
            kvoCompetitionPlayButtonMetrics(c.shortest, c.maxWidth, c.maxHeight);
        SCOPED_TRACE(c.shortest);
        EXPECT_DOUBLE_EQ(m.available, c.a);
        EXPECT_EQ(m.labelFont, c.font);
        EXPECT_EQ(m.labelGap, c.gap);
        EXPECT_NEAR(m.diameter, c.diameter, 0.005);
        EXPECT_DOUBLE_EQ(m.box, 1.07 * m.diameter);
    }
}

// Readiness, the first flag, matters only when the other two are false: a cue or a playing main
// track gives the same look with either value of it.
TEST(CompetitionPlayButtonLook, ShowsACueFirstThenThePlayingTrackThenReadiness) {
    using L = KvoCompetitionPlayLook;
    EXPECT_EQ(kvoCompetitionPlayLook(true, false, false), L::ready);
    EXPECT_EQ(kvoCompetitionPlayLook(false, false, true), L::cue);
    EXPECT_EQ(kvoCompetitionPlayLook(true, false, true), L::cue);
    EXPECT_EQ(kvoCompetitionPlayLook(true, true, false), L::mainPlaying);
    EXPECT_EQ(kvoCompetitionPlayLook(false, true, false), L::mainPlaying);
    EXPECT_EQ(kvoCompetitionPlayLook(false, false, false), L::notReady);
}

TEST(CompetitionTimeline, CountsDownAndWarnsInTheLastTenSeconds) {
    struct Case {
        const char* name;
        std::chrono::microseconds position, duration;
        double progress;
        bool warning;
        double intensity;
        const char* elapsed;
        const char* remaining;
    };
    // The warning needs more than 0 and at most 10 s left, and its intensity is 1 minus the rest
    // divided by 10 s: 0.5 s gives 0.95. Progress stops at 1 past the end, while the elapsed text
    // runs on to 3:35. In the last row the rest is taken before the cut to milliseconds; cutting
    // the position first would leave 1 ms and switch the warning on.
    const Case table[] = {
        {"ten seconds left", 200s, 210s, 200.0 / 210.0, true, 0.0, "3:20", "-0:10"},
        {"half a second left", 209500ms, 210s, 209.5 / 210.0, true, 0.95, "3:29", "-0:00"},
        {"the very end", 210s, 210s, 1.0, false, 0.0, "3:30", "-0:00"},
        {"no duration", 5s, 0s, 0.0, false, 0.0, "0:05", "-0:00"},
        {"past the end", 215s, 210s, 1.0, false, 0.0, "3:35", "-0:00"},
        {"the start", 0s, 210s, 0.0, false, 0.0, "0:00", "-3:30"},
        {"just before the warning", 199999ms, 210s, 199999.0 / 210000.0, false, 0.0, "3:19", "-0:10"},
        // Whole milliseconds, truncated: 999 µs left is no time left.
        {"less than a millisecond left", 209'999'001us, 210s, 209999.0 / 210000.0, false, 0.0, "3:29",
         "-0:00"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const KvoCompetitionTimelineValues v = kvoCompetitionTimelineValues(c.position, c.duration, 0.25);
        EXPECT_NEAR(v.progress, c.progress, 1e-9);
        EXPECT_EQ(v.warning, c.warning);
        EXPECT_NEAR(v.intensity, c.intensity, 1e-9);
        EXPECT_EQ(v.elapsedText, QLatin1String(c.elapsed));
        EXPECT_EQ(v.remainingText, QLatin1String(c.remaining));
        if (!c.warning) {
            EXPECT_EQ(v.strength, 0.0);
        }
    }
}

// Intensity raises both the speed and the strength of the pulse. For the same u = 0.25 the angle
// grows from 0.5 pi at I = 0 to 1.05 pi at I = 0.5, and B from 0.16 to 0.45.
TEST(CompetitionTimeline, PulsesFasterAndStrongerTowardsTheEnd) {
    // u = 0.25: at I = 0 a = sin(pi / 2) = 1, B = 0.16.
    const KvoCompetitionTimelineValues start = kvoCompetitionTimelineValues(200s, 210s, 0.25);
    EXPECT_NEAR(start.strength, 0.16, 1e-12);
    const KvoCompetitionTimelineValues half = kvoCompetitionTimelineValues(205s, 210s, 0.25);
    ASSERT_NEAR(half.intensity, 0.5, 1e-12);
    // a = sin(1.05 pi) = -0.1564: B = 0.45 (0.35 + 0.65 x 0.4218).
    EXPECT_NEAR(half.strength, 0.28087, 1e-5);
    // The weakest beat keeps 35 % of the strength.
    const KvoCompetitionTimelineValues trough = kvoCompetitionTimelineValues(200s, 210s, 0.75);
    EXPECT_NEAR(trough.strength, 0.16 * 0.35, 1e-12);
    // A pulse value that is no number does not poison the bar.
    const KvoCompetitionTimelineValues nan =
        kvoCompetitionTimelineValues(200s, 210s, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(nan.strength));
}

} // namespace
