/*
 * Checks how marked anchors, each the "1" of a block, become a grid of numbered blocks with eight
 * counts. The first test covers the estimated block length, which the grid uses before the first
 * anchor and after the last one. The next tests compare complete marker lists for a time window,
 * then single positions looked up in the same grid. The last test feeds each built marker back
 * into the look-up, so the two must agree on block and count. Times are whole microseconds and are
 * compared exactly.
 */
#include "cut_studio/eight_count_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

// Rounds instead of truncating: a decimal such as 2.1 has no exact double, and a product just
// below the whole number would otherwise lose a microsecond and fail the exact comparisons.
KvoChronoMicros sec(double seconds) {
    return KvoChronoMicros(std::llround(seconds * 1'000'000.0));
}

// Leaves order and repeats as given, because several cases depend on unsorted or equal anchors.
QList<KvoChronoMicros> secs(std::initializer_list<double> values) {
    QList<KvoChronoMicros> list;
    for (double v : values) {
        list.append(sec(v));
    }
    return list;
}

// Block 4, count 3 reads "4.3" and a missing position reads "none", which keeps failure messages
// readable.
std::string describe(const std::optional<KvoEightCountPosition>& at) {
    return at ? std::to_string(at->blockNumber) + "." + std::to_string(at->count) : std::string("none");
}

} // namespace

