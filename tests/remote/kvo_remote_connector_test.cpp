// The remote's connection on its own, with a fake page as its host and a host on 127.0.0.7,
// driven by a fake clock: what it hands the page (documents, the team marker's move, the offers
// after a connect, the host left) and what only a poll decides.
#include "kvo_fake_clock.h"
#include "kvo_remote_test_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_connector.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The page as the connection sees it: it records what it was handed.
class FakeConnectorPage final : public KvoRemoteConnectorHost {
public:
    // The defaults describe a page that is on screen and plays nothing of its own. A test that
    // needs another situation sets these before it connects.
    bool mounted = true;
    bool plays = false;
    QList<KvoJson> applied;
    QList<bool> teamsMovedFetching;
    int offers = 0;
    int changes = 0;
    int left = 0;

    bool connectorMounted() const override { return mounted; }
    bool connectorHostPlays() const override { return plays; }
    void connectorApplyState(const KvoJson& document) override { applied.append(document); }
    void connectorChanged() override { ++changes; }
    QString connectorStandaloneFingerprint() const override { return QStringLiteral("before"); }
    // The connection takes the fingerprint from connectorStandaloneFingerprint() and has to hand
    // the same value back here, so the check fails if it passes on anything but "before". The flag
    // is kept per call, so a test sees both how often the marker moved and whether a fetch was
    // asked for.
    void connectorTeamsMoved(bool fetchTeamsFirst, QString fingerprintBefore) override {
        EXPECT_EQ(fingerprintBefore, "before");
        teamsMovedFetching.append(fetchTeamsFirst);
    }
    // Finishes at once, so a connect that awaits the offers is not held up by the page.
    QCoro::Task<> connectorOfferTransfers() override {
        ++offers;
        co_return;
    }
    void connectorLeft() override { ++left; }
};

struct ConnectorFixture {
    ConnectorFixture() {
        EXPECT_TRUE(dir.isValid());
        // settled() reads this counter, so the counting has to start before a test opens its first
        // connection.
        kvoCountOpenSockets(http, liveSockets);
        host.state = KvoJson{{"server_ts", 1765700000.0}, {"teams_ts", 1765700000.5}, {"hostName", "Halle"},
                             {"teams", {{{"id", "A"}, {"name", "Blau"}}}}, {"currentId", "A"}};
        connector.changeConnection([](KvoRemoteConnection& c) {
            c.remoteId = QStringLiteral("linux-connector");
            c.remoteName = QStringLiteral("Bank 3");
        });
    }
    // The connector's running work is dropped before the requests are aborted. Both happen in the
    // destructor's body, while all members it could still reach are alive.
    ~ConnectorFixture() {
        connector.dropRunningWork();
        http.abortAll();
    }
    // Waits until the connection is idle and returns false if that takes longer than the limit. It
    // leaves the fake clock alone, so waiting here makes no timer of that clock due.
    bool settled() {
        QCoreApplication::processEvents();
        const bool done = kvoRunUntil(
            [this] {
                return liveSockets == 0 && !connector.connection().polling && !connector.connection().heartbeatInFlight;
            },
            30000);
        QCoreApplication::processEvents();
        return done;
    }
    // Moves the fake time in steps of 10 ms and lets the requests of each step finish before the
    // next one, so a poll's answer is handled at the time it was due. 700 ms are 70 steps; a value
    // that is no multiple of 10 is rounded up. A failed ASSERT leaves only this function, not the
    // test.
    void advance(int ms) {
        for (int passed = 0; passed < ms; passed += 10) {
            clock.advance(10);
            ASSERT_TRUE(settled());
        }
    }

    // The order of these members matters: clock, page, http, preferences and names must exist
    // before the connector that is built from them, and the connector, being last, is destroyed
    // first.
    KvoFakeClock clock;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    KvoRemoteTestHost host{clock, "127.0.0.7"};
    int liveSockets = 0;
    FakeConnectorPage page;
    KvoRemoteConnector connector{page, clock, http, preferences, names};
};

TEST(RemoteConnector, AConnectHandsThePageItsDocumentsThenTheOffers) {
    ConnectorFixture f;
    QCoro::Task<> connecting = f.connector._connect(f.host.base);
    ASSERT_TRUE(kvoRunUntil([&f] { return f.page.offers == 1; }, 30000));
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.connector.connection().connected);
    EXPECT_EQ(f.connector.serverUrl(), f.host.base);
    ASSERT_EQ(f.page.applied.size(), 2) << "the first poll's document, then the teams snapshot";
    EXPECT_EQ(f.page.applied.first()["hostName"], "Halle");
    // The fixture's state carries teams_ts together with teams, so the page has nothing to fetch
    // before it uses the marker.
    EXPECT_EQ(f.page.teamsMovedFetching, QList<bool>({false})) << "the first marker came with its list";
    EXPECT_GT(f.page.changes, 0);

    // The marker moves without a list: the page fetches the teams first.
    f.host.state.erase("teams");
    f.host.state["teams_ts"] = 1765700100.5;
    f.advance(700);
    // Comparing the whole list also shows that the 700 ms brought exactly one more move.
    EXPECT_EQ(f.page.teamsMovedFetching, QList<bool>({false, true}));
}

TEST(RemoteConnector, OnlyAReadablePollConnectsAndLeavingForgetsTheHost) {
    ConnectorFixture f;
    f.host.state = KvoJson::array(); // not a state document
    QCoro::Task<> connecting = f.connector._connect(f.host.base);
    ASSERT_TRUE(kvoRunUntil([&f] { return f.connector.lastPollFailure() == "state"; }, 30000));
    ASSERT_TRUE(f.settled());
    f.advance(1100); // heartbeats answer meanwhile
    EXPECT_FALSE(f.connector.connection().connected);
    EXPECT_EQ(f.connector.connection().connectionError, QStringLiteral("Keine Verbindung zum Server"));
    EXPECT_TRUE(f.page.applied.isEmpty());

    f.connector._switchServer();
    // These checks follow the call with no event processing in between, so leaving has to take
    // effect before _switchServer() returns.
    EXPECT_EQ(f.page.left, 1);
    EXPECT_FALSE(f.connector.connection().serverUri);
    EXPECT_EQ(f.connector.pollTimer(), nullptr);
    EXPECT_EQ(f.connector.heartbeatTimer(), nullptr);
}

} // namespace
