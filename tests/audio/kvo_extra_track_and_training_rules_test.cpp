/*
 * Checks the rules for extra tracks, repeat counts, training specials and the cadenzo card as
 * plain functions from input to result, mostly with tables that sit right at the limits. The fade
 * tests build on each other: the plan gives the number of steps, and the curve gives the share of
 * volume lost at each step. Repeat runs are the one place where a result is fed back, since the
 * remaining count returned by one completion is the input of the next.
 */
#include "audio/kvo_cadenzo_card.h"
#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_cz_run.h"
#include "audio/kvo_extra_track_fade.h"
#include "audio/kvo_special_rules.h"
#include "store/kvo_special_folders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ExtraTrackFade, StepTable) {
    // The rows fit one step per 140 ms, rounded down, with the time then divided over the steps:
    // 10 seconds give 10'000 / 140 = 71 steps and 10'000 / 71 = 140 ms. Both divisions drop the
    // fraction, so the steps together never last longer than the time asked for.
    const struct {
        int seconds, steps, delayMs;
    } rows[] = {{1, 7, 142}, {3, 21, 142}, {5, 35, 142}, {10, 71, 140}};
    for (const auto& row : rows) {
        const KvoExtraTrackFadePlan plan = kvoExtraTrackFadePlan(row.seconds);
        EXPECT_EQ(plan.steps, row.steps) << row.seconds;
        EXPECT_EQ(plan.stepDelayMs, row.delayMs) << row.seconds;
    }
}

// The curve is the common cubic Bezier stand-in for t^3: it starts flat, ends at 1 and rises.
TEST(ExtraTrackFade, EaseInCurveFollowsTheCubic) {
    EXPECT_EQ(kvoFadeEaseIn(0.0), 0.0);
    EXPECT_EQ(kvoFadeEaseIn(1.0), 1.0);
    double previous = 0.0;
    for (int i = 1; i < 100; ++i) {
        const double t = i / 100.0;
        const double e = kvoFadeEaseIn(t);
        EXPECT_GT(e, previous) << t;
        EXPECT_NEAR(e, t * t * t, 0.05) << t;
        previous = e;
    }
    // The tolerance of 0.05 around t^3 would allow about 0.066 here, so this bound is the stricter
    // one for the quiet beginning.
    EXPECT_LT(kvoFadeEaseIn(0.25), 0.05);
}

TEST(ExtraTrackFade, VolumesFallFromTheStartToZero) {
    EXPECT_NEAR(kvoExtraTrackFadeVolume(1, 21, 0.8), 0.8 * (1.0 - kvoFadeEaseIn(1.0 / 21)), 1e-12);
    EXPECT_GT(kvoExtraTrackFadeVolume(10, 21, 0.8), kvoExtraTrackFadeVolume(11, 21, 0.8));
    // The curve is exactly 1 at its end, so the last step is compared with exactly 0 and no
    // remainder of the volume is accepted.
    EXPECT_EQ(kvoExtraTrackFadeVolume(21, 21, 0.8), 0.0);
}

TEST(ExtraTrackPlayedMark, ThresholdOfTheHeardShare) {
    // The threshold itself counts as played: 5 percent of 120'000 is 6'000, and 5'999 is not
    // enough. A duration of 0 gives false, although position 0 would reach any share of it.
    const struct {
        std::int64_t positionMs, durationMs;
        int percent;
        bool played;
    } rows[] = {
        {59'999, 120'000, 50, false},
        {60'000, 120'000, 50, true},
        {5'999, 120'000, 5, false},
        {6'000, 120'000, 5, true},
        {0, 0, 5, false},
        {1, 1, 50, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoExtraTrackPlayedEnough(row.positionMs, row.durationMs, row.percent), row.played)
            << row.positionMs << "/" << row.durationMs << " at " << row.percent;
    }
}

TEST(CountTrackRun, RepeatCountsAndCompletions) {
    EXPECT_EQ(kvoCzRunCount(QStringLiteral("Infinity")), -1);
    EXPECT_EQ(kvoCzRunCount(QStringLiteral("3")), 3);
    EXPECT_EQ(kvoCzRunCount(QStringLiteral("x")), 1);

    // "3": two completions play again, the third ends the run and restores the count.
    int remaining = kvoCzRunCount(QStringLiteral("3"));
    // The count goes from 3 to 2 to 1. A completion that arrives with 1 remaining is the last, and
    // it returns the full 3 so that the next run starts fresh.
    for (int expected : {2, 1}) {
        const KvoCzCompletionStep step = kvoCzCompletionStep(QStringLiteral("3"), remaining);
        EXPECT_TRUE(step.playAgain);
        EXPECT_EQ(step.remaining, expected);
        remaining = step.remaining;
    }
    const KvoCzCompletionStep last = kvoCzCompletionStep(QStringLiteral("3"), remaining);
    EXPECT_FALSE(last.playAgain);
    EXPECT_EQ(last.remaining, 3);

    EXPECT_FALSE(kvoCzCompletionStep(QStringLiteral("1"), 1).playAgain);
    // -1 marks an endless run and must come back unchanged; counting it down would lose the
    // marker.
    const KvoCzCompletionStep endless = kvoCzCompletionStep(QStringLiteral("Infinity"), -1);
    EXPECT_TRUE(endless.playAgain);
    EXPECT_EQ(endless.remaining, -1);
}

