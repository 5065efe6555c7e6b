// Two host pages on fake clocks, each with its server on 127.0.0.1 and the other as its peer: a
// team-level edit made after the other host's cut edit arrives, an older sender's names still
// arrive, and two reorders made at once end as one order on both hosts, through the events and
// through the sync runs; a peer's volumes for the team on screen play at once.
#include "audio/engine/kvo_audio_player.h"
#include "audio/kvo_host_playback.h"
#include "audio/kvo_playback_rules.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"
#include "cut_studio/kvo_cut_list.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using std::chrono::milliseconds;

// The seeded marker of team "t1" on both hosts: the time of its last change before the test.
constexpr double fieldSeedMarker = 1700000000.0;

KvoJson fieldMarkerCut(const char* syncId, const char* name, double start) {
    return KvoJson{{"name", name},
                   {"start", start},
                   {"end", start + 2},
                   {"syncId", syncId},
                   {"revision", std::string("seed-") + syncId},
                   {"modifiedAt", fieldSeedMarker},
                   {"modifiedBy", "seed"}};
}

// Team "t1" as both hosts hold it from an earlier sync: program p1 with the cuts s1..s4, volumes 80,
// pause-reset off, marker fieldSeedMarker, written before field markers existed.
KvoTeam fieldMarkerTeam() {
    KvoJson team = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Blau"));
    team["teamModified"] = fieldSeedMarker;
    team["seasonEpoch"] = fieldSeedMarker;
    team["volMain"] = 80;
    team["volCz"] = 80;
    team["activeProgramId"] = "p1";
    team["mainPrograms"] = {{{"id", "p1"},
                             {"name", "Kür"},
                             {"track", "teams/Blau/song.mp3"},
                             {"segments",
                              {fieldMarkerCut("s1", "Intro", 0), fieldMarkerCut("s2", "Sprung", 2),
                               fieldMarkerCut("s3", "Pyramide", 4), fieldMarkerCut("s4", "Finale", 6)}}}};
    return KvoTeam::fromJson(team);
}

quint16 fieldMarkerFreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One host: its page with "t1" current and its server running.
struct FieldMarkerSide {
    FieldMarkerSide(const char* serverId, std::int64_t wallMicros) {
        t.clock.setWallMicros(wallMicros);
        t.page->_mounted = true;
        t.page->_pellar->_pellarServerId = QString::fromLatin1(serverId);
        t.page->teamLibrary().setTeams({fieldMarkerTeam()});
        t.page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        t.page->hostPlayback().state()._volMain = 80;
        t.page->hostPlayback().state()._volCz = 80;
        const KvoScopedEnv portVariable("KVO_SERVER_PORT", QString::number(fieldMarkerFreePort()));
        kvoWait(t.page->hostServer()._startServer());
        EXPECT_TRUE(t.page->_serverRuns()) << serverId;
    }
    ~FieldMarkerSide() { kvoWait(t.page->hostServer()._stopServer()); }

    QString address() const {
        return QStringLiteral("http://127.0.0.1:") +
               QString::number(t.page->hostServer()._serverPortNumber());
    }
    KvoPellarSync& pellar() const { return *t.page->_pellar; }
    void knows(const FieldMarkerSide& other) {
        pellar()._pellarPeers.insert(other.address());
        pellar()._pellarPeerAddressByServerId.insertOrAssign(other.pellar()._pellarServerId, other.address());
    }
    KvoTeam team() const { return t.page->teamLibrary().teams().at(0); }
    QStringList order() const {
        QStringList ids;
        for (const KvoSegment& cut : team().segments()) {
            ids << cut.syncId();
        }
        return ids;
    }

    KvoTestPage t;
};

// Two hosts that know each other; B's clock runs 5 s (or as much as given) behind A's: what decides
// is when a value was set, as the host that set it tells, not how the hosts' clocks compare with
// each other.
struct FieldMarkerPair {
    static constexpr std::int64_t aWallMicros = 1'765'000'000'000'000;
    explicit FieldMarkerPair(std::int64_t bBehindMicros = 5'000'000)
        : b{"kvo-host-b", aWallMicros - bBehindMicros} {
        a.knows(b);
        b.knows(a);
    }
    // Both send what they queued (past the send debounce) and wait until every event was
    // acknowledged.
    bool exchange() {
        a.t.clock.advance(1000);
        b.t.clock.advance(1000);
        return kvoPellarDrain(
            [&]() { return a.pellar()._pellarOutbox.empty() && b.pellar()._pellarOutbox.empty(); });
    }

