// Two hosts, one of which plays for minutes while the other edits a cut and syncs every 5 s: one
// edit is one event, the playing host keeps it once, and takes it when the music stops.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_pellar_page_pair.h"

#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double playingSeedMarker = 1'700'000'000.0;

KvoJson playingCut(const char* syncId, const char* name, double start) {
    return KvoJson{{"name", name},
                   {"start", start},
                   {"end", start + 2},
                   {"syncId", syncId},
                   {"revision", std::string("seed-") + syncId},
                   {"modifiedAt", playingSeedMarker}};
}

// "t1" as both hosts hold it from an earlier sync: program p1 with the cuts s1..s3.
KvoTeamList playingTeams() {
    KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Blau"));
    team["teamModified"] = playingSeedMarker;
    team["seasonEpoch"] = playingSeedMarker;
    team["activeProgramId"] = "p1";
    team["mainPrograms"] = {
        {{"id", "p1"},
         {"name", "Kür"},
         {"track", "teams/Blau/song.mp3"},
         {"segments",
          {playingCut("s1", "Intro", 0), playingCut("s2", "Sprung", 2), playingCut("s3", "Finale", 4)}}}};
    return {KvoTeam::fromJson(team)};
}

} // namespace

TEST(PellarPlayingPeer, OneEditIsOneEventWhileThePeerPlaysForMinutes) {
    KvoPellarPagePair pair(playingTeams());
    // A's extra track is paused: A counts as playing and defers what it receives.
    pair.a.t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x1");
    const qsizetype seenBefore = pair.a.pellar()._pellarSeenEventIds.size();

    pair.b.t.page->_cutList->_setCurrentSegmentName(0, QStringLiteral("Intro B"));
    ASSERT_TRUE(pair.exchange());
    ASSERT_EQ(pair.a.pellar()._pellarDeferredEvents.size(), 1u);

    // Five minutes of B's heartbeat: a sync run with A every 5 s, each followed by its sends.
    constexpr int runs = 60;
    std::size_t largestOutbox = 0;
    for (int run = 0; run < runs; ++run) {
        pair.advance(4000); // and a second in the exchange
        kvoWait(pair.b.pellar()._runPellarSync(false, pair.a.address()));
        largestOutbox = std::max(largestOutbox, pair.b.pellar()._pellarOutbox.size());
        ASSERT_TRUE(pair.exchange()) << "run " << run;
    }
    const qsizetype received = pair.a.pellar()._pellarSeenEventIds.size() - seenBefore;
    EXPECT_EQ(received, 1) << "events B sent for its one edit in " << runs << " runs";
    EXPECT_EQ(pair.a.pellar()._pellarDeferredEvents.size(), 1u) << "A's deferred list";
    EXPECT_EQ(largestOutbox, 0u) << "B's outbox after a run";
    EXPECT_EQ(pair.a.team().segments().at(0).name(), QStringLiteral("Intro"))
        << "nothing taken while A plays";

    // The music stops: A takes the edit, and the next run of B finds nothing to send.
    pair.a.t.page->hostPlayback().state()._activeExtraTrackId.reset();
    kvoWait(pair.a.t.page->hostServer()._pushPlaybackState());
    ASSERT_TRUE(kvoPellarDrain([&]() { return pair.a.pellar()._pellarDeferredEvents.empty(); }));
    EXPECT_EQ(pair.a.team().segments().at(0).name(), QStringLiteral("Intro B"));
    EXPECT_EQ(pair.a.team().segments().at(0).revision(), pair.b.team().segments().at(0).revision());
    pair.advance(5000);
    kvoWait(pair.b.pellar()._runPellarSync(false, pair.a.address()));
    EXPECT_TRUE(pair.b.pellar()._pellarOutbox.empty());
    EXPECT_EQ(pair.a.pellar()._pellarSeenEventIds.size() - seenBefore, 1);
}