TEST(EightCountGrid, EstimateTakesTheMedianOfTheLastThreeIntervalsInTheGivenOrder) {
    struct Case {
        const char* name;
        QList<KvoChronoMicros> anchors;
        std::optional<KvoChronoMicros> expected;
    };
    // For 0, 1, 5, 7, 9 the intervals are 1, 4, 2, 2; the last three have the median 2. For 0, 10,
    // 4, 8, 12 the last three are -6, 4, 4, median 4, while sorting first would give 2. Intervals
    // of 1 and 2 microseconds average 1.5, which rounds to 2. A result of zero or less counts as
    // no estimate.
    const Case cases[] = {
        {"no anchors", {}, std::nullopt},
        {"one anchor", secs({10}), std::nullopt},
        {"two anchors give their distance", secs({10, 14.5}), sec(4.5)},
        {"three anchors give the mean of two intervals", secs({10, 13, 17}), sec(3.5)},
        {"only the last three intervals count", secs({0, 1, 5, 7, 9}), sec(2)},
        {"an even median rounds halves away from zero",
         {KvoChronoMicros(0), KvoChronoMicros(1), KvoChronoMicros(3)},
         KvoChronoMicros(2)},
        {"the order is used as given", secs({0, 10, 4, 8, 12}), sec(4)},
        {"a falling list has no estimate", secs({5, 3}), std::nullopt},
        {"equal anchors have no estimate", secs({3, 3}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoEstimatedEightCountDuration(c.anchors), c.expected) << c.name;
    }
}

TEST(EightCountGrid, MarkersLayTheLeadInBackAndContinueAfterTheLastAnchor) {
    // Anchors 10 s, 14 s, 18 s: e = 4 s, three lead-in blocks from -2 s; every count is 0.5 s apart.
    const QList<KvoEightCountMarker> markers =
        kvoBuildEightCountMarkers(secs({10, 14, 18}), std::nullopt, sec(30), sec(0), sec(30));
    // Both window ends are included: 30 s / 0.5 s = 60 steps, hence 61 markers.
    ASSERT_EQ(markers.size(), 61);
    for (int i = 0; i < markers.size(); ++i) {
        const KvoChronoMicros position = sec(i * 0.5);
        const int fromGridStart = i + 4; // counts since -2 s
        const int block = fromGridStart / 8 + 1;
        // The last field is false only for blocks lying between two anchors, here 4 (10 to 14 s)
        // and 5 (14 to 18 s). Block 6 starts on the anchor at 18 s but has no anchor to end it, so
        // even its first count is true.
        const KvoEightCountMarker expected{position, block, fromGridStart % 8 + 1, block != 4 && block != 5};
        EXPECT_EQ(markers[i], expected) << "marker " << i;
    }
    // Index 0 is four counts into the grid, so block 1, count 5. Index 60 is 64 counts in: 64 / 8
    // + 1 = 9, count 1.
    EXPECT_EQ(markers.first(), (KvoEightCountMarker{sec(0), 1, 5, true}));
    EXPECT_EQ(markers.last(), (KvoEightCountMarker{sec(30), 9, 1, true}));
}

TEST(EightCountGrid, MarkerEdgeCases) {
    struct Case {
        const char* name;
        QList<KvoChronoMicros> anchors;
        std::optional<KvoChronoMicros> contentStart;
        KvoChronoMicros duration;
        KvoChronoMicros windowStart;
        KvoChronoMicros windowEnd;
        QList<KvoEightCountMarker> expected;
    };
    // A window needs its start before its end: 12 to 12 s yields nothing although a count falls on
    // 12 s. A lone anchor has no interval and gives just its own marker. Content start 10.5 s
    // removes earlier counts but keeps the numbering, so the first marker is 4.2. With 4.5 s the
    // gap of 0.5 s is too short for a 3 s block, so the anchor at 5 s opens block 1 and counts
    // follow every 3 / 8 = 0.375 s. Unsorted 40, 14, 10, 10, -3 reduces to 10 and 14.
    const Case cases[] = {
        {"no anchors", {}, std::nullopt, sec(30), sec(0), sec(30), {}},
        {"empty window", secs({10, 14}), std::nullopt, sec(30), sec(12), sec(12), {}},
        {"reversed window", secs({10, 14}), std::nullopt, sec(30), sec(13), sec(12), {}},
        {"no usable anchor", secs({-1, 31}), std::nullopt, sec(30), sec(0), sec(30), {}},
        {"single anchor in the window",
         secs({10}),
         sec(2),
         sec(30),
         sec(0),
         sec(30),
         {{sec(10), 1, 1, false}}},
        {"single anchor on the window end",
         secs({10}),
         std::nullopt,
         sec(30),
         sec(0),
         sec(10),
         {{sec(10), 1, 1, false}}},
        {"single anchor outside the window", secs({10}), std::nullopt, sec(30), sec(11), sec(30), {}},
        {"the window starts in the middle of an anchor block",
         secs({10, 14, 18}),
         std::nullopt,
         sec(30),
         sec(15),
         sec(16),
         {{sec(15), 5, 3, false}, {sec(15.5), 5, 4, false}, {sec(16), 5, 5, false}}},
        {"the duration caps a wider window",
         secs({10, 14}),
         std::nullopt,
         sec(15),
         sec(14),
         sec(100),
         {{sec(14), 5, 1, true}, {sec(14.5), 5, 2, true}, {sec(15), 5, 3, true}}},
        {"content start after the first anchor drops the counts before it",
         secs({10, 14, 18}),
         sec(10.5),
         sec(30),
         sec(9),
         sec(11.5),
         {{sec(10.5), 4, 2, false}, {sec(11), 4, 3, false}, {sec(11.5), 4, 4, false}}},
        {"content start close to the first anchor gives no lead-in",
         secs({5, 8, 11}),
         sec(4.5),
         sec(30),
         sec(0),
         sec(5.5),
         {{sec(5), 1, 1, false}, {sec(5.375), 1, 2, false}}},
        {"repeated and out-of-range anchors count once or not at all",
         secs({40, 14, 10, 10, -3}),
         std::nullopt,
         sec(30),
         sec(13),
         sec(14),
         {{sec(13), 4, 7, false}, {sec(13.5), 4, 8, false}, {sec(14), 5, 1, true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            kvoBuildEightCountMarkers(c.anchors, c.contentStart, c.duration, c.windowStart, c.windowEnd),
            c.expected)
            << c.name;
    }
}

TEST(EightCountGrid, ContentStartStretchesTheLeadInOverTheGap) {
    // Content start 1 s, anchors 5, 8, 11 s: e = 3 s, one lead-in block of 4 s from 1 s.
    const QList<KvoEightCountMarker> markers =
        kvoBuildEightCountMarkers(secs({5, 8, 11}), sec(1), sec(30), sec(0), sec(6));
    QList<KvoEightCountMarker> expected;
    // The 4 s gap is split evenly, so lead-in counts are 4 / 8 = 0.5 s apart rather than the 0.375
    // s of a 3 s block.
    for (int count = 1; count <= 8; ++count) {
        expected.append({sec(1 + 0.5 * (count - 1)), 1, count, true});
    }
    // From the first anchor on the real distance of 3 s applies. The next count would be at 6.125
    // s, beyond the window.
    expected.append({sec(5), 2, 1, false});
    expected.append({sec(5.375), 2, 2, false});
    expected.append({sec(5.75), 2, 3, false});
    EXPECT_EQ(markers, expected);
}

TEST(EightCountGrid, PositionLookUp) {
    struct Case {
        const char* name;
        QList<KvoChronoMicros> anchors;
        std::optional<KvoChronoMicros> contentStart;
        KvoChronoMicros position;
        std::optional<KvoEightCountPosition> expected;
    };
    const QList<KvoChronoMicros> regular = secs({10, 14, 18});
    // Positions round down to the count already begun: one microsecond before 14 s is still 4.8.
    // At 29.9 s, 11.9 s have passed since the last anchor at 18 s: two full blocks lead to block
    // 8, and the remaining 3.9 s hold seven full counts, so count 8. A single anchor has no
    // position here, although the marker list shows it.
    const Case cases[] = {
        {"inside an anchor block", regular, std::nullopt, sec(11), KvoEightCountPosition{4, 3}},
        {"from the last anchor on", regular, std::nullopt, sec(20), KvoEightCountPosition{6, 5}},
        {"in the lead-in", regular, std::nullopt, sec(0.5), KvoEightCountPosition{1, 6}},
        {"exactly on an anchor", regular, std::nullopt, sec(14), KvoEightCountPosition{5, 1}},
        {"last microsecond of a block", regular, std::nullopt, sec(14) - KvoChronoMicros(1),
         KvoEightCountPosition{4, 8}},
        {"far after the last anchor", regular, std::nullopt, sec(29.9), KvoEightCountPosition{8, 8}},
        {"before the content start", secs({5, 8, 11}), sec(1), sec(0.9), std::nullopt},
        {"on the content start", secs({5, 8, 11}), sec(1), sec(1), KvoEightCountPosition{1, 1}},
        {"in the stretched lead-in", secs({5, 8, 11}), sec(1), sec(3), KvoEightCountPosition{1, 5}},
        {"first anchor after a stretched lead-in", secs({5, 8, 11}), sec(1), sec(5),
         KvoEightCountPosition{2, 1}},
        {"between content start and first anchor without lead-in", secs({5, 8, 11}), sec(4.5), sec(4.7),
         std::nullopt},
        {"first anchor without lead-in", secs({5, 8, 11}), sec(4.5), sec(5), KvoEightCountPosition{1, 1}},
        {"a single anchor tells nothing", secs({10}), std::nullopt, sec(11), std::nullopt},
        {"negative position", regular, std::nullopt, sec(-0.1), std::nullopt},
        {"ignored anchors", secs({-1, 18, 10, 14, 14, 31}), std::nullopt, sec(11),
         KvoEightCountPosition{4, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(kvoEightCountAtPosition(c.anchors, c.contentStart, c.position, sec(30))),
                  describe(c.expected))
            << c.name;
    }
    // The same anchors and position give 4.3 with a duration of 30 s, so the zero duration alone
    // decides.
    EXPECT_EQ(kvoEightCountAtPosition(regular, std::nullopt, sec(11), sec(0)), std::nullopt)
        << "a track without duration";
}

TEST(EightCountGrid, LookUpAgreesWithEveryMarker) {
    struct Case {
        QList<KvoChronoMicros> anchors;
        std::optional<KvoChronoMicros> contentStart;
    };
    // The second list has uneven intervals and a gap of 0.4 s, too short for a lead-in block. The
    // last one puts the content start behind all its anchors, so only continued counts remain.
    const Case cases[] = {
        {secs({10, 14, 18}), std::nullopt},
        {secs({0.5, 2.1, 3.7, 5.2}), sec(0.1)},
        // e = 1.8 s; the lead-in count round(6.3 / 1.8) = round(3.5) is 4 blocks of 1.575 s.
        {secs({7.3, 9.1, 10.9}), sec(1.0)},
        {secs({3.0, 4.9, 7.0, 8.6}), sec(12.0)},
    };
    for (const Case& c : cases) {
        const QList<KvoEightCountMarker> markers =
            kvoBuildEightCountMarkers(c.anchors, c.contentStart, sec(40), sec(0), sec(40));
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(markers.isEmpty());
        for (const KvoEightCountMarker& marker : markers) {
            // A marker sits on the first microsecond of its count, where an error of one would
            // show the count before.
            const auto at = kvoEightCountAtPosition(c.anchors, c.contentStart, marker.position, sec(40));
            EXPECT_EQ(describe(at), describe(KvoEightCountPosition{marker.blockNumber, marker.count}))
                << "at " << marker.position.count() << " us";
        }
    }
    const QList<KvoEightCountMarker> stretched =
        kvoBuildEightCountMarkers(secs({7.3, 9.1, 10.9}), sec(1.0), sec(40), sec(0), sec(7.3));
    // Four lead-in blocks give 32 markers, and the anchor on the window end is the 33rd.
    ASSERT_EQ(stretched.size(), 33);
    // Index 8 opens the second block at 1.0 + 1.575 s; unstretched blocks of 1.8 s would put it at
    // 2.8 s.
    EXPECT_EQ(stretched[8], (KvoEightCountMarker{sec(2.575), 2, 1, true}));
    EXPECT_EQ(stretched.last(), (KvoEightCountMarker{sec(7.3), 5, 1, false}));
}
