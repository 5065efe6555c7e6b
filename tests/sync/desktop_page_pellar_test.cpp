// Pellar as the page holds it: the producers' events, the saved outbox, the events route and the
// poll of the own server.
#include "kvo_pellar_test_support.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"

#include "audio/kvo_host_playback.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <gtest/gtest.h>

namespace {

// Follows queued Pellar events through the page: into the outbox, through a save and a restart,
// onto the send timer, out over the events route and past a poll of the own server. Each test
// builds its own page with team "a" and enters this one address as a peer before it queues, since
// an event carries its recipients. Most checks read the lists of the page's Pellar object
// directly; the route test compares them with what goes out over HTTP.
const QString peer = QStringLiteral("http://127.0.0.2:8000");

// The queued events name this team's id, so it has to exist before they are made.
void withTeams(KorvantoDesktopPageState& page) {
    page.teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparks")))});
    page.teamLibrary().setCurrentId(QStringLiteral("a"));
}

TEST(DesktopPagePellar, OutboxAndSeenIdsAreSavedInOrderAndBackAfterARestart) {
    KvoTestPage t;
    withTeams(*t.page);
    t.page->_pellar->_pellarPeers.insert(peer);
    t.page->_pellar->_queuePellarEvent(QStringLiteral("team.volumes"),
                                       KvoJson::object({{"volMain", 40}, {"volCz", 60}}),
                                       QStringLiteral("a"));
    // Queued without a team id, unlike the event before it, so both forms pass through the save.
    t.page->_pellar->_queuePellarEvent(QStringLiteral("teams.reorder"), KvoJson::object({{"order", {"a"}}}));
    // Inserted against the alphabet: a set that sorts its ids would give a-seen first and fail
    // both comparisons below.
    t.page->_pellar->_pellarSeenEventIds.insert(QStringLiteral("z-seen"));
    t.page->_pellar->_pellarSeenEventIds.insert(QStringLiteral("a-seen"));
    // Copied before the restart replaces the page, so the loaded events can be compared whole with
    // the queued ones.
    const std::vector<KvoJson> outbox = t.page->_pellar->_pellarOutbox.toVector();
    kvoWait(t.page->teamLibrary().saveLocalState());

    const KvoJson payload = t.page->teamLibrary().localStatePayload();
    const QStringList keys = kvoJsonKeys(payload);
    // Fixes the places of the keys in the saved document: the outbox directly after the server id,
    // the seen ids two further on with one other key between. Two absent keys would not pass
    // unnoticed, as -1 is then compared with 0.
    EXPECT_EQ(keys.indexOf(QStringLiteral("pellarOutbox")),
              keys.indexOf(QStringLiteral("pellarServerId")) + 1);
    EXPECT_EQ(keys.indexOf(QStringLiteral("pellarSeenEventIds")),
              keys.indexOf(QStringLiteral("pellarOutbox")) + 2);
    EXPECT_EQ(payload["pellarOutbox"].size(), 2u);
    EXPECT_EQ(payload["pellarSeenEventIds"], KvoJson::array({"z-seen", "a-seen"}));

    t.restart();
    // Empty until the load, which shows that what comes back was read from the saved state and not
    // kept in memory.
    EXPECT_TRUE(t.page->_pellar->_pellarOutbox.empty());
    kvoWait(t.page->teamLibrary().loadLocalState());
    EXPECT_EQ(t.page->_pellar->_pellarOutbox, outbox);
    EXPECT_EQ(t.page->_pellar->_pellarSeenEventIds.values(), QStringList({"z-seen", "a-seen"}));
}

TEST(DesktopPagePellar, TeamsHookRestartsTheSendDebounce) {
    KvoTestPage t;
    withTeams(*t.page);
    // With no peer the hook does not even create the timer.
    kvoWait(t.page->hostServer()._pushTeamsState());
    EXPECT_EQ(t.page->_pellar->_pellarSendTimer, nullptr) << "no peer, nothing to send";
    t.page->_pellar->_pellarPeers.insert(peer);
    t.page->_pellar->_queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object({{"czTrack", ""}}),
                                       QStringLiteral("a"));
    // At 50 ms the full delay of 900 still fits, as it ends at 950, before the one-second limit of
    // the waiting event.
    t.clock.advance(50);
    kvoWait(t.page->hostServer()._pushTeamsState());
    ASSERT_NE(t.page->_pellar->_pellarSendTimer, nullptr);
    EXPECT_TRUE(t.page->_pellar->_pellarSendTimer->isActive());
    EXPECT_EQ(t.page->_pellar->_pellarSendTimer->interval(), 900) << "started anew by the hook";
    // Now 50 + 750 = 800 ms have passed since the event was queued, so 1000 - 800 = 200 remain.
    // Without this limit, teams that keep changing could put off the sending again and again.
    t.clock.advance(750);
    kvoWait(t.page->hostServer()._pushTeamsState());
    ASSERT_NE(t.page->_pellar->_pellarSendTimer, nullptr);
    EXPECT_TRUE(t.page->_pellar->_pellarSendTimer->isActive());
    EXPECT_EQ(t.page->_pellar->_pellarSendTimer->interval(), 200)
        << "started anew, but the first waiting event goes a second after it was queued";
}

