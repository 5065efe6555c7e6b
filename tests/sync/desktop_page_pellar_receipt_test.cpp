// A built host receiving Pellar events over HTTP: the receipt's edge cases, every event type with
// both guards, and deferral while an extra track is paused.
#include "audio/kvo_host_playback.h"
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_test_support.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every cut gets the same start and end, so the order the tests read back comes from the list
// itself and not from the times.
KvoJson receiptCut(const char* syncId, const char* revision, const char* name) {
    return KvoJson::object(
        {{"name", name}, {"start", 1.0}, {"end", 2.0}, {"syncId", syncId}, {"revision", revision}});
}

// "t1" (marker 100, season 5) with programs p1 (active, track a.mp3, cuts s1..s3) and p2 (b.mp3),
// then "t2".
KvoTeamList receiptTeams() {
    // No volumes are set here; the cases below read 100 from volMain as the value of an untouched
    // team.
    KvoJson t1 = kvoTeamMap(QStringLiteral("t1"), QStringLiteral("Sparks"));
    t1["club"] = "TSV";
    t1["teamModified"] = 100.0;
    t1["seasonEpoch"] = 5.0;
    t1["seasonLabel"] = "Saison 5";
    t1["activeProgramId"] = "p1";
    t1["mainPrograms"] = {
        {{"id", "p1"},
         {"name", "Kür"},
         {"track", "a.mp3"},
         {"segments",
          {receiptCut("s1", "r1", "Intro"), receiptCut("s2", "r2", "Mitte"),
           receiptCut("s3", "r3", "Ende")}}},
        {{"id", "p2"}, {"name", "Kür B"}, {"track", "b.mp3"}, {"segments", KvoJson::array()}}};
    // t1 stands first because some checks read it by index 0, and t2 gives the reorder case
    // something to move in front of it.
    return {KvoTeam::fromJson(t1),
            KvoTeam::fromJson(kvoTeamMap(QStringLiteral("t2"), QStringLiteral("Jets")))};
}

// A host page with its server running and "t1" current.
struct ReceiptHost {
    // Identity, library and pairing are set before the server starts, so the first request already
    // meets a paired sender and a known team.
    ReceiptHost() {
        t.page->_mounted = true;
        // A fixed own id lets a test send an event that claims to come from this host.
        t.page->_pellar->_pellarServerId = QStringLiteral("kvo-self");
        t.page->teamLibrary().setTeams(receiptTeams());
        t.page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        // The sender is a peer of this host at the loopback address the test posts from.
        t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.1:9"));
        t.page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-peer"),
                                                                     QStringLiteral("http://127.0.0.1:9"));
        kvoWait(t.page->hostServer()._startServer());
    }
    // The body runs before t is destroyed, so the page still exists while the stop is waited for.
    // After the restart test, which stops the server itself, this asks for a stop once more.
    ~ReceiptHost() { kvoWait(t.page->hostServer()._stopServer()); }

    // Takes raw bytes so that a test can send a body without an event list or repeat one exactly.
    // ADD_FAILURE marks the test as failed without leaving the function, since the fatal
    // GoogleTest macros need a void function; the caller then gets a null value.
    KvoJson post(const QByteArray& body) {
        RawHttpClient client(kvoServerPort());
        client.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n", body));
        const std::optional<RawResponse> answer = client.read();
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "no 200 answer";
            return KvoJson();
        }
        return *kvoParseJson(answer->body).value;
    }
    // Wraps the events as the paired peer sends them. The source name is what the restart test
    // finds again on the stored event.
    KvoJson postEvents(const KvoJson& events) {
        return post(kvoJsonCompact(KvoJson::object(
            {{"sourceServerId", "kvo-peer"}, {"sourceName", "Halle B"}, {"events", events}})));
    }
    // The reference points into the library's list, so fetch the team again after setTeams()
    // instead of keeping it. An unknown id throws, which fails the test.
    const KvoTeam& team(const char* id) const {
        for (const KvoTeam& candidate : t.page->teamLibrary().teams()) {
            if (candidate.id() == QLatin1String(id)) {
                return candidate;
            }
        }
        throw std::runtime_error("no such team");
    }
    // The statuses of the journal's lines for the event, in order.
    QStringList journal(const char* eventId) const {
        // Reads the records from the journal directory, so call drainJournal() first or lines
        // still being written are missed. An event without lines gives an empty list.
        QStringList statuses;
        for (const KvoJson& record : kvoPellarJournalRecords(t.page->_pellar->_pellarJournalDir())) {
            if (kvoField(record, "eventId") == eventId) {
                statuses << kvoReadText(kvoField(record, "status"));
            }
        }
        return statuses;
    }
    void drainJournal() {
        kvoPellarDrain([this]() { return t.page->_pellar->_pellarJournalWrite.idle(); });
    }

    KvoTestPage t;
};