    FieldMarkerSide a{"kvo-host-a", aWallMicros};
    FieldMarkerSide b;
};

// The journal of the receiving host holds no refusal for its marker.
bool fieldMarkerNothingIgnored(const FieldMarkerSide& side) {
    for (const KvoJson& record : kvoPellarJournalRecords(side.pellar()._pellarJournalDir())) {
        if (kvoReadText(kvoField(record, "status")) == QLatin1String("ignored_older_team_marker")) {
            return false;
        }
    }
    return true;
}

} // namespace

// A renames a cut (its team marker moves to now), B takes the cut over and keeps its old team
// marker; then B changes a team-level value. A takes it: the value's own marker is newer than
// anything A knows of that value, whatever A's team marker says (B's clock even lags A's).
TEST(PellarFieldMarkers, TeamLevelEditAfterThePeersCutEditArrives) {
    struct Case {
        const char* name;
        std::function<void(FieldMarkerPair&)> editOnB; // and, for an older B, its delivery
        std::function<bool(const KvoTeam&)> arrivedOnA;
    };
    const Case cases[] = {
        {"volumes",
         [](FieldMarkerPair& pair) {
             pair.b.t.page->hostPlayback()._setMainVolume(33);
             pair.b.t.clock.advance(200); // the volume push
             ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.b.pellar()._pellarOutbox.empty(); }));
         },
         [](const KvoTeam& team) { return team.volMain() == 33 && team.volCz() == 80; }},
        {"pause-reset toggle",
         [](FieldMarkerPair& pair) { kvoWait(pair.b.t.page->hostPlayback()._togglePauseResetMode()); },
         [](const KvoTeam& team) { return team.pauseResetMode(); }},
        {"eight counts",
         [](FieldMarkerPair& pair) {
             pair.b.t.page->_cutCapture->_setCurrentEightCountAnchors(
                 {milliseconds(1000), milliseconds(5000)});
         },
         [](const KvoTeam& team) {
             return team.eightCountAnchors() == KvoAnchorList{milliseconds(1000), milliseconds(5000)};
         }},
        {"names from an older B",
         [](FieldMarkerPair& pair) {
             // An older version of B sends its team marker, still the seeded one, and no field
             // marker.
             const KvoJson event{{"id", "kvo-host-b_1_a"},
                                 {"sourceServerId", "kvo-host-b"},
                                 {"createdAt", "2025-12-06T06:53:20.000"},
                                 {"type", "team.meta"},
                                 {"teamId", "t1"},
                                 {"payload",
                                  {{"name", "Blau-Weiß"},
                                   {"teamModified", fieldSeedMarker},
                                   {"seasonEpoch", fieldSeedMarker}}}};
             const KvoJson answer = kvoWait(pair.a.pellar()._receivePellarEvents(
                 KvoJson{{"sourceServerId", "kvo-host-b"}, {"sourceName", "B"}, {"events", {event}}},
                 QStringLiteral("127.0.0.1")));
             EXPECT_EQ(answer["outcomes"]["kvo-host-b_1_a"], "applied") << answer;
         },
         [](const KvoTeam& team) { return team.name() == QStringLiteral("Blau-Weiß"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FieldMarkerPair pair;
        pair.a.t.page->_cutList->_setCurrentSegmentName(0, QStringLiteral("Intro A"));
        ASSERT_TRUE(pair.exchange());
        ASSERT_EQ(pair.b.team().segments().at(0).name(), QStringLiteral("Intro A"));
        ASSERT_GT(pair.a.team().teamModified().value_or(0), fieldSeedMarker);
        ASSERT_EQ(pair.b.team().teamModified(), fieldSeedMarker) << "a merged cut leaves the marker";

        pair.b.t.clock.advance(1000);
        row.editOnB(pair);
        ASSERT_TRUE(pair.exchange());
        EXPECT_TRUE(row.arrivedOnA(pair.a.team())) << kvoJsonCompact(pair.a.team().toJson()).toStdString();
        EXPECT_TRUE(fieldMarkerNothingIgnored(pair.a));
        EXPECT_EQ(pair.a.team().segments().at(0).name(), QStringLiteral("Intro A"));
    }
}

// A moves cut 4 to the front while B, 50 ms later by the markers, moves cut 1 to the end. The
// crossing events leave both with B's order, and the sync runs in both directions keep it.
TEST(PellarFieldMarkers, ReordersMadeAtOnceEndAsOneOrder) {
    FieldMarkerPair pair;
    pair.b.t.clock.setWallMicros(pair.a.t.clock.nowMicros() + 50'000);
    pair.a.t.page->_cutList->_reorderCurrentSegments(3, 0);
    pair.b.t.page->_cutList->_reorderCurrentSegments(0, 3);
    ASSERT_EQ(pair.a.order(), (QStringList{"s4", "s1", "s2", "s3"}));
    ASSERT_EQ(pair.b.order(), (QStringList{"s2", "s3", "s4", "s1"}));
    ASSERT_TRUE(pair.exchange());
    EXPECT_EQ(pair.a.order(), (QStringList{"s2", "s3", "s4", "s1"}));
    EXPECT_EQ(pair.b.order(), (QStringList{"s2", "s3", "s4", "s1"}));

    for (int round = 0; round < 2; ++round) {
        kvoWait(pair.a.pellar()._runPellarSync(true, pair.b.address()));
        kvoWait(pair.b.pellar()._runPellarSync(true, pair.a.address()));
        ASSERT_TRUE(pair.exchange());
    }
    EXPECT_EQ(pair.a.order(), (QStringList{"s2", "s3", "s4", "s1"}));
    EXPECT_EQ(pair.b.order(), pair.a.order());
}

// The events of a reorder are lost on the way (a host that was away when they were dropped): the
// sync runs alone bring both hosts to the newer order, whichever host runs first.
TEST(PellarFieldMarkers, SyncRunsBringBothToTheNewerOrder) {
    for (const bool aRunsFirst : {true, false}) {
        SCOPED_TRACE(aRunsFirst ? "A runs first" : "B runs first");
        FieldMarkerPair pair;
        pair.b.t.clock.setWallMicros(pair.a.t.clock.nowMicros() + 50'000);
        pair.a.t.page->_cutList->_reorderCurrentSegments(3, 0);
        pair.b.t.page->_cutList->_reorderCurrentSegments(0, 3);
        pair.a.pellar()._pellarOutbox.clear();
        pair.b.pellar()._pellarOutbox.clear();
        FieldMarkerSide& first = aRunsFirst ? pair.a : pair.b;
        FieldMarkerSide& second = aRunsFirst ? pair.b : pair.a;
        kvoWait(first.pellar()._runPellarSync(true, second.address()));
        kvoWait(second.pellar()._runPellarSync(true, first.address()));
        ASSERT_TRUE(pair.exchange());
        EXPECT_EQ(pair.a.order(), (QStringList{"s2", "s3", "s4", "s1"}));
        EXPECT_EQ(pair.b.order(), pair.a.order());
    }
}

// A's volume waits for the slider to rest before it is sent; B's volume, set earlier, arrives in
// that pause. A's value was set later and stays, and both end with it.
TEST(PellarFieldMarkers, AnOlderPeerVolumeArrivingBeforeTheLocalSendLeavesTheLocalEdit) {
    FieldMarkerPair pair;
    pair.b.t.page->hostPlayback()._setMainVolume(33);
    pair.b.t.clock.advance(200); // B's volume push
    ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.b.pellar()._pellarOutbox.empty(); }));

    pair.a.t.page->hostPlayback()._setMainVolume(60); // A's push still waits on A's clock
    pair.b.t.clock.advance(1000);
    ASSERT_TRUE(kvoPellarDrain([&]() { return pair.b.pellar()._pellarOutbox.empty(); }));
    EXPECT_EQ(pair.a.team().volMain(), 60);

    pair.a.t.clock.advance(200); // A's volume push
    ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.a.pellar()._pellarOutbox.empty(); }));
    ASSERT_TRUE(pair.exchange());
    EXPECT_EQ(pair.a.team().volMain(), 60);
    EXPECT_EQ(pair.b.team().volMain(), 60);
}

