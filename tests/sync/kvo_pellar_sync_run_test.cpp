// The sync run with one peer, the heartbeat and the status vocabulary, on a fake page with fake
// peers on 127.0.0.x.
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "server/kvo_display_name.h"
#include "sync/kvo_pellar_status.h"
#include "sync/kvo_pellar_sync_run_rules.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

// A peer answering its state document; counts the requests.
class SyncRunPeer final : public KvoHttpHandler {
public:
    // Port 0 leaves the choice of a free port to the system, so the base address can be built only
    // after the start has succeeded.
    SyncRunPeer(KvoClock& clock, const char* address) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
    }
    QString base;
    int requests = 0;
    // Tests change this between runs; the handler reads it anew at each request, so the next run
    // sees the changed state.
    KvoJson document = KvoJson::object();
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The request is ignored: whatever its method or path, it is counted and answered with the
    // state document. A heartbeat check and a run's fetch therefore raise the same counter.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        ++requests;
        co_return KvoHttpServerResponse::json(document);
    }

private:
    // Declared last, so it is built after the fields the handler uses and destroyed before them.
    KvoHttpServer m_server;
};

// A cut with fixed times whose name is its sync id. Without ancestors the key is left out
// altogether rather than written as an empty list.
KvoJson syncRunCut(const char* syncId, const char* revision, QStringList ancestors = {}) {
    KvoJson cut = KvoJson::object(
        {{"name", syncId}, {"start", 1.0}, {"end", 2.0}, {"syncId", syncId}, {"revision", revision}});
    if (!ancestors.isEmpty()) {
        cut["ancestorRevisions"] = KvoJson::array();
        for (const QString& ancestor : ancestors) {
            cut["ancestorRevisions"].push_back(kvoToUtf8(ancestor));
        }
    }
    return cut;
}

// A team with the single program "p1", which is also the active one, holding the given cuts. The
// id doubles as the name.
KvoJson syncRunTeam(const char* id, double epoch, KvoJson cuts) {
    return KvoJson::object(
        {{"id", id},
         {"name", id},
         {"seasonEpoch", epoch},
         {"seasonLabel", "Saison"},
         {"activeProgramId", "p1"},
         {"mainPrograms", {{{"id", "p1"}, {"name", "Kür"}, {"track", "a.mp3"}, {"segments", cuts}}}}});
}

QStringList syncRunQueued(const KvoPellarFixture& f, const char* type) {
    QStringList cuts;
    for (const KvoJson& event : f.sync._pellarOutbox) {
        if (event["type"] == type) {
            const KvoJson& payload = event["payload"];
            cuts << (payload.contains("cut") ? kvoReadText(payload["cut"]["syncId"])
                                             : kvoReadText(event["teamId"]) + QLatin1Char('@') +
                                                   kvoReadText(payload["seasonEpoch"]));
        }
    }
    return cuts;
}

struct SyncRunSetup {
    SyncRunSetup() {
        // Local: s1 (only here), s2 (newer than the peer's r2a), s3 (same revision).
        f.host.teams = {
            KvoTeam::fromJson(syncRunTeam(
                "t1", 5.0,
                {syncRunCut("s1", "r1"), syncRunCut("s2", "r2", {"r2a"}), syncRunCut("s3", "r3")})),
            KvoTeam::fromJson(syncRunTeam("tl", 5.0, {syncRunCut("l1", "x")}))};
        // The peer has s9, which is missing here, and r2a of s2, which the local r2 names as its
        // ancestor. Its season 5.0005 is close enough to the local 5.0 to count as the same one.
        // "tp" exists only there, and 42 is an entry that is no team and must be skipped.
        peer.document = KvoJson::object(
            {{"pellarServerId", "kvo-b"},
             {"hostName", "Halle B"},
             {"teams",
              {syncRunTeam("t1", 5.0005,
                           {syncRunCut("s9", "r9"), syncRunCut("s2", "r2a"), syncRunCut("s3", "r3")}),
               syncRunTeam("tp", 5.0, {syncRunCut("p1", "y")}), 42}}});
    }
    // The fixture comes before the peer because the peer's server is built with the fixture's
    // clock and must be gone before that clock is.
    KvoPellarFixture f;
    SyncRunPeer peer{f.clock, "127.0.0.2"};
};

