/*
 * Pins down two decisions about reading the server's state: how long to wait before the next poll,
 * and whether a state document that was read may be applied. Both functions are called with plain
 * values from tables, so no server, event loop or real clock takes part. Times are microseconds,
 * while ages in the table are milliseconds.
 */
#include "server/kvo_self_poll.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t now = 1'760'000'000'000'000;
constexpr std::int64_t ms = 1000;

} // namespace

TEST(ServerPollPace, FollowsInteractionPlaybackAndActivity) {
    struct Case {
        std::int64_t interactionAgoMs;
        std::int64_t playbackAgoMs;
        bool plays;
        int expected;
    };
    // The rows sit on both sides of the limits. Playback 119'999 ms ago still gives 200 and
    // 120'000 gives 500; an interaction 5000 ms ago gives 200 while something plays and 500 when
    // nothing does.
    const Case cases[] = {
        {1900, 999'000, false, 50},  {2000, 2000, false, 100},       {2000, 1999, false, 50},
        {4999, 999'000, true, 100},  {5000, 999'000, true, 200},     {121'000, 121'000, false, 500},
        {999'000, 1000, false, 50},  {999'000, 119'999, false, 200}, {999'000, 120'000, false, 500},
        {5000, 999'000, false, 500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoNextServerPollDelayMs({.nowMicros = now,
                                            .lastHostInteractionMicros = now - c.interactionAgoMs * ms,
                                            .lastPlaybackActivityMicros = now - c.playbackAgoMs * ms,
                                            .somethingPlays = c.plays}),
                  c.expected)
            << c.interactionAgoMs << " " << c.playbackAgoMs << " " << c.plays;
    }
    // The epoch ("never") counts as long ago.
    EXPECT_EQ(kvoNextServerPollDelayMs({.nowMicros = now}), 500);
}

TEST(ServerPollStaleness, OnlyAnExplicitReadOfACurrentDocumentApplies) {
    struct Case {
        std::optional<double> docServer, docTeams, hostServer, hostTeams;
        bool polling;
        bool expected;
    };
    // Rows one and three differ only in polling: with equal markers a poll changes nothing, an
    // explicit read applies.
    const Case cases[] = {
        {10.0, 8.0, 10.0, 8.0, true, false}, // equal markers: nothing to apply
        {9.0, 8.0, 10.0, 8.0, true, false},  // built before a host change
        {10.0, 8.0, 10.0, 8.0, false, true},
        {9.0, 8.0, 10.0, 8.0, false, false},  // older state document
        {10.0, 7.0, 10.0, 8.0, false, false}, // older teams
        {11.0, 9.0, 10.0, 8.0, false, true},
        {std::nullopt, 8.0, 10.0, 8.0, false, false},
        {10.0, 8.0, std::nullopt, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoServerStateMayApply(c.docServer, c.docTeams, c.hostServer, c.hostTeams, c.polling),
                  c.expected)
            << c.docServer.value_or(-1) << " " << c.docTeams.value_or(-1) << " polling " << c.polling;
    }
}