// B's clock runs five minutes behind. A sets a value, B takes it, and 5 s later B sets it again:
// B's edit is marked after the value it took, so A takes it instead of keeping its own for good.
TEST(PellarFieldMarkers, AnEditOnAHostWhoseClockIsBehindReplacesTheValueItTook) {
    const auto volume = [](FieldMarkerSide& side, int value) {
        side.t.page->hostPlayback()._setMainVolume(value);
        side.t.clock.advance(200); // the volume push
        ASSERT_TRUE(kvoPellarDrain([&]() { return !side.pellar()._pellarOutbox.empty(); }));
    };
    const auto anchors = [](int first) {
        return KvoAnchorList{milliseconds(first), milliseconds(first + 4000)};
    };
    struct Case {
        const char* name;
        std::function<void(FieldMarkerSide&)> editOnA;
        std::function<void(FieldMarkerSide&)> editOnB;
        std::function<bool(const KvoTeam&)> holdsA; // A's value
        std::function<bool(const KvoTeam&)> holdsB; // B's later value
    };
    const Case cases[] = {
        {"main volume", [&](FieldMarkerSide& a) { volume(a, 33); },
         [&](FieldMarkerSide& b) { volume(b, 44); }, [](const KvoTeam& team) { return team.volMain() == 33; },
         [](const KvoTeam& team) { return team.volMain() == 44; }},
        {"cut order", [](FieldMarkerSide& a) { a.t.page->_cutList->_reorderCurrentSegments(3, 0); },
         [](FieldMarkerSide& b) { b.t.page->_cutList->_reorderCurrentSegments(0, 3); },
         [](const KvoTeam& team) { return team.segments().at(0).syncId() == QStringLiteral("s4"); },
         [](const KvoTeam& team) { return team.segments().at(0).syncId() == QStringLiteral("s1"); }},
        {"pause-reset mode",
         [](FieldMarkerSide& a) { kvoWait(a.t.page->hostPlayback()._togglePauseResetMode()); },
         [](FieldMarkerSide& b) { kvoWait(b.t.page->hostPlayback()._togglePauseResetMode()); },
         [](const KvoTeam& team) { return team.pauseResetMode(); },
         [](const KvoTeam& team) { return !team.pauseResetMode(); }},
        {"eight counts",
         [&](FieldMarkerSide& a) { a.t.page->_cutCapture->_setCurrentEightCountAnchors(anchors(1000)); },
         [&](FieldMarkerSide& b) { b.t.page->_cutCapture->_setCurrentEightCountAnchors(anchors(2000)); },
         [&](const KvoTeam& team) { return team.eightCountAnchors() == anchors(1000); },
         [&](const KvoTeam& team) { return team.eightCountAnchors() == anchors(2000); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FieldMarkerPair pair(300'000'000);
        row.editOnA(pair.a);
        ASSERT_TRUE(pair.exchange());
        ASSERT_TRUE(row.holdsA(pair.b.team())) << "B takes A's value";

        pair.b.t.clock.advance(5000);
        row.editOnB(pair.b);
        ASSERT_TRUE(pair.exchange());
        EXPECT_TRUE(row.holdsB(pair.b.team()));
        EXPECT_TRUE(row.holdsB(pair.a.team())) << kvoJsonCompact(pair.a.team().toJson()).toStdString();
        EXPECT_TRUE(fieldMarkerNothingIgnored(pair.a));
    }
}

// A's count-track volume waits in A's outbox (B is away) while B, later, sets its main volume and
// sends both volumes. Each volume has its own marker: both hosts end with A's count-track volume and
// B's main volume.
TEST(PellarFieldMarkers, EachVolumeKeepsItsOwnEdit) {
    FieldMarkerPair pair;
    pair.a.t.page->hostPlayback()._setCzVolume(51);
    pair.a.t.clock.advance(200); // A's volume push; its send waits for the debounce
    ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.a.pellar()._pellarOutbox.empty(); }));

    pair.b.t.clock.setWallMicros(pair.a.t.clock.nowMicros() + 1'000'000);
    pair.b.t.page->hostPlayback()._setMainVolume(33);
    pair.b.t.clock.advance(200); // B's volume push
    ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.b.pellar()._pellarOutbox.empty(); }));
    ASSERT_TRUE(pair.exchange());

    for (const FieldMarkerSide* side : {&pair.a, &pair.b}) {
        SCOPED_TRACE(side->pellar()._pellarServerId.toStdString());
        EXPECT_EQ(side->team().volMain(), 33);
        EXPECT_EQ(side->team().volCz(), 51);
    }
}

