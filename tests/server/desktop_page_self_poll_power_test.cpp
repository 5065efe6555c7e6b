// The host's poll of its own server on the fake clock, and the power actions with the command
// runner recording its arguments (nothing is ever run).
#include "kvo_lan_request.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "main/kvo_host_screen_model.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "server/kvo_http_server.h"
#include "server/kvo_http_server_response.h"
#include "store/kvo_team_library.h"

#include "server/kvo_host_server.h"
#include "server/kvo_http_server_request.h"
#include "util/kvo_network_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

KvoJson jsonOf(const std::optional<RawResponse>& response) {
    const KvoJsonResult parsed = kvoParseJson(response ? response->body : QByteArray());
    return parsed.ok() ? *parsed.value : KvoJson();
}

std::optional<RawResponse> send(const QByteArray& method, const QByteArray& target,
                                const QByteArray& body = {}) {
    RawHttpClient client(kvoServerPort());
    client.send(rawRequest(method, target,
                           body.isEmpty() ? QByteArray() : "Content-Type: application/json\r\n", body));
    return client.read();
}

// Runs the loop until the condition holds (the own server answers on this loop); a bound only
// against a hung test.
bool until(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(20'000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return condition();
}

QString logOf(const KorvantoDesktopPageState& page) {
    return page._logs.join(QLatin1Char('\n'));
}

// Fires the pending poll timer and waits until that cycle has ended.
void runCycle(KvoTestPage& t) {
    ASSERT_TRUE(t.page->hostServer().serverPollTimer());
    t.clock.advance(t.page->hostServer().serverPollTimer()->interval());
    ASSERT_TRUE(until([&] { return !t.page->hostServer().serverStatePollRunning(); }));
    QCoreApplication::processEvents();
}

KvoHttpServerRequest networkRequest(const QByteArray& body) {
    return kvoLanRequest("POST", "/api/power_dialog", {}, body);
}

KvoJson jsonOfBody(const KvoHttpServerResponse& response) {
    const KvoJsonResult parsed = kvoParseJson(response.body);
    return parsed.ok() ? *parsed.value : KvoJson();
}

} // namespace

TEST(DesktopPageSelfPoll, CyclesFollowThePaceKeepTheOnlineCountAndStopWithTheServer) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    ASSERT_TRUE(send("GET", "/api/poll?cid=abc"));
    EXPECT_EQ(t.page->hostServer().remoteOnlineCount(), 1);
    const auto serverTs = t.page->hostServer().serverTs();

    t.page->_markHostInteraction();
    t.page->hostServer()._startStatePolling();
    ASSERT_TRUE(t.page->hostServer().serverPollTimer());
    EXPECT_EQ(t.page->hostServer().serverPollTimer()->interval(), 0);
    runCycle(t);
    EXPECT_EQ(t.page->hostServer().serverPollTimer()->interval(), 50) << "interaction just now";
    // Wall time moves on between cycles (advancing the timers would also run out the requests'
    // own time-outs while they wait for this loop).
    t.clock.setWallMicros(t.clock.nowMicros() + 3'000'000);
    runCycle(t);
    EXPECT_EQ(t.page->hostServer().serverPollTimer()->interval(), 100) << "interaction 3 s ago";
    t.clock.setWallMicros(t.clock.nowMicros() + 3'000'000);
    runCycle(t);
    EXPECT_EQ(t.page->hostServer().serverPollTimer()->interval(), 500) << "idle";

    // The remote stopped polling more than 5 s ago: the host's own poll dropped it.
    EXPECT_EQ(t.page->hostServer().remoteOnlineCount(), 0);
    // Its own documents equal its state: nothing was applied, nothing logged, no marker moved.
    EXPECT_EQ(t.page->hostServer().serverTs(), serverTs);
    EXPECT_FALSE(logOf(*t.page).contains(QStringLiteral("konnte"))) << logOf(*t.page).toStdString();

    kvoWait(t.page->hostServer()._stopServer());
    EXPECT_FALSE(t.page->hostServer().serverPollTimer());
    kvoWait(t.page->hostServer()._startServer());
    EXPECT_FALSE(t.page->hostServer().serverPollTimer()) << "starting the server never starts the poll";
}

