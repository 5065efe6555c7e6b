/*
 * Feeds request times to KvoBoundedDebounce and compares the waits it returns: the quiet time, cut
 * to what is left of the longest wait since the first request of the burst.
 */
#include "util/kvo_bounded_debounce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Requests at the given milliseconds of one burst, and the wait each one gets.
struct BurstCase {
    const char* name;
    std::vector<std::int64_t> requestsAtMs;
    std::vector<int> waitsMs;
};

} // namespace

TEST(KvoBoundedDebounce, EachRequestWaitsTheQuietTimeUntilTheBurstsLongestWait) {
    const std::vector<BurstCase> cases{
        {"one request", {0}, {140}},
        {"requests close together restart the quiet time", {0, 100, 200}, {140, 140, 140}},
        {"the longest wait cuts the quiet time short", {0, 100, 200, 300, 400}, {140, 140, 140, 140, 100}},
        {"a request at the longest wait runs at once", {0, 250, 500}, {140, 140, 0}},
        {"late requests of a burst run at once", {0, 450, 700}, {140, 50, 0}},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        KvoBoundedDebounce debounce(140, 500);
        EXPECT_FALSE(debounce.inBurst());
        std::vector<int> waits;
        for (const std::int64_t atMs : c.requestsAtMs) {
            // Milliseconds become microseconds after a start at one second. With 140 and 500, a
            // request at 400 gets 500 - 400 = 100, and one at 700 gets 0, not a negative wait.
            waits.push_back(debounce.nextWaitMs(1'000'000 + atMs * 1000));
        }
        EXPECT_EQ(waits, c.waitsMs);
        // A wait of 0 leaves the burst open; the caller closes it with end().
        EXPECT_TRUE(debounce.inBurst());
    }
}

TEST(KvoBoundedDebounce, AnEndedBurstLetsTheNextOneWaitAgain) {
    KvoBoundedDebounce debounce(900, 1000);
    EXPECT_EQ(debounce.nextWaitMs(0), 900);
    // 800 ms into the burst 1000 - 800 = 200 ms remain, less than the quiet time.
    EXPECT_EQ(debounce.nextWaitMs(800'000), 200);
    debounce.end();
    EXPECT_FALSE(debounce.inBurst());
    EXPECT_EQ(debounce.nextWaitMs(5'000'000), 900) << "a new burst";
    EXPECT_EQ(debounce.nextWaitMs(4'000'000), 900) << "a clock that went back begins a new burst";
}
