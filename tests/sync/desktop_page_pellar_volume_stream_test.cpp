// A slider on one host that never rests: its partner takes the volume while it moves, not only
// once it rests.
#include "audio/kvo_host_playback.h"
#include "kvo_pellar_page_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

KvoTeam streamTeam() {
    KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Blau"));
    team["volMain"] = 0;
    return KvoTeam::fromJson(team);
}

} // namespace

// A's main volume changes every 100 ms for 10 s. B takes a new value about every second: at most
// the volume push's longest wait (400 ms) and the send's (1 s) after the last one it took, and
// after the slider began to move.
TEST(PellarVolumeStream, APartnerTakesAVolumeThatNeverRestsAboutEverySecond) {
    KvoPellarPagePair pair({streamTeam()});
    const auto settled = [&]() {
        return !pair.a.pellar()._pellarSending && !pair.b.pellar()._pellarSending &&
               pair.a.t.page->teamLibrary().saveRequests().idle() &&
               pair.a.t.page->teamLibrary().saveChain().idle() &&
               pair.b.t.page->teamLibrary().saveRequests().idle() &&
               pair.b.t.page->teamLibrary().saveChain().idle();
    };
    const std::int64_t start = pair.a.t.clock.monotonicMillis();
    std::vector<std::int64_t> takenAt;
    int seen = pair.b.team().volMain();
    for (int step = 1; step <= 100; ++step) {
        pair.a.t.page->hostPlayback()._setMainVolume(step);
        for (int ms = 0; ms < 100; ms += 10) {
            pair.advance(10);
            // A send pass that began goes to its end (B's answer, both saves) before time moves on.
            ASSERT_TRUE(kvoPellarDrain(settled)) << "at step " << step;
            if (pair.b.team().volMain() != seen) {
                seen = pair.b.team().volMain();
                takenAt.push_back(pair.a.t.clock.monotonicMillis() - start);
            }
        }
    }
    ASSERT_GE(takenAt.size(), 2u) << "B took no volume while the slider moved";
    EXPECT_LE(takenAt.front(), 1400);
    for (std::size_t i = 1; i < takenAt.size(); ++i) {
        EXPECT_LE(takenAt[i] - takenAt[i - 1], 1400) << "value " << i << " at " << takenAt[i] << " ms";
    }
    ASSERT_TRUE(pair.exchange());
    EXPECT_EQ(pair.b.team().volMain(), 100) << "the last value arrives once the slider rests";
}