// A poll on its way when the page goes ends with the disposal, without the event loop: at the exit
// of the program no loop runs again, and a poll left waiting would never end.
TEST(DesktopPageSelfPoll, DisposalEndsAPollOnItsWay) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    const QStringList logsBefore = t.page->_logs;
    QCoro::Task<> poll = t.page->hostServer()._pollServerState();
    ASSERT_FALSE(poll.isReady()) << "the request to the own server is on its way";
    EXPECT_TRUE(t.page->hostServer().serverStatePollRunning());

    t.page->dispose();
    EXPECT_TRUE(poll.isReady());
    EXPECT_FALSE(t.page->hostServer().serverPollTimer()) << "no next cycle";
    EXPECT_EQ(t.page->_logs, logsBefore) << "an ended poll is no failure";
}

TEST(DesktopPageSelfPoll, AnExplicitReadLogsItsFailureAndAPollStaysSilent) {
    KvoTestPage t;
    // No server: both reads fail; only the explicit one says so.
    kvoWait(t.page->hostServer()._loadServerState(true));
    EXPECT_FALSE(logOf(*t.page).contains(QStringLiteral("Server-State konnte nicht geladen werden: ")));
    kvoWait(t.page->hostServer()._loadServerState());
    EXPECT_TRUE(logOf(*t.page).contains(QStringLiteral("Server-State konnte nicht geladen werden: ")));
}

// The document of a large library is parsed on a worker: the read still delivers it whole, and a
// disposal while the worker parses ends the read at once, as it ends the requests under way.
TEST(DesktopPageSelfPoll, ALargeLibrarysDocumentIsParsedOnAWorkerAndDisposalEndsThatParse) {
    KvoTestPage t;
    KvoTeamList teams;
    for (int i = 0; i < 250; ++i) {
        KvoSegmentList cuts;
        for (int c = 0; c < 5; ++c) {
            cuts.append(KvoSegment(
                KvoSegment::Fields{.name = QStringLiteral("Teil %1 ").arg(c) + QString(100, QLatin1Char('x')),
                                   .start = c * 8.0,
                                   .end = c * 8.0 + 8.0,
                                   .syncId = QStringLiteral("cut-%1-%2").arg(i).arg(c)}));
        }
        teams.append(KvoTeam(KvoTeam::Fields{
            .id = QStringLiteral("t%1").arg(i), .name = QStringLiteral("Team %1").arg(i), .segments = cuts}));
    }
    t.page->teamLibrary().setTeams(teams);
    t.page->teamLibrary().setCurrentId(QStringLiteral("t0"));
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    const std::optional<RawResponse> document = send("GET", "/api/state");
    ASSERT_TRUE(document);
    ASSERT_GT(document->body.size(), 256 * 1024) << "large enough for the worker";

    // An explicit read logs what fails: this one is read whole.
    kvoWait(t.page->hostServer()._loadServerState());
    EXPECT_FALSE(logOf(*t.page).contains(QStringLiteral("konnte"))) << logOf(*t.page).toStdString();
    ASSERT_EQ(t.page->teamLibrary().teams().size(), 250);
    EXPECT_EQ(t.page->teamLibrary().teams().last().segments().size(), 5);

    QCoro::Task<> read = t.page->hostServer()._loadServerState(true);
    ASSERT_TRUE(until([&] { return t.page->hostServer().ownServerParseRunning(); }));
    ASSERT_FALSE(read.isReady());
    t.page->dispose();
    EXPECT_TRUE(read.isReady()) << "the read ended with the disposal, not with an event loop";
    EXPECT_FALSE(t.page->hostServer().ownServerParseRunning());
}