TEST(DesktopPagePellar, EventsRouteAnswersTheOutboxWithItsRecipients) {
    KvoTestPage t;
    withTeams(*t.page);
    t.page->_pellar->_pellarServerId = QStringLiteral("kvo-host");
    t.page->_pellar->_pellarPeers.insert(peer);
    t.page->_pellar->_queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object({{"czTrack", ""}}),
                                       QStringLiteral("a"));
    // Set directly, since the route gives only the number of deferred events and not their
    // content.
    t.page->_pellar->_pellarDeferredEvents = {KvoJson::object({{"id", "d1"}})};
    kvoWait(t.page->hostServer()._startServer());
    ASSERT_TRUE(t.page->_serverRuns());

    RawHttpClient client(kvoServerPort());
    client.send(rawRequest("GET", "/api/pellar/events"));
    const std::optional<RawResponse> answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const KvoJson body = *kvoParseJson(answer->body).value;
    EXPECT_EQ(kvoJsonKeys(body), QStringList({"ok", "serverId", "events", "deferred"}));
    EXPECT_EQ(body["ok"], true);
    EXPECT_EQ(body["serverId"], "kvo-host");
    EXPECT_EQ(body["deferred"], 1);
    ASSERT_EQ(body["events"].size(), 1u);
    // The event goes out just as it is stored, with its list of recipients included.
    EXPECT_EQ(body["events"][0], t.page->_pellar->_pellarOutbox[0]);
    // The peer has not been reached, so its address still stands among the open recipients.
    EXPECT_EQ(body["events"][0]["unresolvedTargetAddresses"], KvoJson::array({kvoToUtf8(peer)}));
    // Stopped by hand while the page still exists; no fixture does it here.
    kvoWait(t.page->hostServer()._stopServer());
}

// A stand-in for the own server whose state document carries Pellar lists.
class DocumentServer final : public KvoHttpHandler {
public:
    // Sent as the answer to every request, whatever its path. The test fills it in before the
    // server starts.
    KvoJson document;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        co_return KvoHttpServerResponse::json(document);
    }
};

TEST(DesktopPagePellar, PollOfTheOwnServerLeavesOutboxDeferredAndSeenIds) {
    KvoTestPage t;
    withTeams(*t.page);
    t.page->_pellar->_pellarPeers.insert(peer);
    t.page->_pellar->_queuePellarEvent(QStringLiteral("team.czTrack"), KvoJson::object({{"czTrack", ""}}),
                                       QStringLiteral("a"));
    t.page->_pellar->_pellarDeferredEvents = {KvoJson::object({{"id", "d1"}})};
    t.page->_pellar->_pellarSeenEventIds.insert(QStringLiteral("s1"));
    // Busy, so that the playback push of the applied selection (its team has no track) leaves the
    // waiting event and the conflict to this test.
    t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x1");
    const std::vector<KvoJson> outbox = t.page->_pellar->_pellarOutbox.toVector();

    DocumentServer own;
    // Each of the three protected lists differs from the page's own: outbox and deferred events
    // are empty, and the seen ids hold another id. Taking any of them over would therefore show.
    // The conflict list has one entry, to prove that other lists are still taken from the
    // document.
    own.document = KvoJson::object({{"teams", {kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparks"))}},
                                    {"currentId", "a"},
                                    {"server_ts", 5.0},
                                    {"teams_ts", 5.0},
                                    {"pellarOutbox", KvoJson::array()},
                                    {"pellarDeferredEvents", KvoJson::array()},
                                    {"pellarSeenEventIds", {"older"}},
                                    {"pellarCutConflicts", {{{"id", "c1"}}}}});
    KvoHttpServer server(own, t.clock);
    // Listens on the port where the page looks for its own server; the page's real server is not
    // started in this test, so it does not hold that port.
    ASSERT_TRUE(server.start(QHostAddress(QStringLiteral("127.0.0.1")), kvoServerPort()));
    kvoWait(t.page->hostServer()._loadServerState());

    // Comes first because the unchanged lists below would prove nothing if the document had never
    // been applied.
    EXPECT_EQ(t.page->hostServer().serverTs(), 5.0) << "the document was applied";
    EXPECT_EQ(t.page->_pellar->_pellarCutConflicts.size(), 1u) << "other lists follow the document";
    EXPECT_EQ(t.page->_pellar->_pellarOutbox, outbox);
    EXPECT_EQ(t.page->_pellar->_pellarDeferredEvents.size(), 1u);
    // Neither replaced nor merged: "older" was not added and "s1" was not lost.
    EXPECT_EQ(t.page->_pellar->_pellarSeenEventIds.values(), QStringList({"s1"}));
}

} // namespace
