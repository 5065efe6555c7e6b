// A host that took markers of the year 3000 (a package from a device whose clock was wrong, read
// by an older version) and its partner: the next edits on either host reach the other, and what
// waited for the partner before goes out as well.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_pellar_page_pair.h"

#include "model/kvo_marker_lead.h"
#include "model/kvo_team_modified_marker.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

constexpr double leadSeedMarker = 1'700'000'000.0;
constexpr double leadYear3000 = 32'503'680'000.0;

KvoJson leadCut(const char* syncId, const char* name, double start, double modifiedAt) {
    return KvoJson{{"name", name},
                   {"start", start},
                   {"end", start + 2},
                   {"syncId", syncId},
                   {"revision", std::string("seed-") + syncId},
                   {"modifiedAt", modifiedAt}};
}

// "t1" with program p1 and the cuts s1, s2; from the year 3000 when far is set.
KvoTeam leadTeam(bool far) {
    const double marker = far ? leadYear3000 : leadSeedMarker;
    KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Blau"));
    team["teamModified"] = marker;
    team["seasonEpoch"] = leadSeedMarker;
    team["volMain"] = 80;
    team["volCz"] = 80;
    if (far) {
        team["fieldMarkers"] = {{"volMain", {{"at", leadYear3000}, {"by", "kvo-far"}}},
                                {"volCz", {{"at", leadYear3000}, {"by", "kvo-far"}}}};
    }
    team["activeProgramId"] = "p1";
    team["mainPrograms"] = {
        {{"id", "p1"},
         {"name", "Kür"},
         {"track", "teams/Blau/song.mp3"},
         {"segments", {leadCut("s1", "Intro", 0, marker), leadCut("s2", "Sprung", 2, leadSeedMarker)}}}};
    return KvoTeam::fromJson(team);
}

bool leadWithinADay(std::optional<double> marker, const KvoClock& clock) {
    return marker && !kvoMarkerBeyondLead(*marker, kvoNowMarker(clock));
}

} // namespace

TEST(PellarMarkerLead, APairHoldingMarkersFarAheadHealsWithItsNextEdits) {
    KvoPellarPagePair pair({leadTeam(false)});
    pair.a.t.page->teamLibrary().setTeams({leadTeam(true)});
    pair.a.t.page->teamLibrary().setCurrentId(QStringLiteral("t1"));

    // A renamed the team while it held those markers; B refused the event and it waited since.
    KvoJson meta = KvoJson::object();
    meta["name"] = "Blau-Weiß";
    pair.a.pellar()._queuePellarEvent(QStringLiteral("team.meta"), meta, QStringLiteral("t1"));
    ASSERT_EQ(pair.a.pellar()._pellarOutbox[0]["payload"]["teamModified"], leadYear3000);

    // A's next edits: a volume and the cut of the year 3000.
    pair.a.t.page->hostPlayback()._setMainVolume(33);
    pair.a.t.clock.advance(200); // the volume push
    ASSERT_TRUE(kvoPellarDrain([&]() { return pair.a.pellar()._pellarOutbox.size() == 2; }));
    pair.a.t.page->_cutList->_setCurrentSegmentName(0, QStringLiteral("Intro A"));
    EXPECT_TRUE(leadWithinADay(pair.a.team().teamModified(), pair.a.t.clock));
    EXPECT_TRUE(leadWithinADay(pair.a.team().segments().at(0).modifiedAt(), pair.a.t.clock));
    EXPECT_TRUE(
        leadWithinADay(pair.a.team().fieldMarkers().marker(kvoFieldKeyVolMain())->at, pair.a.t.clock));
    ASSERT_TRUE(pair.exchange()) << "B takes every event of A";
    EXPECT_EQ(pair.b.team().name(), QStringLiteral("Blau-Weiß"));
    EXPECT_EQ(pair.b.team().volMain(), 33);
    EXPECT_EQ(pair.b.team().segments().at(0).name(), QStringLiteral("Intro A"));

    // B's edits a little later reach A too, which no longer holds B's older than its own.
    pair.advance(5000);
    pair.b.t.page->hostPlayback()._setMainVolume(44);
    pair.b.t.clock.advance(200);
    ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.b.pellar()._pellarOutbox.empty(); }));
    pair.b.t.page->_cutList->_setCurrentSegmentName(1, QStringLiteral("Sprung B"));
    ASSERT_TRUE(pair.exchange());
    EXPECT_EQ(pair.a.team().volMain(), 44);
    EXPECT_EQ(pair.a.team().segments().at(1).name(), QStringLiteral("Sprung B"));

    // The sync runs in both directions leave the cuts as they are.
    kvoWait(pair.a.pellar()._runPellarSync(true, pair.b.address()));
    kvoWait(pair.b.pellar()._runPellarSync(true, pair.a.address()));
    ASSERT_TRUE(pair.exchange());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pair.a.team().segments().at(i).revision(), pair.b.team().segments().at(i).revision()) << i;
    }
}