TEST(DesktopPagePower, RouteOpensClosesAndStartsTheCommandForTheHostAndAnOpenDialog) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());

    EXPECT_EQ(jsonOf(send("GET", "/api/power_dialog")),
              KvoJson::parse(R"({"ok":true,"action":"","supported":true})"));
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());

    // A caller on the network cannot power off while the dialog is closed.
    const KvoHttpServerResponse closed =
        t.page->hostServer()._applyPowerDialogRoute(networkRequest(R"({"action":"poweroff"})"));
    EXPECT_EQ(closed.status, 409);
    EXPECT_EQ(jsonOfBody(closed),
              KvoJson::parse(R"({"ok":false,"action":"poweroff","error":"power_dialog_closed"})"));
    EXPECT_TRUE(t.powerCommands.isEmpty());
    // Nor can a browser page on the host itself, also one of the host's own origin.
    KvoHttpServerRequest page = networkRequest(R"({"action":"poweroff"})");
    page.peerAddress = QHostAddress(QHostAddress::LocalHost);
    page.headers.append(qMakePair(QByteArray("Origin"), QByteArray("http://127.0.0.1:8000")));
    t.page->hostServer()._applyPowerDialogRoute(page);
    EXPECT_TRUE(t.powerCommands.isEmpty());

    // The remote's flow: open (its name is only shown), then, once the overlay has shown long
    // enough, the action.
    t.page->_bootDone = true;
    t.page->hostServer()._applyPowerDialogRoute(
        networkRequest(R"({"action":"open","cid":"r1","cname":" Handy; reboot ","source":"x"})"));
    EXPECT_TRUE(t.page->hostServer().powerDialogOpen());
    EXPECT_EQ(t.page->hostServer().powerDialogSource(), QStringLiteral("Handy; reboot"));
    t.clock.advance(kvoPowerConfirmDelayMs);
    EXPECT_EQ(t.page->hostServer()
                  ._applyPowerDialogRoute(networkRequest(R"({"action":"shutdown","cid":"r1"})"))
                  .status,
              200);
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
    ASSERT_EQ(t.powerCommands.size(), 1);
    EXPECT_EQ(t.powerCommands[0], (QStringList{QStringLiteral("systemctl"), QStringLiteral("poweroff")}));
    t.page->hostServer()._applyPowerDialogRoute(networkRequest(R"({"action":"reboot","cid":"r1"})"));
    EXPECT_EQ(t.powerCommands.size(), 1) << "the dialog is closed again";

    // Over HTTP from the host itself: open without a name, then reboot.
    EXPECT_EQ(jsonOf(send("POST", "/api/power_dialog", R"({"action":"open"})"))["action"], "open");
    EXPECT_EQ(t.page->hostServer().powerDialogSource(), QStringLiteral("Remote"));
    send("POST", "/api/power_dialog", R"({"action":"reboot"})");
    ASSERT_EQ(t.powerCommands.size(), 2);
    EXPECT_EQ(t.powerCommands[1], (QStringList{QStringLiteral("systemctl"), QStringLiteral("reboot")}));
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
}