// An event from the peer; the payload gets season 5 and marker 200 unless it names its own.
KvoJson receiptEvent(const std::string& id, const char* type, const char* teamId,
                     KvoJson payload = KvoJson::object()) {
    // contains() asks for the key and not for a value, so a case can pass an explicit null: "no
    // marker" sends teamModified as null and it stays null. The payload is a copy, so the caller's
    // object is not changed.
    if (!payload.contains("seasonEpoch")) {
        payload["seasonEpoch"] = 5.0;
    }
    // 200 is newer than the 100 of t1 and season 5 equals its own, so an event with the defaults
    // passes both guards.
    if (!payload.contains("teamModified")) {
        payload["teamModified"] = 200.0;
    }
    return KvoJson::object({{"id", id},
                            {"sourceServerId", "kvo-peer"},
                            {"type", type},
                            {"teamId", teamId},
                            {"payload", payload}});
}

// Keeps the order of the cuts in the program. An unknown program gives an empty list, so take
// first() only for a program that has cuts.
QStringList receiptSyncIds(const KvoTeam& team, const char* programId) {
    QStringList ids;
    for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
        if (program.id() == QLatin1String(programId)) {
            for (const KvoSegment& cut : program.segments()) {
                ids << cut.syncId();
            }
        }
    }
    return ids;
}

TEST(DesktopPagePellarReceipt, EdgeCasesOfOneBatch) {
    ReceiptHost h;
    // post() accepts status 200 only, so this also fixes that a missing list is answered with 200
    // and ok false, with nothing acknowledged.
    const QByteArray missing = kvoJsonCompact(h.post(R"({"sourceServerId":"kvo-peer"})"));
    EXPECT_EQ(missing, R"({"ok":false,"error":"events_missing","acked":[]})");

    // Built by hand because receiptEvent() names the peer as the source. The batch still comes
    // from kvo-peer; only this event carries the host's own id.
    const KvoJson own = KvoJson::object({{"id", "own1"},
                                         {"sourceServerId", "kvo-self"},
                                         {"type", "team.meta"},
                                         {"teamId", "t1"},
                                         {"payload", {{"name", "Eigen"}}}});
    const KvoJson volumes = receiptEvent("e1", "team.volumes", "t1", {{"volMain", 40}});
    // The first three entries have no usable id: a number, an empty id and no id at all. They must
    // not stop the valid entries after them, and the same event stands twice at the end.
    const KvoJson batch = KvoJson::array({42, {{"id", ""}}, {{"type", "team.meta"}}, own, volumes, volumes});
    const KvoJson first = h.postEvents(batch);
    EXPECT_EQ(kvoJsonKeys(first),
              QStringList({"ok", "serverId", "acked", "outcomes", "applied", "deferred"}));
    EXPECT_EQ(first["serverId"], "kvo-self");
    // Acknowledged once per occurrence, so e1 appears twice, while the three entries without an id
    // do not appear.
    EXPECT_EQ(first["acked"], KvoJson::array({"own1", "e1", "e1"}));
    // Outcomes are keyed by id, so the second e1 replaces the first one's result with "duplicate".
    // The applied count of 1 below still shows that the first took effect.
    EXPECT_EQ(first["outcomes"], KvoJson::object({{"own1", "ignored"}, {"e1", "duplicate"}}));
    EXPECT_EQ(first["applied"], 1);
    EXPECT_EQ(first["deferred"], 0);
    EXPECT_EQ(h.team("t1").volMain(), 40);
    EXPECT_EQ(h.team("t1").name(), "Sparks") << "the own event is not applied";
    // The own event is acknowledged but not remembered as seen, which is why the second post
    // reports it as ignored again and not as a duplicate.
    EXPECT_EQ(h.t.page->_pellar->_pellarSeenEventIds.values(), QStringList({"e1"}));
    EXPECT_EQ(h.t.page->_pellar->_pellarStatus, "Synchron");

    const KvoJson again = h.postEvents(batch);
    EXPECT_EQ(again["outcomes"], KvoJson::object({{"own1", "ignored"}, {"e1", "duplicate"}}));
    EXPECT_EQ(again["applied"], 0);

    // An empty list, unlike a missing one, is a successful contact. The changed status and the
    // advanced clock make sure that the values checked below come from this request and not from
    // the first batch.
    h.t.page->_pellar->_pellarStatus = QStringLiteral("Nicht erreichbar");
    h.t.clock.advance(5000);
    const KvoJson empty = h.postEvents(KvoJson::array());
    // Comparing the compact text fixes the order of the keys as well as their values.
    EXPECT_EQ(kvoJsonCompact(empty),
              R"({"ok":true,"serverId":"kvo-self","acked":[],"outcomes":{},"applied":0,"deferred":0})");
    EXPECT_EQ(h.t.page->_pellar->_pellarStatus, "Synchron");
    EXPECT_EQ(h.t.page->_pellar->_pellarLastSyncAt, h.t.clock.nowMillis());
}