// B moves both volume sliders of the team that both show. A takes the values and plays at them at
// once, as after its own slider edit, not only after the team is selected again; a team that is not
// on screen keeps the players as they are.
TEST(PellarFieldMarkers, APeersVolumesForTheTeamOnScreenPlayAtOnce) {
    struct Case {
        const char* name;
        bool onScreen; // A shows the team the volumes are for
    };
    for (const Case& row : {Case{"team on screen", true}, Case{"another team on screen", false}}) {
        SCOPED_TRACE(row.name);
        FieldMarkerPair pair;
        KvoHostPlayback& a = pair.a.t.page->hostPlayback();
        if (!row.onScreen) {
            KvoTeamList teams = pair.a.t.page->teamLibrary().teams();
            teams.append(KvoTeam::fromJson(kvoTeamMap(QStringLiteral("t2"), QStringLiteral("Rot"))));
            pair.a.t.page->teamLibrary().setTeams(teams);
            pair.a.t.page->teamLibrary().setCurrentId(QStringLiteral("t2"));
        }
        const double mainBefore = a.mainPlayer()->volume();
        const double czBefore = a.cadenzoPlayer()->volume();

        pair.b.t.page->hostPlayback()._setMainVolume(33);
        pair.b.t.page->hostPlayback()._setCzVolume(51);
        pair.b.t.clock.advance(200); // B's volume push
        ASSERT_TRUE(kvoPellarDrain([&]() { return !pair.b.pellar()._pellarOutbox.empty(); }));
        ASSERT_TRUE(pair.exchange());

        EXPECT_EQ(pair.a.team().volMain(), 33);
        EXPECT_EQ(pair.a.team().volCz(), 51);
        if (row.onScreen) {
            EXPECT_EQ(a.state()._volMain, 33);
            EXPECT_EQ(a.state()._volCz, 51);
            EXPECT_DOUBLE_EQ(a.mainPlayer()->volume(), kvoMainOutputVolume(false, 33));
            EXPECT_DOUBLE_EQ(a.extraTrackPlayer()->volume(), kvoMainOutputVolume(false, 33));
            EXPECT_DOUBLE_EQ(a.cadenzoPlayer()->volume(), 0.51);
        } else {
            EXPECT_EQ(a.state()._volMain, 80);
            EXPECT_EQ(a.state()._volCz, 80);
            EXPECT_DOUBLE_EQ(a.mainPlayer()->volume(), mainBefore);
            EXPECT_DOUBLE_EQ(a.cadenzoPlayer()->volume(), czBefore);
        }
        pair.a.t.clock.advance(200); // a volume push of A's own would run now
        EXPECT_TRUE(pair.a.pellar()._pellarOutbox.empty()) << "A sends no volume of its own back";
    }
}