// A power action from the network runs only for the caller that opened the dialog, and only once
// the overlay has shown for 3 s, so that the host can still cancel it.
TEST(DesktopPagePower, NetworkConfirmationNeedsTheOpenerAndThreeSecondsOnScreen) {
    struct Case {
        const char* name;
        const char* confirmBody;
        const char* confirmPeer;
        int afterMs;
        bool openedOnHost;   // the host's power button opened it instead of the caller
        bool cancelledFirst; // another caller (or the host) cancelled before
        bool bootDone;       // the overlay is on screen
        int expectedStatus;
        const char* expectedError;
    };
    const Case cases[] = {
        {"the opener after 3 s", R"({"action":"poweroff","cid":"r1"})", "192.168.1.30", 3000, false, false,
         true, 200, nullptr},
        {"the opener after 2.999 s", R"({"action":"poweroff","cid":"r1"})", "192.168.1.30", 2999, false,
         false, true, 409, "power_dialog_too_early"},
        {"another caller id", R"({"action":"reboot","cid":"r2"})", "192.168.1.30", 5000, false, false, true,
         403, "power_dialog_other_caller"},
        {"the same id from another device", R"({"action":"poweroff","cid":"r1"})", "192.168.1.31", 5000,
         false, false, true, 403, "power_dialog_other_caller"},
        {"a caller without an id", R"({"action":"poweroff"})", "192.168.1.30", 5000, false, false, true, 403,
         "power_dialog_other_caller"},
        {"opened on the host", R"({"action":"poweroff","cid":"r1"})", "192.168.1.30", 5000, true, false, true,
         403, "power_dialog_other_caller"},
        {"cancelled overlay", R"({"action":"poweroff","cid":"r1"})", "192.168.1.30", 5000, false, true, true,
         409, "power_dialog_closed"},
        {"overlay still hidden by the boot", R"({"action":"poweroff","cid":"r1"})", "192.168.1.30", 5000,
         false, false, false, 409, "power_dialog_too_early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoTestPage t;
        t.page->_bootDone = c.bootDone;
        KvoHostScreenModel host;
        if (c.openedOnHost) {
            host.setPageState(t.page.get());
            host.openPowerDialog();
        } else {
            EXPECT_EQ(
                t.page->hostServer()
                    ._applyPowerDialogRoute(networkRequest(R"({"action":"open","cid":"r1","cname":"Handy"})"))
                    .status,
                200);
        }
        ASSERT_TRUE(t.page->hostServer().powerDialogOpen());
        if (c.cancelledFirst) {
            t.clock.advance(1000);
            KvoHttpServerRequest cancel = networkRequest(R"({"action":"cancel","cid":"r2"})");
            EXPECT_EQ(t.page->hostServer()._applyPowerDialogRoute(cancel).status, 200)
                << "anybody may cancel";
            ASSERT_FALSE(t.page->hostServer().powerDialogOpen());
            t.clock.advance(c.afterMs - 1000);
        } else {
            t.clock.advance(c.afterMs);
        }
        KvoHttpServerRequest confirm = networkRequest(c.confirmBody);
        confirm.peerAddress = QHostAddress(QString::fromLatin1(c.confirmPeer));
        const KvoHttpServerResponse answer = t.page->hostServer()._applyPowerDialogRoute(confirm);
        EXPECT_EQ(answer.status, c.expectedStatus);
        const KvoJson json = jsonOfBody(answer);
        if (c.expectedError) {
            EXPECT_EQ(json["ok"], false);
            EXPECT_EQ(json["error"], c.expectedError);
            EXPECT_TRUE(t.powerCommands.isEmpty());
            EXPECT_EQ(t.page->hostServer().powerDialogOpen(), !c.cancelledFirst)
                << "a refusal leaves the dialog as it is";
            EXPECT_TRUE(logOf(*t.page).contains(QStringLiteral("Power-Aktion abgelehnt: ") +
                                                QString::fromLatin1(c.expectedError)));
        } else {
            EXPECT_EQ(json["ok"], true);
            ASSERT_EQ(t.powerCommands.size(), 1);
            EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
        }
    }
}

TEST(DesktopPagePower, OverlayActionsRunTheCommandOnceWithOrWithoutTheServer) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    t.page->hostServer().setPowerDialog(true, QString());
    kvoWait(t.page->hostServer()._sendPowerDialogAction(QStringLiteral("cancel")));
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
    EXPECT_TRUE(t.powerCommands.isEmpty());

    t.page->hostServer().setPowerDialog(true, t.page->hostServer().powerDialogSource());
    kvoWait(t.page->hostServer()._sendPowerDialogAction(QStringLiteral("poweroff")));
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
    ASSERT_EQ(t.powerCommands.size(), 1) << logOf(*t.page).toStdString();
    EXPECT_EQ(t.powerCommands[0], (QStringList{QStringLiteral("systemctl"), QStringLiteral("poweroff")}));

    kvoWait(t.page->hostServer()._stopServer());
    t.page->hostServer().setPowerDialog(true, t.page->hostServer().powerDialogSource());
    kvoWait(t.page->hostServer()._sendPowerDialogAction(QStringLiteral("reboot")));
    EXPECT_FALSE(t.page->hostServer().powerDialogOpen());
    ASSERT_EQ(t.powerCommands.size(), 2);
    EXPECT_EQ(t.powerCommands[1], (QStringList{QStringLiteral("systemctl"), QStringLiteral("reboot")}));

    t.powerCommandError = QStringLiteral("nicht erlaubt");
    kvoWait(t.page->hostServer()._sendPowerDialogAction(QStringLiteral("poweroff")));
    EXPECT_TRUE(
        logOf(*t.page).contains(QStringLiteral("systemctl konnte nicht gestartet werden: nicht erlaubt")));
}

// The overlay's one action failed to reach the server: the dialog closes, nothing runs and the
// log says why, so the host is never left behind an overlay whose buttons are spent.
TEST(DesktopPagePower, AnActionThatCannotBeSentClosesTheDialog) {
    for (const QString& action : {QStringLiteral("poweroff"), QStringLiteral("cancel")}) {
        KvoTestPage t;
        kvoWait(t.page->hostServer()._startServer(true));
        ASSERT_TRUE(t.page->_serverRuns());
        t.page->hostServer().httpServer()->stop(); // the page still takes it for running
        t.page->hostServer().setPowerDialog(true, t.page->hostServer().powerDialogSource());
        kvoWait(t.page->hostServer()._sendPowerDialogAction(action));
        EXPECT_FALSE(t.page->hostServer().powerDialogOpen()) << action.toStdString();
        EXPECT_TRUE(t.powerCommands.isEmpty()) << action.toStdString();
        EXPECT_TRUE(logOf(*t.page).contains(QStringLiteral("Power-Aktion konnte nicht gesendet werden: ")))
            << action.toStdString();
    }
}