// One host serves all cases and its seen ids are not cleared between them, so a new case needs an
// id of its own or it is answered as a duplicate. The guards are the team marker, 100 in t1, and
// the season, 5 in t1.
TEST(DesktopPagePellarReceipt, EveryTypeAndBothGuards) {
    using Check = std::function<bool(const ReceiptHost&)>;
    struct Case {
        const char* name;
        KvoJson event;
        const char* outcome;
        // Runs after the answer has arrived and looks at the host's state, since the outcome alone
        // does not show what was changed.
        Check check;
    };
    // The volume is captured by value because the returned check runs long after this call has
    // ended.
    const auto volMainIs = [](int volume) {
        return [volume](const ReceiptHost& h) { return h.team("t1").volMain() == volume; };
    };
    // Compares the whole JSON of the first team, so a marker stamped by an ignored event would
    // fail too. Only t1 is compared, and it must still be in first place.
    const auto unchanged = [](const ReceiptHost& h) {
        return h.t.page->teamLibrary().teams()[0].toJson() == receiptTeams()[0].toJson();
    };
    const std::vector<Case> cases = {
        {"upsert", receiptEvent("c1", "team.upsert", "t1", {{"team", {{"name", "X"}}}}), "ignored",
         unchanged},
        {"snapshot", receiptEvent("c2", "team.snapshot", "t1"), "ignored", unchanged},
        {"delete keeps the team", receiptEvent("c3", "team.delete", "t1"), "ignored", unchanged},
        {"teams reorder", receiptEvent("c4", "teams.reorder", "", {{"order", {"t2", "zz", "t2"}}}), "applied",
         [](const ReceiptHost& h) {
             // The unknown zz and the second t2 are dropped, and t1, which the order does not
             // name, follows the named teams: t2, t1.
             return h.t.page->teamLibrary().teams()[0].id() == "t2" &&
                    h.t.page->teamLibrary().teams()[1].id() == "t1";
         }},
        {"volumes stamp the marker",
         receiptEvent("c5", "team.volumes", "t1", {{"volMain", 40}, {"volCz", 60}}), "applied",
         [](const ReceiptHost& h) {
             // The payload's marker 200 replaces the team's 100, so a later event with a marker
             // between the two would count as older.
             return h.team("t1").volMain() == 40 && h.team("t1").volCz() == 60 &&
                    h.team("t1").teamModified() == 200.0;
         }},
        {"segments merge",
         receiptEvent("c6", "team.segments", "t1", {{"segments", {receiptCut("s7", "r7", "Neu")}}}),
         "applied",
         [](const ReceiptHost& h) {
             // A cut missing from the payload is not a deletion: s7 comes first as sent, then the
             // local s1, s2 and s3 follow in their old order.
             return receiptSyncIds(h.team("t1"), "p1") == QStringList({"s7", "s1", "s2", "s3"});
         }},
        {"cut upsert",
         receiptEvent("c7", "team.cut.upsert", "t1", {{"cut", receiptCut("s8", "r8", "Neu")}, {"index", 1}}),
         "applied",
         [](const ReceiptHost& h) {
             // The index counts from zero, so 1 puts s8 between s1 and s2.
             return receiptSyncIds(h.team("t1"), "p1") == QStringList({"s1", "s8", "s2", "s3"});
         }},
        {"cut delete keeps the cut", receiptEvent("c8", "team.cut.delete", "t1", {{"syncId", "s1"}}),
         "ignored", unchanged},
        {"cuts order without program", receiptEvent("c9", "team.cuts.order", "t1", {{"order", {"s3", "s1"}}}),
         "applied",
         [](const ReceiptHost& h) {
             // Without a program id the active p1 is meant. s2 is not named and moves behind s3
             // and s1. The marker stays at 100 although the payload carries 200: an order does not
             // stamp it, just as the order with marker 50 further down is not held back by it.
             return receiptSyncIds(h.team("t1"), "p1") == QStringList({"s3", "s1", "s2"}) &&
                    h.team("t1").teamModified() == 100.0;
         }},
        {"cuts order of an unknown program",
         receiptEvent("c10", "team.cuts.order", "t1", {{"order", {"s3"}}, {"programId", "p9"}}), "ignored",
         unchanged},
        {"extra tracks", receiptEvent("c11", "team.extraTracks", "t1"), "ignored", unchanged},
        {"count track", receiptEvent("c12", "team.czTrack", "t1"), "ignored", unchanged},
        {"track", receiptEvent("c13", "team.track", "t1"), "ignored", unchanged},
        {"meta", receiptEvent("c14", "team.meta", "t1", {{"name", "Neu"}, {"club", nullptr}}), "applied",
         [](const ReceiptHost& h) { return h.team("t1").name() == "Neu" && h.team("t1").club() == "TSV"; }},
        {"pause reset mode", receiptEvent("c15", "team.pauseResetMode", "t1", {{"pauseResetMode", true}}),
         "applied", [](const ReceiptHost& h) { return h.team("t1").pauseResetMode(); }},
        {"eight counts take a trimmed program id",
         receiptEvent("c16", "team.eightCounts", "t1", {{"programId", " p2 "}, {"anchors", {1.5}}}),
         "applied",
         [](const ReceiptHost& h) {
             // Anchors travel in seconds and are held in milliseconds, so 1.5 becomes 1500. Index
             // 1 is p2, which is not the active program.
             return h.team("t1").resolvedMainPrograms()[1].eightCountAnchors() ==
                    KvoAnchorList({std::chrono::milliseconds(1500)});
         }},
        {"active program switches the track",
         receiptEvent("c17", "team.activeProgram", "t1", {{"programId", "p2"}}), "applied",
         [](const ReceiptHost& h) { return h.team("t1").track() == "b.mp3"; }},
        {"active program id is not trimmed",
         receiptEvent("c18", "team.activeProgram", "t1", {{"programId", " p2"}}), "ignored", unchanged},
        {"unknown team", receiptEvent("c19", "team.volumes", "zz", {{"volMain", 10}}), "ignored", unchanged},
        {"older marker", receiptEvent("c20", "team.volumes", "t1", {{"volMain", 10}, {"teamModified", 50.0}}),
         "ignored", volMainIs(100)},
        {"equal marker",
         receiptEvent("c21", "team.volumes", "t1", {{"volMain", 10}, {"teamModified", 100.0}}), "applied",
         volMainIs(10)},
        {"no marker", receiptEvent("c22", "team.volumes", "t1", {{"volMain", 10}, {"teamModified", nullptr}}),
         "ignored", volMainIs(100)},
        {"cuts order passes an older marker",
         receiptEvent("c23", "team.cuts.order", "t1", {{"order", {"s2"}}, {"teamModified", 50.0}}), "applied",
         [](const ReceiptHost& h) { return receiptSyncIds(h.team("t1"), "p1").first() == "s2"; }},
        {"season 0.0005 older passes",
         receiptEvent("c24", "team.volumes", "t1", {{"volMain", 10}, {"seasonEpoch", 4.9995}}), "applied",
         volMainIs(10)},
        {"season 0.002 older is answered with the own season",
         receiptEvent("c25", "team.volumes", "t1", {{"volMain", 10}, {"seasonEpoch", 4.998}}), "ignored",
         [](const ReceiptHost& h) {
             // 4.998 lies 0.002 below season 5 and is refused, while 4.9995, only 0.0005 below,
             // passed in the case before. The refused event changes nothing here, but the host
             // queues its own season and label for sending.
             const auto& outbox = h.t.page->_pellar->_pellarOutbox;
             return h.team("t1").volMain() == 100 && outbox.size() == 1 &&
                    outbox[0]["type"] == "team.season.reset" && outbox[0]["payload"]["seasonEpoch"] == 5.0 &&
                    outbox[0]["payload"]["seasonLabel"] == "Saison 5";
         }},
        {"season reset within the tolerance",
         receiptEvent("c26", "team.season.reset", "t1", {{"seasonEpoch", 5.0005}}), "ignored", unchanged},
        {"season reset of a newer season",
         receiptEvent("c27", "team.season.reset", "t1",
                      {{"seasonEpoch", 15.0}, {"seasonLabel", "Saison 15"}}),
         "applied",
         [](const ReceiptHost& h) {
             // 15 is clearly newer than 5, so epoch and label are taken together; 5.0005 in the
             // case before was still the same season.
             return h.team("t1").seasonEpoch() == 15.0 && h.team("t1").seasonLabel() == "Saison 15";
         }},
    };
    ReceiptHost h;
    // With a second peer known, the season case still expects a single outbox entry for the reset
    // and not one per peer.
    h.t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from marker 100 and season 5; otherwise the 200 stamped by one
        // case would make the "equal marker" case an older one.
        h.t.page->teamLibrary().setTeams(receiptTeams());
        // The season case counts the outbox entries, so nothing queued by an earlier case may
        // remain.
        h.t.page->_pellar->_pellarOutbox.clear();
        const KvoJson answer = h.postEvents(KvoJson::array({c.event}));
        const std::string id = c.event["id"];
        EXPECT_EQ(answer["outcomes"][id], c.outcome);
        // Ignored events are acknowledged just like applied ones.
        EXPECT_EQ(answer["acked"], KvoJson::array({id}));
        EXPECT_TRUE(c.check(h));
    }
    // A second season-older event while the reset waits queues no other reset.
    h.t.page->teamLibrary().setTeams(receiptTeams());
    h.postEvents(KvoJson::array({receiptEvent("c28", "team.volumes", "t1", {{"seasonEpoch", 1.0}})}));
    h.postEvents(KvoJson::array({receiptEvent("c29", "team.meta", "t1", {{"seasonEpoch", 2.0}})}));
    // The outbox was last cleared before c27, so the count covers both older events, which differ
    // in type and in season.
    EXPECT_EQ(h.t.page->_pellar->_pellarOutbox.size(), 1u);
    h.drainJournal();
    // The answer says only "ignored"; the journal keeps the reason. The "received" line comes
    // first and the result follows it.
    EXPECT_EQ(h.journal("c3"), QStringList({"received", "ignored_manual_delete_required"}));
    EXPECT_EQ(h.journal("c19"), QStringList({"received"})) << "an unknown team writes no line of its own";
    EXPECT_EQ(h.journal("c20"), QStringList({"received", "ignored_older_team_marker"}));
    EXPECT_EQ(h.journal("c25"), QStringList({"received", "ignored_archived_season"}));
    EXPECT_EQ(h.journal("c5"), QStringList({"received", "applied"}));
}