TEST(PellarSyncRun, MergesThePeersCutsAndQueuesWhatItLacks) {
    SyncRunSetup s;
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));

    EXPECT_EQ(s.f.sync._pellarPeerAddressByServerId.find("kvo-b")
                  ? *s.f.sync._pellarPeerAddressByServerId.find("kvo-b")
                  : QString(),
              s.peer.base);
    EXPECT_TRUE(s.f.sync._pellarPeers.contains(s.peer.base));
    QStringList ids;
    for (const KvoSegment& cut : s.f.host.teams[0].segments()) {
        ids << cut.syncId();
    }
    // s9 stands at index 0 in the peer's list and lands at index 0 here. s2 stays as it is, since
    // the peer's r2a is its ancestor.
    EXPECT_EQ(ids, QStringList({"s9", "s1", "s2", "s3"})) << "the peer's cut comes in at its index";
    EXPECT_EQ(s.f.host.teams.size(), 2) << "runs neither create nor delete teams";
    // s1 is missing at the peer and s2 is older there, so both are queued; s3 has the same
    // revision on both sides. l1 is not queued either: the peer does not have its team "tl".
    EXPECT_EQ(syncRunQueued(s.f, "team.cut.upsert"), QStringList({"s1", "s2"}));
    EXPECT_EQ(s.f.host.backupSaves, 1);
    EXPECT_EQ(s.f.sync._pellarStatus, "Synchron");
    EXPECT_EQ(s.f.sync._pellarLastSyncAt, s.f.clock.nowMillis());
    EXPECT_FALSE(s.f.sync._pellarSyncRunning);

    // The peer's document has not changed, so the second run finds the same differences and has to
    // notice that s1 and s2 are already in the outbox.
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    EXPECT_EQ(syncRunQueued(s.f, "team.cut.upsert"), QStringList({"s1", "s2"}))
        << "waiting upserts are not queued twice";
}

TEST(PellarSyncRun, SeasonsDecideWhichTeamsMerge) {
    {
        SCOPED_TRACE("newer peer season while playing: one deferred reset, no merge");
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = "15"; // numeric text reads as a number
        s.f.host.busy = true;
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        // The second run meets the same newer season. The reset's id is made of peer, team and
        // season, so it is the same id again and the list must stay at one entry.
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        ASSERT_EQ(s.f.sync._pellarDeferredEvents.size(), 1u);
        const KvoJson& reset = s.f.sync._pellarDeferredEvents[0];
        EXPECT_EQ(reset["id"], "season_kvo-b_t1_15.000");
        EXPECT_EQ(reset["_sourceName"], "Halle B");
        // The season arrived as the text "15" but is stored as the number 15.0, so whoever applies
        // the deferred reset later need not parse it again.
        EXPECT_EQ(reset["payload"], KvoJson::object({{"seasonEpoch", 15.0}, {"seasonLabel", "Saison"}}));
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 3) << "not merged";
        EXPECT_TRUE(s.f.host.archives.isEmpty());
    }
    {
        SCOPED_TRACE("newer peer season while idle: archived, then merged");
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = 15.0;
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        // The fake host writes team, label and source with bars between them. It also takes over
        // season 15.0, so both sides then agree and the merge may go on.
        EXPECT_EQ(s.f.host.archives, QStringList({"t1|Saison|Halle B"}));
        // The three local cuts and the peer's s9.
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 4);
    }
    {
        SCOPED_TRACE("a peer season more than a day ahead of this clock: not taken, no merge");
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = 1e300;
        s.peer.document["teams"][0]["seasonLabel"] = "Weg";
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_TRUE(s.f.host.archives.isEmpty());
        EXPECT_TRUE(s.f.sync._pellarDeferredEvents.empty());
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 3);
    }
    {
        SCOPED_TRACE("newer peer season whose archive failed: no merge");
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = 15.0;
        // The fake still records the call but leaves the team at season 5.0. The host's call
        // returns no result, so the unchanged season is the sign that the reset did not happen,
        // and cuts of two different seasons must not be mixed.
        s.f.host.archiveFails = true;
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 3);
    }
    {
        SCOPED_TRACE("newer local season: announced once");
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = "alt"; // unreadable: 0
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        // The peer still shows the old season in the second run, yet the reset waiting in the
        // outbox must not be doubled.
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_EQ(syncRunQueued(s.f, "team.season.reset"), QStringList({"t1@5.0"}));
        // While the seasons differ, no cuts are offered: s1 and s2 would be queued if the seasons
        // matched.
        EXPECT_TRUE(syncRunQueued(s.f, "team.cut.upsert").isEmpty());
    }
    {
        SCOPED_TRACE("a mobile peer without a selection compares nothing");
        SyncRunSetup s;
        s.peer.document["hostPlatform"] = "Android";
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 3);
        EXPECT_TRUE(s.f.sync._pellarOutbox.empty());
        // With "t1" selected the same peer is compared as usual, and s9 comes in as the fourth
        // cut.
        s.peer.document["pellarSelectedTeamIds"] = {"t1"};
        kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
        EXPECT_EQ(s.f.host.teams[0].segments().size(), 4);
    }
}

