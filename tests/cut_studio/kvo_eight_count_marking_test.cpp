#include "cut_studio/kvo_eight_count_marking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;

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