TEST(DesktopPagePellarReceipt, PausedExtraTrackDefersDurablyAndTheNextIdleChangeAppliesInOrder) {
    ReceiptHost h;
    // An active extra track makes the host count as busy even though it is paused, so events are
    // stored and not applied.
    h.t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x1");
    const KvoJson answer =
        h.postEvents(KvoJson::array({receiptEvent("d1", "team.volumes", "t1", {{"volMain", 40}}),
                                     receiptEvent("d2", "team.volumes", "t1", {{"volMain", 70}})}));
    EXPECT_EQ(answer["outcomes"], KvoJson::object({{"d1", "deferredDurably"}, {"d2", "deferredDurably"}}));
    EXPECT_EQ(answer["deferred"], 2);
    EXPECT_EQ(h.t.page->_pellar->_pellarStatus, "Warteschlange");
    EXPECT_EQ(h.team("t1").volMain(), 100);
    h.drainJournal();
    EXPECT_EQ(h.journal("d1"), QStringList({"received", "deferred_playback_active"}));

    // A playback push is what makes the host look at its waiting events again, so it is tried once
    // while the track is still set.
    kvoWait(h.t.page->hostServer()._pushPlaybackState());
    EXPECT_EQ(h.t.page->_pellar->_pellarDeferredEvents.size(), 2u) << "still paused: nothing applied";

    h.t.page->hostPlayback().state()._activeExtraTrackId.reset();
    // With a different status in place, the wait for "Synchron" below can end only when applying
    // the events has set it.
    h.t.page->_pellar->_pellarStatus = QStringLiteral("Bereit");
    kvoWait(h.t.page->hostServer()._pushPlaybackState());
    // The events may still be waiting when the push returns, so the test waits for the list to
    // empty and then, separately, for the status.
    ASSERT_TRUE(kvoPellarDrain([&]() { return h.t.page->_pellar->_pellarDeferredEvents.empty(); }));
    ASSERT_TRUE(kvoPellarDrain([&]() { return h.t.page->_pellar->_pellarStatus == "Synchron"; }));
    // Both events carry marker 200. d1 sets 40 and stamps 200, then d2 passes as an equal marker
    // and sets 70; the reverse order would end at 40.
    EXPECT_EQ(h.team("t1").volMain(), 70) << "applied in arrival order";
}