// The peer's cuts and its order marker carry the times of its clock: one far ahead is not taken
// (its event would be refused too), one within the lead limit is.
TEST(PellarSyncRun, CutsAndOrdersOfAClockFarAheadAreNotTaken) {
    SyncRunSetup s;
    const double now = s.f.sync._nowMarker();
    // Markers count in seconds, so this is two days ahead, beyond the one-day limit, while the
    // 3600 used for s8 is one hour and within it.
    const double farAhead = now + 2 * 24 * 60 * 60;
    KvoJson dated = syncRunCut("s8", "r8");
    dated["modifiedAt"] = now + 3600;
    KvoJson future = syncRunCut("s9", "r9");
    future["modifiedAt"] = farAhead;
    // By its ancestors this revision would replace the local r2, so its time alone has to keep it
    // out.
    KvoJson newer = syncRunCut("s2", "r2b", {"r2a", "r2"}); // descends from the local s2
    newer["name"] = "Zukunft";
    newer["modifiedAt"] = farAhead;
    KvoJson peerTeam = syncRunTeam("t1", 5.0, {syncRunCut("s3", "r3"), future, newer, dated});
    // If this order marker were taken, s3 would move to the front, as it is first in the peer's
    // list.
    peerTeam["fieldMarkers"] = {{"cutOrder:p1", {{"at", farAhead}, {"by", "kvo-b"}}}};
    s.peer.document["teams"] = {peerTeam};

    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    QStringList ids;
    for (const KvoSegment& cut : s.f.host.teams[0].segments()) {
        // The revision is part of the text because s2 would keep its sync id even if r2b had
        // replaced r2.
        ids << cut.syncId() + QLatin1Char('/') + cut.revision();
    }
    EXPECT_EQ(ids, QStringList({"s1/r1", "s2/r2", "s3/r3", "s8/r8"}))
        << "the cut within a day comes in; the two far ahead and their order do not";
    EXPECT_EQ(s.f.sync._pellarStatus, "Synchron");
}