TEST(CountTrackRun, NormalizedRepeatSetting) {
    // A missing value means endless, but unreadable text means a single run. Numbers are held
    // between 1 and 5, and a number given as text is accepted.
    const struct {
        KvoJson value;
        const char* expected;
    } rows[] = {
        {KvoJson(), "Infinity"}, {KvoJson("∞"), "Infinity"}, {KvoJson("INFINITY"), "Infinity"},
        {KvoJson("drei"), "1"},  {KvoJson(0), "1"},          {KvoJson(-4), "1"},
        {KvoJson(9), "5"},       {KvoJson("3"), "3"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoNormalizeCzRepeat(row.value), QString::fromUtf8(row.expected)) << row.value.dump();
    }
}

TEST(TrainingSpecials, PrematureEnds) {
    // The end counts as regular from 700 ms before the duration: 180'000 - 700 = 179'300. Reaching
    // the end is not sufficient, because 1'500 of 1'500 is still premature at 1'999 ms since the
    // start, but not at 3'000.
    const struct {
        std::int64_t positionMs, durationMs, sinceStartMs;
        bool premature;
    } rows[] = {
        {120'000, 180'000, 60'000, true}, {179'300, 180'000, 60'000, false}, {179'299, 180'000, 60'000, true},
        {1'000, 1'500, 1'000, true},      {1'500, 1'500, 3'000, false},      {1'500, 1'500, 1'999, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoSpecialEndPremature(row.positionMs, row.durationMs, row.sinceStartMs), row.premature)
            << row.positionMs << "/" << row.durationMs;
    }
}

TEST(TrainingSpecials, UnknownModeNamesBecomeTabata) {
    EXPECT_EQ(kvoSpecialKind(QStringLiteral("sally")), QStringLiteral("sally"));
    EXPECT_EQ(kvoSpecialKind(QStringLiteral("tabata")), QStringLiteral("tabata"));
    // Unknown text is replaced and not handed back, so the result stays within the known names.
    EXPECT_EQ(kvoSpecialKind(QStringLiteral("<script>")), QStringLiteral("tabata"));
}

} // namespace

namespace {

TEST(CadenzoCard, LockedCardOnlyPauses) {
    const KvoCadenzoCardControls locked = kvoCadenzoCardControls(true, false, true, 500'000, 1'000'000);
    EXPECT_TRUE(locked.pauseEnabled);
    EXPECT_FALSE(locked.playActive);
    EXPECT_FALSE(locked.resetEnabled);
    EXPECT_FALSE(locked.pickEnabled);
    EXPECT_FALSE(locked.clearEnabled);
    EXPECT_FALSE(locked.barsEnabled);
    EXPECT_EQ(locked.barsOpacity, 0.34);
    // The lock blocks the controls but not the display, so progress is still 500'000 / 1'000'000.
    EXPECT_EQ(locked.progress, 0.5);
}

TEST(CadenzoCard, ResetNeedsAPositionAndPlayATrack) {
    const KvoCadenzoCardControls atStart = kvoCadenzoCardControls(true, false, false, 0, 1'000'000);
    EXPECT_FALSE(atStart.resetEnabled);
    EXPECT_TRUE(atStart.playActive);
    EXPECT_FALSE(atStart.pauseEnabled);
    EXPECT_TRUE(kvoCadenzoCardControls(true, false, false, 1, 1'000'000).resetEnabled);
    const KvoCadenzoCardControls noTrack = kvoCadenzoCardControls(false, false, false, 0, 0);
    EXPECT_FALSE(noTrack.playActive);
    EXPECT_FALSE(noTrack.clearEnabled);
    EXPECT_TRUE(noTrack.pickEnabled);
    // A duration of 0 must give 0 here and not the result of a division by zero.
    EXPECT_EQ(noTrack.progress, 0.0);
    EXPECT_EQ(kvoCadenzoCardControls(true, true, false, 3'000'000, 1'000'000).progress, 1.0);
    // 500 of 999 would be about a half, yet the result is 0: so short a duration counts as having
    // no progress.
    EXPECT_EQ(kvoCadenzoCardControls(true, true, false, 500, 999).progress, 0.0);
}

} // namespace