TEST(DesktopPagePellarReceipt, DeferredEventsSurviveARestart) {
    ReceiptHost h;
    h.t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x1");
    h.postEvents(KvoJson::array({receiptEvent("d1", "team.volumes", "t1", {{"volMain", 40}})}));
    // The server is stopped before the page is replaced, so no request is still being served
    // during the restart.
    kvoWait(h.t.page->hostServer()._stopServer());
    h.t.restart();
    // Still busy after the restart: the load's own playback push (its team has no track to load)
    // would apply what waits.
    h.t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x1");
    kvoWait(h.t.page->teamLibrary().loadLocalState());
    ASSERT_EQ(h.t.page->_pellar->_pellarDeferredEvents.size(), 1u);
    // The sender's name came with the batch and not with the event, so it has to be stored on the
    // event to be known after a restart.
    EXPECT_EQ(h.t.page->_pellar->_pellarDeferredEvents[0]["_sourceName"], "Halle B");
    // The seen ids survive as well, so a repeat of d1 is recognised and not queued a second time.
    EXPECT_TRUE(h.t.page->_pellar->_pellarSeenEventIds.contains("d1"));
}

} // namespace

TEST(DesktopPagePellarReceipt, OnlyPairedPeersAndBatchesOfASendersSizeAreTaken) {
    ReceiptHost h;
    // Unlike post() it hands back any status, because refusals are expected here, and it lets the
    // caller choose the address the request comes from.
    const auto send = [](const KvoJson& body, const QHostAddress& from = QHostAddress()) {
        RawHttpClient client(kvoServerPort(), from);
        client.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n",
                               kvoJsonCompact(body)));
        return client.read();
    };
    // The paired peer could send this event with success, so a refusal below can only be due to
    // the sender.
    const KvoJson events =
        KvoJson::array({receiptEvent("p1", "team.pauseResetMode", "t1", {{"pauseResetMode", true}})});
    struct Sender {
        const char* name;
        // Null means that the body has no sender id at all; a null in from keeps the client's
        // default address.
        KvoJson sourceServerId;
        const char* from;
    };
    const Sender strangers[] = {
        {"no sender id", nullptr, nullptr},
        {"an unknown id", "kvo-stranger", nullptr},
        {"the host's own id", "kvo-self", nullptr},
        {"the peer's id from another address", "kvo-peer", "127.0.0.2"},
    };
    for (const Sender& sender : strangers) {
        SCOPED_TRACE(sender.name);
        KvoJson body = KvoJson::object({{"events", events}});
        // The key is left out instead of being sent as null.
        if (!sender.sourceServerId.is_null()) {
            body["sourceServerId"] = sender.sourceServerId;
        }
        const std::optional<RawResponse> answer =
            send(body, sender.from ? QHostAddress(QString::fromLatin1(sender.from)) : QHostAddress());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
        EXPECT_EQ(answer->body, R"({"ok":false,"error":"peer_not_paired"})");
    }
    // More events than a sender puts in one request.
    KvoJson many = KvoJson::array();
    // The <= builds one event more than the limit, m0 up to m followed by the limit itself. Each
    // has its own id, so none is a duplicate of another.
    for (int i = 0; i <= kvoPellarBatchMaxEvents; ++i) {
        many.push_back(
            receiptEvent("m" + std::to_string(i), "team.pauseResetMode", "t1", {{"pauseResetMode", true}}));
    }
    const std::optional<RawResponse> tooMany = send({{"sourceServerId", "kvo-peer"}, {"events", many}});
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->status, 413);
    EXPECT_EQ(tooMany->body, R"({"ok":false,"error":"payload_too_large"})");
    // The journal is drained first, so an empty result means that nothing was written and not that
    // a line is still on its way.
    h.drainJournal();
    EXPECT_TRUE(h.journal("p1").isEmpty());
    EXPECT_TRUE(h.journal("m0").isEmpty());
    // A refused batch must not leave its ids behind: the same m events are sent again below and
    // would then be answered as duplicates without taking effect.
    EXPECT_TRUE(h.t.page->_pellar->_pellarSeenEventIds.isEmpty());
    EXPECT_FALSE(h.team("t1").pauseResetMode());

    // The paired peer's own batch of the largest size is taken.
    many.erase(many.end() - 1);
    // Without its last event the batch has exactly the allowed size, so the limit itself is still
    // accepted.
    const KvoJson answer = h.postEvents(many);
    EXPECT_EQ(answer["acked"].size(), static_cast<std::size_t>(kvoPellarBatchMaxEvents));
    EXPECT_TRUE(h.team("t1").pauseResetMode());
}