// A host that keeps one marker for both volumes (a stored file from before, or an older peer's
// event) is still read: its shared marker stands for each volume that has none of its own.
TEST(PellarFieldMarkers, OneMarkerForBothVolumesIsStillRead) {
    FieldMarkerPair pair;
    const double shared = fieldSeedMarker + 100;
    KvoJson stored = pair.a.team().toJson();
    stored["fieldMarkers"] = {{"volumes", {{"at", shared}, {"by", "kvo-host-a"}}}};
    pair.a.t.page->teamLibrary().setTeams({KvoTeam::fromJson(stored)});

    const auto olderPeerVolumes = [&](const char* id, double at, int main, int cz) {
        const KvoJson event{{"id", id},
                            {"sourceServerId", "kvo-host-b"},
                            {"type", "team.volumes"},
                            {"teamId", "t1"},
                            {"payload",
                             {{"volMain", main},
                              {"volCz", cz},
                              {"teamModified", fieldSeedMarker},
                              {"seasonEpoch", fieldSeedMarker},
                              {"fieldModified", at},
                              {"fieldModifiedBy", "kvo-host-b"}}}};
        return kvoWait(pair.a.pellar()._receivePellarEvents(
            KvoJson{{"sourceServerId", "kvo-host-b"}, {"sourceName", "B"}, {"events", {event}}},
            QStringLiteral("127.0.0.1")))["outcomes"][id];
    };
    EXPECT_EQ(olderPeerVolumes("old-1", shared - 1, 10, 11), "ignored") << "older than the stored marker";
    EXPECT_EQ(pair.a.team().volMain(), 80);
    EXPECT_EQ(olderPeerVolumes("old-2", shared + 1, 20, 21), "applied");
    EXPECT_EQ(pair.a.team().volMain(), 20);
    EXPECT_EQ(pair.a.team().volCz(), 21);
    const KvoTeamFieldMarkers& markers = pair.a.team().fieldMarkers();
    const KvoFieldMarker taken{shared + 1, QStringLiteral("kvo-host-b")};
    EXPECT_EQ(markers.marker(kvoFieldKeyVolMain()), taken);
    EXPECT_EQ(markers.marker(kvoFieldKeyVolCz()), taken);
    EXPECT_EQ(markers.marker(kvoFieldKeyVolumes()), taken) << "kept for a file read by an older version";
}
