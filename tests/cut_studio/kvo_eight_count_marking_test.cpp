/*
 * Checks how a cut marker is rounded to a whole second and how a new mark changes the list of
 * anchors. Positions go in as microseconds and anchors are kept as whole milliseconds, the rest
 * cut off. The tables compare the complete resulting list, and nullopt means the mark was refused.
 * Both placement rules compare the position with the last anchor and differ for a position shortly
 * before it.
 */
#include "cut_studio/kvo_eight_count_marking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;

// Cutting to milliseconds first keeps 12'499'999 at 12'499 ms and so at 12 s; rounding to the
// nearest millisecond would give 12'500 ms and then 13 s.
TEST(CutMarkerRounding, TakesWholeMillisecondsThenRoundsHalvesUp) {
    const struct {
        std::int64_t micros, expected;
    } rows[] = {
        {12'499'000, 12'000'000},
        {12'499'999, 12'000'000},
        {12'500'000, 13'000'000},
        {20'600'000, 21'000'000},
        {499'999, 0},
        {0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(roundCutMarkerToNearestSecond(row.micros), row.expected) << row.micros;
    }
}

// A mark less than 1.2 s after the last anchor takes its place, so a repeated position adds no
// duplicate; from exactly 1.2 s on it is appended.
TEST(EightCountMark, AppendsReplacesOrRefusesAgainstTheLastAnchor) {
    const struct {
        const char* name;
        KvoAnchorList anchors;
        std::int64_t position;
        std::optional<KvoAnchorList> expected;
    } rows[] = {
        {"first mark", {}, 10'000'500, KvoAnchorList{milliseconds(10'000)}},
        {"quick second tap corrects",
         {milliseconds(10'000)},
         10'800'000,
         KvoAnchorList{milliseconds(10'800)}},
        {"just inside the window", {milliseconds(10'000)}, 11'199'999, KvoAnchorList{milliseconds(11'199)}},
        {"at 1.2 s a new mark",
         {milliseconds(10'000)},
         11'200'000,
         KvoAnchorList{milliseconds(10'000), milliseconds(11'200)}},
        {"same position replaces",
         {milliseconds(5'000), milliseconds(10'000)},
         10'000'000,
         KvoAnchorList{milliseconds(5'000), milliseconds(10'000)}},
        {"before the last anchor", {milliseconds(10'000)}, 9'000'000, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoPlaceEightCountMark(row.anchors, row.position), row.expected) << row.name;
    }
}

} // namespace

namespace {

TEST(TimelineEightCountMark, ReplacesWithinTheWindowOnEitherSideIgnoresFarBefore) {
    using std::chrono::milliseconds;
    // The last anchor at 13.6 s is replaced strictly between 12.4 s and 14.8 s. The distance has
    // to be taken in microseconds: 12'400'001 is 1'199'999 away and replaces, though its stored
    // 12'400 ms is exactly 1.2 s away.
    const KvoAnchorList anchors{milliseconds(10'000), milliseconds(13'600)};
    const struct {
        const char* name;
        std::int64_t position;
        std::optional<KvoAnchorList> expected;
    } rows[] = {
        {"just before replaces", 13'000'000, KvoAnchorList{milliseconds(10'000), milliseconds(13'000)}},
        {"far before is ignored", 11'000'000, std::nullopt},
        {"far after appends", 15'000'000,
         KvoAnchorList{milliseconds(10'000), milliseconds(13'600), milliseconds(15'000)}},
        {"1.2 s before is ignored", 12'400'000, std::nullopt},
        {"inside 1.2 s before replaces", 12'400'001,
         KvoAnchorList{milliseconds(10'000), milliseconds(12'400)}},
        {"inside 1.2 s after replaces", 14'799'999,
         KvoAnchorList{milliseconds(10'000), milliseconds(14'799)}},
        {"1.2 s after appends", 14'800'000,
         KvoAnchorList{milliseconds(10'000), milliseconds(13'600), milliseconds(14'800)}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoPlaceTimelineEightCountMark(anchors, row.position), row.expected) << row.name;
    }
    // With no anchor to compare with, the mark is simply added.
    EXPECT_EQ(kvoPlaceTimelineEightCountMark({}, 2'500'700), KvoAnchorList{milliseconds(2'500)});
    // The page's rule refuses the mark just before the last anchor that the timeline moves.
    EXPECT_EQ(kvoPlaceEightCountMark(anchors, 13'000'000), std::nullopt);
}

} // namespace