TEST(DesktopPagePellarReceipt, ABatchWhileTheBootStillLoadsTheLibraryStaysWithTheSender) {
    // A peer may reach the server before the boot has read the library.
    ReceiptHost h;
    // A copy, taken before the library is emptied, so that the same teams can be put back later.
    const KvoTeamList library = h.t.page->teamLibrary().teams();
    h.t.page->teamLibrary().editTeams().clear();
    // Together with the empty library this stands for a server that already answers while the
    // teams are still being read.
    h.t.page->_libraryLoadPending = true;
    const QByteArray body = kvoJsonCompact(KvoJson::object(
        {{"sourceServerId", "kvo-peer"},
         {"events",
          KvoJson::array({receiptEvent("b1", "team.pauseResetMode", "t1", {{"pauseResetMode", true}})})}}));
    // Uses its own client because post() reports any status but 200 as a failure.
    RawHttpClient client(kvoServerPort());
    client.send(rawRequest("POST", "/api/pellar/events", "Content-Type: application/json\r\n", body));
    const std::optional<RawResponse> refused = client.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    // Nothing is acknowledged, so the sender has no reason to drop the event.
    EXPECT_EQ(refused->body, R"({"ok":false,"error":"not_ready","acked":[]})");
    EXPECT_FALSE(h.t.page->_pellar->_pellarSeenEventIds.contains("b1"));

    // Loaded, the same batch is taken: not a duplicate of an event thrown away for its unknown team.
    h.t.page->teamLibrary().setTeams(library);
    // The flag falls only after the teams are back. With an empty library and no flag, b1 would
    // meet an unknown team and be ignored yet acknowledged, as c19 is above.
    h.t.page->_libraryLoadPending = false;
    const KvoJson answer = h.post(body);
    EXPECT_EQ(answer["outcomes"], KvoJson::object({{"b1", "applied"}}));
    EXPECT_TRUE(h.team("t1").pauseResetMode());
}