// A peer that plays keeps what it receives in its deferred list, and its state shows it: a run
// finds the peer's teams without the local cuts or season, but sends nothing again that waits
// there. What waits in another revision, program or season goes out as before.
TEST(PellarSyncRun, WhatThePeerKeepsDeferredIsNotSentAgain) {
    // Builds an event as the peer's state document lists it while it waits there. The run has to
    // recognise its own cut in it by team, program, sync id and revision.
    const auto upsert = [](const char* teamId, const char* programId, KvoJson cut) {
        return KvoJson{{"id", std::string("d-") + teamId + "-" + kvoToUtf8(kvoReadText(cut["revision"]))},
                       {"sourceServerId", "kvo-self"},
                       {"type", "team.cut.upsert"},
                       {"teamId", teamId},
                       {"payload", {{"cut", cut}, {"index", 0}, {"programId", programId}}}};
    };
    const auto reset = [](const char* teamId, double epoch) {
        return KvoJson{{"id", std::string("r-") + teamId},
                       {"type", "team.season.reset"},
                       {"teamId", teamId},
                       {"payload", {{"seasonEpoch", epoch}, {"seasonLabel", "Saison"}}}};
    };
    struct Case {
        const char* name;
        KvoJson deferred;
        // With 4.0 the local season 5.0 is the newer one, so the run has a season reset to
        // announce instead of cuts to compare.
        double peerEpoch; // of "t1"; 5.0 is the local one
        QStringList upserts;
        QStringList resets;
    };
    // The third case misses by one property each time: s2 waits as r2a instead of r2, s1 waits in
    // program "p2", and s1 waits in team "tl". None of them covers the local cuts, so both go out.
    // Likewise a waiting reset to 4.5 does not cover season 5.0, and a text in place of the list
    // counts as nothing waiting.
    const Case cases[] = {
        {"nothing deferred", KvoJson::array(), 5.0, {"s1", "s2"}, {}},
        {"both cuts deferred",
         {upsert("t1", "p1", syncRunCut("s1", "r1")), upsert("t1", "p1", syncRunCut("s2", "r2", {"r2a"}))},
         5.0,
         {},
         {}},
        {"an older revision, another program, another team",
         {upsert("t1", "p1", syncRunCut("s2", "r2a")), upsert("t1", "p2", syncRunCut("s1", "r1")),
          upsert("tl", "p1", syncRunCut("s1", "r1"))},
         5.0,
         {"s1", "s2"},
         {}},
        {"the season reset deferred", {reset("t1", 5.0)}, 4.0, {}, {}},
        {"an older season reset deferred", {reset("t1", 4.5)}, 4.0, {}, {"t1@5.0"}},
        {"a deferred list that is no list", KvoJson("viele"), 4.0, {}, {"t1@5.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRunSetup s;
        s.peer.document["teams"][0]["seasonEpoch"] = c.peerEpoch;
        s.peer.document["pellarDeferredEvents"] = c.deferred;
        // The first run shows what the case's own deferred list holds back. The two after it must
        // queue nothing, since by then the list also contains what the first run sent.
        for (int run = 0; run < 3; ++run) {
            kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
            // What a run queued was acknowledged as deferred by the peer and left the outbox.
            EXPECT_EQ(syncRunQueued(s.f, "team.cut.upsert"), run == 0 ? c.upserts : QStringList());
            EXPECT_EQ(syncRunQueued(s.f, "team.season.reset"), run == 0 ? c.resets : QStringList());
            // With the outbox emptied, events still waiting in it cannot be what stops a second
            // sending; the peer's deferred list has to do it.
            s.f.sync._pellarOutbox.clear();
            if (run == 0) {
                // From now on the peer's deferred list holds what was sent.
                if (!s.peer.document["pellarDeferredEvents"].is_array()) {
                    // An entry cannot be appended to a text, so the case with "viele" needs a real
                    // list first.
                    s.peer.document["pellarDeferredEvents"] = KvoJson::array();
                }
                for (const QString& syncId : c.upserts) {
                    // The event is built from the local cut itself, so that it carries the very
                    // revision the next run compares with.
                    for (const KvoSegment& cut : s.f.host.teams[0].segments()) {
                        if (cut.syncId() == syncId) {
                            s.peer.document["pellarDeferredEvents"].push_back(
                                upsert("t1", "p1", cut.toJson()));
                        }
                    }
                }
                if (!c.resets.isEmpty()) {
                    s.peer.document["pellarDeferredEvents"].push_back(reset("t1", 5.0));
                }
            }
        }
    }
}

TEST(PellarSyncRun, APeerWithMoreTeamsThanALibraryHoldsIsNotSyncedWith) {
    SyncRunSetup s;
    // The setup's list already has three entries, the 42 among them, so this makes 303. The limit
    // is checked against the raw length of the list.
    for (int i = 0; i < 300; ++i) {
        s.peer.document["teams"].push_back(
            syncRunTeam(("m" + std::to_string(i)).c_str(), 5.0, KvoJson::array()));
    }
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    // "t1" alone would have merged s9, so three cuts show that the whole document was turned down
    // before the first team was touched.
    EXPECT_EQ(s.f.host.teams[0].segments().size(), 3) << "nothing of the peer was merged";
    EXPECT_EQ(s.f.host.backupSaves, 0);
    EXPECT_EQ(s.f.sync._pellarStatus, "Nicht erreichbar");
    // Taking the last entry needs a list that is not empty, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(s.f.host.logs.isEmpty());
    EXPECT_TRUE(s.f.host.logs.last().contains("zu viele Teams (303, höchstens 300)"))
        << s.f.host.logs.last().toStdString();
    EXPECT_FALSE(s.f.sync._pellarSyncRunning);
}

TEST(PellarSyncRun, StoppedServerFailuresAndTheServerStartsOwnRun) {
    SyncRunSetup s;
    s.f.host.serverRunning = false;
    kvoWait(s.f.sync._runPellarSync(false, s.peer.base));
    EXPECT_EQ(s.peer.requests, 0) << "not manual: nothing while the server is stopped";

    // The server's start runs its own sync with the primary peer; the manual run then drops itself.
    s.f.sync._pellarPeerAddress = s.peer.base;
    // The task is kept outside the callback, which is no coroutine and cannot await it; the test
    // awaits it afterwards.
    std::optional<QCoro::Task<>> startedRun;
    // The fake host marks the server as running before it calls this, so the nested run, which is
    // not manual, passes the check that stopped the first one. It starts at the call and is under
    // way when the manual run continues.
    s.f.host.onStartServer = [&]() { startedRun.emplace(s.f.sync._runPellarSync()); };
    kvoWait(s.f.sync._runPellarSync(true, s.peer.base));
    ASSERT_TRUE(startedRun);
    // Waits for the nested run to end, so that the request count is final and no run is left using
    // the setup.
    kvoWait(std::move(*startedRun));
    EXPECT_EQ(s.f.host.serverStarts, 1);
    EXPECT_EQ(s.peer.requests, 1) << "one run, one fetch, one archive at most";

    // The test runs no server at this address, so the fetch fails.
    kvoWait(s.f.sync._runPellarSync(true, QStringLiteral("http://127.0.0.3:1")));
    EXPECT_EQ(s.f.sync._pellarStatus, "Nicht erreichbar");
    ASSERT_FALSE(s.f.host.logs.isEmpty());
    EXPECT_TRUE(s.f.host.logs.last().startsWith("Pellar fehlgeschlagen: "))
        << s.f.host.logs.last().toStdString();
    // The flag must be cleared after a failure too, or each later run would take itself for a
    // second one and drop out.
    EXPECT_FALSE(s.f.sync._pellarSyncRunning);
}

TEST(PellarHeartbeat, VerdictRunsOnlyWhenIdleAndTicksEveryFiveSeconds) {
    SyncRunSetup s;
    const QString silent = QStringLiteral("http://127.0.0.3:1");
    s.f.sync._pellarPeers.insert(s.peer.base);
    s.f.sync._pellarPeers.insert(silent);
    s.f.host.busy = true;
    kvoWait(s.f.sync._checkPellarHeartbeat());
    // One of two peers answers and nothing is queued, which gives the partial verdict.
    EXPECT_EQ(s.f.sync._pellarStatus, "Teilweise erreichbar");
    EXPECT_EQ(s.peer.requests, 1) << "playing: the verdict only";

    s.f.host.busy = false;
    kvoWait(s.f.sync._checkPellarHeartbeat());
    // One request from the check while playing, one from this check and one from the run's fetch
    // make three.
    EXPECT_EQ(s.peer.requests, 3) << "the check and one run with the peer that answered";
    EXPECT_EQ(s.f.sync._pellarStatus, "Synchron");
    // The run's cuts go out in a send pass; a check waits for none.
    ASSERT_TRUE(kvoPellarDrain([&]() { return !s.f.sync._pellarSending; }));
    // Events left in the outbox would turn the verdict of a check that reaches a peer into
    // "Warteschlange".
    s.f.sync._pellarOutbox.clear();

    s.f.sync._pellarPeers.remove(s.peer.base);
    // Playing again, so the next checks give their verdict without starting a run.
    s.f.host.busy = true;
    kvoWait(s.f.sync._checkPellarHeartbeat());
    EXPECT_EQ(s.f.sync._pellarStatus, "Nicht erreichbar");
    // Swapping the silent peer for the answering one turns total failure into full reach, which is
    // what the log reports as recovery.
    s.f.sync._pellarPeers.remove(silent);
    s.f.sync._pellarPeers.insert(s.peer.base);
    kvoWait(s.f.sync._checkPellarHeartbeat());
    // The count covers the whole test: the earlier checks that reached one of two peers must not
    // have logged a failure.
    EXPECT_EQ(s.f.host.logs.filter("Partner derzeit nicht erreichbar").size(), 1);
    EXPECT_EQ(s.f.host.logs.filter("Pellar: Partner wieder erreichbar.").size(), 1);

    s.f.sync._startPellarHeartbeat();
    ASSERT_NE(s.f.sync._pellarHeartbeatTimer, nullptr);
    // Waits out a check the start may have set going, so that requests counted from here on come
    // from the timer.
    ASSERT_TRUE(kvoPellarDrain([&]() { return !s.f.sync._pellarHeartbeatRunning; }));
    const int before = s.peer.requests;
    s.f.clock.advance(5000);
    // Waiting for the end of the check as well, not just for its request, keeps it from running on
    // while the peers are cleared below.
    ASSERT_TRUE(
        kvoPellarDrain([&]() { return s.peer.requests > before && !s.f.sync._pellarHeartbeatRunning; }));

    s.f.sync._pellarPeers.clear();
    s.f.host.busy = false; // else the discovery the start restarts shows its pause
    // Started again without peers, the heartbeat must also give up the timer it already had.
    s.f.sync._startPellarHeartbeat();
    EXPECT_EQ(s.f.sync._pellarHeartbeatTimer, nullptr);
    EXPECT_EQ(s.f.sync._pellarStatus, "Nicht verbunden");
}

TEST(PellarStatus, LabelsAndTests) {
    struct Case {
        const char* status;
        const char* label;
        bool connected;
        bool shown;
    };
    // The two tests differ in one row: an open decision does not count as connected but is still
    // shown. An empty status reads like "Nicht verbunden".
    const Case cases[] = {
        {"Synchronisiere...", "Pellar überträgt Daten", true, true},
        {"Synchron", "Pellar synchron", true, true},
        {"Bereit", "Pellar verbunden", true, true},
        {"Entscheidung offen", "Pellar: Entscheidung offen", false, true},
        {"Teilweise erreichbar", "Pellar teilweise verbunden", false, false},
        {"Warteschlange", "Pellar wartet auf Übertragung", false, false},
        {"Suche...", "Pellar sucht Server", false, false},
        {"Suche pausiert", "Pellar wartet auf Playback-Ende", false, false},
        {"Nicht erreichbar", "Pellar nicht erreichbar", false, false},
        {"Nicht verbunden", "Pellar getrennt", false, false},
        {"", "Pellar getrennt", false, false},
        {"Adresse ungültig", "Pellar: Adresse ungültig", false, false},
    };
    for (const Case& c : cases) {
        // The texts contain umlauts, which are more than one byte in UTF-8 and would be garbled if
        // read as Latin-1.
        const QString status = QString::fromUtf8(c.status);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(kvoPellarStatusLabel(status), QString::fromUtf8(c.label));
        EXPECT_EQ(kvoPellarStatusConnected(status), c.connected);
        EXPECT_EQ(shouldShowPellarMainStatus(status), c.shown);
    }
}

TEST(PellarStatus, HeartbeatVerdictFirstMatchWins) {
    struct Case {
        int reachable, peers;
        bool outboxEmpty, synced;
        const char* verdict;
    };
    // Several rows fit more than one verdict and so fix the order: no peer reached comes before a
    // filled outbox, that before a partial reach, and that before the question whether a sync has
    // taken place. {1, 2, false, false} is thus "Warteschlange", not "Teilweise erreichbar".
    const Case cases[] = {
        {0, 2, false, true, "Nicht erreichbar"}, {1, 2, false, false, "Warteschlange"},
        {2, 2, false, true, "Warteschlange"},    {1, 2, true, true, "Teilweise erreichbar"},
        {2, 2, true, false, "Bereit"},           {2, 2, true, true, "Synchron"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoPellarHeartbeatVerdict(c.reachable, c.peers, c.outboxEmpty, c.synced), c.verdict);
    }
}

TEST(PellarSyncRunRules, PeerTeamMapAndLegacyCuts) {
    const auto map = kvoPellarTeamMapFromJson(
        KvoJson::array({{{"id", " a "}, {"v", 1}}, 7, {{"id", ""}}, {{"id", "b"}}, {{"id", "a"}, {"v", 2}}}));
    // Of five entries two remain: " a " is trimmed and later replaced by the second "a", while the
    // 7 and the empty id are dropped. The replaced entry keeps its place at the front.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].first, "a");
    EXPECT_EQ((*map.find("a"))["v"], 2) << "a later entry replaces the earlier one";
    EXPECT_TRUE(kvoPellarTeamMapFromJson(KvoJson::object()).isEmpty());

    // A team without a program list has its cuts directly under "segments". They are filed under
    // the trimmed active program, the 3 is dropped, and the cut without a sync id gets a derived
    // one.
    const KvoPellarProgramCuts legacy = kvoPellarPeerCutsByProgram(
        "t1", KvoJson::object({{"activeProgramId", " p1 "}, {"segments", {{{"name", "A"}}, 3}}}));
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(legacy[0].first, "p1");
    ASSERT_EQ(legacy[0].second.size(), 1);
    EXPECT_TRUE(legacy[0].second[0].syncId().startsWith("cut-")) << "derived sync data";
    // The season is rounded to three decimals in the id, so 1.23456 becomes 1.235.
    EXPECT_EQ(kvoPellarDeferredSeasonResetId("kvo-b", "t1", 1.23456), "season_kvo-b_t1_1.235");
    // An empty host name that is present stays empty; the host part of the address is used when
    // the key is missing.
    EXPECT_EQ(kvoPellarPeerSourceName(KvoJson::object({{"hostName", ""}}), "http://127.0.0.2:8000"), "");
    EXPECT_EQ(kvoPellarPeerSourceName(KvoJson::object(), "http://127.0.0.2:8000"), "127.0.0.2");
    // The direction marks vanish and the line break with its spaces shrinks to one space, leaving
    // "Halle B " with 8 characters. The x's fill the rest up to the maximum, which shows that the
    // length is cut after the cleaning.
    EXPECT_EQ(kvoPellarPeerSourceName(
                  KvoJson::object({{"hostName", "\u202e Halle\r\n B\u2069 " + std::string(100, 'x')}}),
                  "http://127.0.0.2:8000"),
              QStringLiteral("Halle B ") + QString(kvoHostNameMaxLength - 8, QLatin1Char('x')))
        << "a peer's name is cleaned and bounded like every host name";
}

} // namespace

// Whose cut order a sync run keeps: the peer's when its marker wins (the later, or of the same the
// one held by the greater server id), the local one otherwise and always against a peer without
// field markers. Cuts the peer lacks follow in their old order.
TEST(PellarSyncRunRules, CutOrderOfTheWinningMarker) {
    KvoJson map =
        syncRunTeam("t1", 1.0, {syncRunCut("s1", "r1"), syncRunCut("s2", "r2"), syncRunCut("s3", "r3")});
    // The local order is dated 50 and set by "kvo-m", the id that is also passed as the local
    // server's below; the cases vary around these two values.
    map["fieldMarkers"] = {{"cutOrder:p1", {{"at", 50.0}, {"by", "kvo-m"}}}};
    const KvoTeam local = KvoTeam::fromJson(map);
    // The peer lacks s2 and has x, which is unknown here. Its order gives s3, s1, then s2 as the
    // leftover; x is not brought in, because this function orders cuts and does not merge them.
    const KvoSegmentList peerCuts = {KvoSegment::fromJson(syncRunCut("s3", "r3")),
                                     KvoSegment::fromJson(syncRunCut("s1", "r1")),
                                     KvoSegment::fromJson(syncRunCut("x", "rx"))};
    using Marker = std::optional<KvoFieldMarker>;
    const struct {
        const char* name;
        Marker peer;
        const char* peerId;
        QStringList order; // empty: the local team stays
    } cases[] = {
        {"newer peer", KvoFieldMarker{60, "kvo-a"}, "kvo-a", {"s3", "s1", "s2"}},
        {"older peer", KvoFieldMarker{40, "kvo-z"}, "kvo-z", {}},
        {"same marker, greater peer", KvoFieldMarker{50, "kvo-m"}, "kvo-z", {"s3", "s1", "s2"}},
        {"same marker, smaller peer", KvoFieldMarker{50, "kvo-m"}, "kvo-a", {}},
        {"peer without markers", std::nullopt, "kvo-z", {}},
    };
    for (const auto& c : cases) {
        const std::optional<KvoTeam> result =
            kvoPellarTeamWithPeerCutOrder(local, QStringLiteral("p1"), peerCuts, c.peer,
                                          QString::fromLatin1(c.peerId), QStringLiteral("kvo-m"));
        if (c.order.isEmpty()) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        QStringList ids;
        for (const KvoSegment& cut : result->segments()) {
            ids << cut.syncId();
        }
        EXPECT_EQ(ids, c.order) << c.name;
        // The peer's marker is taken over unchanged along with its order, so both sides then hold
        // the same one.
        EXPECT_EQ(result->fieldMarkers().marker(kvoFieldKeyCutOrder(QStringLiteral("p1"))), c.peer) << c.name;
    }
    // A newer marker of the same order is taken without a reorder.
    const KvoSegmentList sameOrder = local.segments();
    const std::optional<KvoTeam> marked =
        kvoPellarTeamWithPeerCutOrder(local, QStringLiteral("p1"), sameOrder, KvoFieldMarker{70, "kvo-a"},
                                      QStringLiteral("kvo-a"), QStringLiteral("kvo-m"));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->fieldMarkers().marker(kvoFieldKeyCutOrder(QStringLiteral("p1"))),
              (KvoFieldMarker{70, "kvo-a"}));
    // Marker and order now agree and "kvo-a" is smaller than "kvo-m", so there is nothing left to
    // take. Without this, each run would report a change.
    EXPECT_FALSE(kvoPellarTeamWithPeerCutOrder(*marked, QStringLiteral("p1"), sameOrder,
                                               KvoFieldMarker{70, "kvo-a"}, QStringLiteral("kvo-a"),
                                               QStringLiteral("kvo-m")));

    KvoJson peerTeam = map;
    EXPECT_EQ(kvoPellarPeerCutOrderMarker(peerTeam, QStringLiteral("p1")), (KvoFieldMarker{50, "kvo-m"}));
    peerTeam.erase("fieldMarkers");
    peerTeam["teamModified"] = 90.0;
    // The team's general modification time does not replace a missing marker: such a peer has no
    // say in the order.
    EXPECT_FALSE(kvoPellarPeerCutOrderMarker(peerTeam, QStringLiteral("p1")));
}
