// The page's server on 127.0.0.1 and the port the test main picked (KVO_SERVER_BIND/PORT).
#include "audio/kvo_host_playback.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "stage/kvo_brimlo_mode.h"

#include "control_center/kvo_zip_archive.h"
#include "server/kvo_host_server.h"
#include "server/kvo_http_server.h"
#include "server/kvo_remote_registry.h"
#include "server/kvo_server_router.h"
#include "store/kvo_team_library.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// An unparsable body becomes a default-constructed value, so a broken answer fails in the caller's
// comparison of a field instead of dereferencing a result that holds no value.
KvoJson jsonOf(const RawResponse& response) {
    const KvoJsonResult parsed = kvoParseJson(response.body);
    return parsed.ok() ? *parsed.value : KvoJson();
}

// Uses a fresh client per call, so no request rides on the connection of an earlier one. A test
// that needs the connection afterwards, such as the restart test, holds its own RawHttpClient.
std::optional<RawResponse> get(quint16 port, const QByteArray& target) {
    RawHttpClient client(port);
    client.send(rawRequest("GET", target));
    return client.read();
}

// Matches a part of a line anywhere in the page's log. The log is not emptied between steps, so a
// text logged by an earlier step of the same test also counts: check for wording that only the
// step in question writes.
bool logged(const KorvantoDesktopPageState& page, const QString& text) {
    for (const QString& line : page._logs) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

// One page goes through start, stop, a second stop and another start, and its state markers are
// compared across the whole run. The steps build on each other, so their order matters.
TEST(DesktopPageServer, StartsServesAndStopsKeepingItsMarkers) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns()) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(t.page->hostServer().serverStarting());
    const quint16 port = kvoServerPort();
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Starte nativen Sarn-Server automatisch...")));
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Nativer Sarn-Server läuft auf http://")));
    EXPECT_TRUE(t.page->hostServer().hostUrl().endsWith(QStringLiteral(":%1/").arg(port)))
        << t.page->hostServer().hostUrl().toStdString();
    // The markers come from the page's fake clock, which stands still here, so exact equality
    // holds although the values are times.
    EXPECT_EQ(t.page->hostServer().serverTs(), t.clock.nowSeconds());
    EXPECT_EQ(t.page->hostServer().teamsTs(), t.page->hostServer().serverTs());

    const std::optional<RawResponse> state = get(port, "/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    EXPECT_EQ(jsonOf(*state)["server_ts"], t.clock.nowSeconds());

    // Read before the stop, since the comparison after the second start needs the value of the
    // first one.
    const auto marker = t.page->hostServer().serverTs();
    kvoWait(t.page->hostServer()._stopServer());
    EXPECT_FALSE(t.page->hostServer().serverRunning());
    EXPECT_EQ(t.page->hostServer().httpServer(), nullptr);
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Stoppe nativen Sarn-Server...")));
    // Checks the port itself and not only the page's flags: a listener left behind would still
    // accept this connection.
    RawHttpClient refused(port);
    EXPECT_FALSE(refused.isConnected());
    kvoWait(t.page->hostServer()._stopServer());
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Server ist bereits gestoppt.")));

    // Moves the clock by 5 s, so a start that stamped the markers anew would give marker + 5 and
    // fail the last check; without this step old and new times would be equal.
    t.clock.advance(5000);
    kvoWait(t.page->hostServer()._startServer());
    EXPECT_TRUE(t.page->_serverRuns());
    // The line of the first start has "automatisch" before the dots and so does not contain this
    // text; the match can only come from the start without the argument.
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Starte nativen Sarn-Server...")));
    EXPECT_EQ(t.page->hostServer().serverTs(), marker) << "markers survive a stop";
}

namespace {

// The answer, and whether the state file held the text when the answer was ready.
QCoro::Task<std::pair<int, bool>> serverAnswerAndFile(QCoro::Task<KvoHttpServerResponse> answering,
                                                      QString stateFile, QByteArray text) {
    // The file is read in the same resumption that delivers the answer, with no turn of the event
    // loop in between that could let a late save go unnoticed. The parameters are taken by value
    // because the coroutine's frame must own them while it is suspended.
    const KvoHttpServerResponse answer = co_await answering;
    co_return std::make_pair(answer.status, kvoReadFileBytes(stateFile).contains(text));
}

} // namespace

// A save still waiting for its turn is written before the state leaves for a remote or a peer: a
// crash right after the answer must not take back what they saw. The save's files are written on
// the worker; the answer waits for them without holding the event loop.
TEST(DesktopPageServer, StateAnswersWriteAWaitingSaveFirst) {
    // The routes are installed on a router of the test's own and called directly, without a
    // running server, so the test holds the answer's task and can look at it before it is
    // finished.
    KvoTestPage t;
    KvoServerRouter router(t.clock);
    t.page->hostServer()._installServerRoutes(router);
    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Gezeigt")))});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    for (const QByteArray& path :
         {QByteArray("/api/state"), QByteArray("/api/poll"), QByteArray("/api/pellar/events")}) {
        // Removed on each pass, or the text written for the previous path would still be in the
        // file and the check would pass without a new save.
        QFile::remove(t.stateFile());
        // The returned task is not awaited: the save must still be waiting for its turn when the
        // request arrives.
        t.page->teamLibrary().saveLocalState();
        ASSERT_TRUE(t.page->teamLibrary().saveRequests().pending()) << path.toStdString();
        KvoHttpServerRequest request;
        request.method = "GET";
        request.target = path;
        request.path = path;
        request.peerAddress = QHostAddress::LocalHost;
        // The handler runs up to its first suspension within this call. The two checks below
        // therefore see the state before the event loop has turned: the answer is not ready, yet
        // the save has already left the waiting queue.
        QCoro::Task<KvoHttpServerResponse> answering = router.handle(request);
        EXPECT_FALSE(answering.isReady()) << path.toStdString() << ": the save is still being written";
        EXPECT_FALSE(t.page->teamLibrary().saveRequests().pending())
            << path.toStdString() << ": started at once";
        const auto [status, written] =
            kvoWait(serverAnswerAndFile(std::move(answering), t.stateFile(), "Gezeigt"));
        EXPECT_TRUE(written) << path.toStdString();
        EXPECT_EQ(status, 200) << path.toStdString();
    }
}

// A restart has to clear what belongs to live connections (last-seen times, online count) while
// keeping what belongs to the remote itself (its profile).
TEST(DesktopPageServer, RestartDropsOpenConnectionsAndTheLiveRemotes) {
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns());
    const quint16 port = kvoServerPort();
    // This client stays in scope over the restart, because the test later waits for the server to
    // close exactly this connection.
    RawHttpClient remote(port);
    remote.send(rawRequest("GET", "/api/poll?cid=abc"));
    ASSERT_TRUE(remote.read());
    EXPECT_EQ(t.page->hostServer().remoteOnlineCount(), 1);

    kvoWait(t.page->hostServer()._restartServerFromShortcut());
    EXPECT_TRUE(logged(*t.page, QStringLiteral("F5: Server wird neu gestartet...")));
    EXPECT_TRUE(remote.waitClosed()) << "the keep-alive connection is dropped";
    EXPECT_TRUE(t.page->_serverRuns());
    EXPECT_EQ(t.page->hostServer().remoteOnlineCount(), 0);
    EXPECT_TRUE(t.page->hostServer().remoteLastSeen().isEmpty());
    EXPECT_NE(t.page->hostServer().remoteProfiles().find(QStringLiteral("abc")), nullptr) << "profiles stay";
    // The same port answers again, so the restart both released it and bound it anew.
    EXPECT_TRUE(get(port, "/api/ping"));
}

TEST(DesktopPageServer, ATakenPortLeavesTheServerStopped) {
    // Takes the port before the page tries to, and lives until the end of the test; were it
    // destroyed earlier, the port would be free again and the start could succeed.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, kvoServerPort()));
    KvoTestPage t;
    kvoWait(t.page->hostServer()._startServer(true));
    EXPECT_FALSE(t.page->hostServer().serverRunning());
    EXPECT_FALSE(t.page->hostServer().serverStarting());
    EXPECT_EQ(t.page->hostServer().httpServer(), nullptr);
    EXPECT_TRUE(logged(*t.page, QStringLiteral("Nativer Server konnte nicht gestartet werden: ")));
    // The marker stays without a value after the failed start, so nothing can mistake the attempt
    // for a state that was served.
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value());
}

TEST(DesktopPagePushState, AppliesWhatTheBodyHoldsAndMovesTheMarkers) {
    KvoTestPage t;
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A")))});
    // Both markers start at 1.0, far from the clock's time, so it shows which of them a push
    // moves.
    t.page->hostServer().setStateMarkers(1.0, 1.0);
    // The main track plays and cut 3 is active beforehand; otherwise the checks that the push
    // clears both would hold without it doing anything.
    t.page->hostPlayback().state()._mainPlaying = true;
    t.page->hostPlayback().state()._activeCutIndex = 3;
    // Each field tests one reading rule. The text "40" is read as 40, and 140 is cut to 100. A
    // fade-out of 30 becomes 10 and 0 minutes becomes 1, the ends of their ranges. The blank
    // overlay, the segment -1 and the null currentId each end up as no value.
    kvoWait(t.page->hostServer()._applyNativePushState(KvoJson::parse(R"({
        "volMain": "40", "volCz": 140, "volSally": "laut", "czRepeat": "3", "competitionMode": 1,
        "isPlaying": true, "activeExtraTrackId": "x1", "activeOverlay": "  ", "activeSegment": -1,
        "extraTrackFadeOutSeconds": 30, "extraTrackPlayedVisibleMinutes": 0, "currentId": null})")));
    EXPECT_EQ(t.page->hostPlayback().state()._volMain, 40);
    EXPECT_EQ(t.page->hostPlayback().state()._volCz, 100);
    EXPECT_EQ(t.page->hostPlayback().state()._volSally, 50) << "unreadable: the current value";
    EXPECT_EQ(t.page->hostPlayback().state()._czRepeat, QStringLiteral("3"));
    EXPECT_FALSE(t.page->_brimlo->_competitionMode) << "only the JSON value true";
    EXPECT_FALSE(t.page->hostPlayback().state()._mainPlaying)
        << "isPlaying with an active extra track is not the main track";
    EXPECT_EQ(t.page->hostPlayback().state()._activeExtraTrackId, QStringLiteral("x1"));
    EXPECT_EQ(t.page->hostPlayback().state()._activeOverlay, std::nullopt);
    EXPECT_EQ(t.page->hostPlayback().state()._activeCutIndex, std::nullopt);
    EXPECT_EQ(t.page->hostPlayback().state()._extraTrackFadeOutSeconds, 10);
    EXPECT_EQ(t.page->hostPlayback().state()._extraTrackPlayedVisibleMinutes, 1);
    EXPECT_EQ(t.page->teamLibrary().currentId(), std::nullopt);
    EXPECT_EQ(t.page->teamLibrary().teams().size(), 1) << "no teams in the body: the list stays";
    EXPECT_EQ(t.page->hostServer().serverTs(), t.clock.nowSeconds());
    EXPECT_EQ(t.page->hostServer().teamsTs(), 1.0) << "without teams only the state marker moves";
    EXPECT_TRUE(QFile::exists(t.stateFile()));

    // 10 ms are enough to tell this push's time from the first one's, so equal markers afterwards
    // prove that both moved now.
    t.clock.advance(10);
    // None of the three entries gives a team: a number, an object whose id is blank, and a bare
    // string. The list is still present, which is what sets it apart from the first body, where
    // the teams stayed. The segment 1.5 is rounded to 2.
    kvoWait(t.page->hostServer()._applyNativePushState(
        KvoJson::parse(R"({"teams": [1, {"id": "  "}, "b"], "activeSegment": 1.5,
                                                             "isPlaying": true})")));
    EXPECT_TRUE(t.page->teamLibrary().teams().isEmpty()) << "a list without a usable team empties the teams";
    EXPECT_EQ(t.page->hostServer().teamsTs(), t.clock.nowSeconds());
    EXPECT_EQ(t.page->hostServer().serverTs(), t.page->hostServer().teamsTs());
    EXPECT_EQ(t.page->hostPlayback().state()._activeCutIndex, 2);
    EXPECT_TRUE(t.page->hostPlayback().state()._mainPlaying) << "this body names no extra track";
}

// The document is built twice: first for the master remote while it is online, then for a caller
// without an id after the remote has gone quiet.
TEST(DesktopPageStateDocument, PublishesTheSelectedPellarTeamsAndTheRegistry) {
    KvoTestPage t;
    // The stored ids are trimmed and blank ones dropped, so these three entries are published as
    // "a" and "b".
    t.preferences->setStringList(QStringLiteral("kvo_remote_standalone_team_ids"),
                                 {QStringLiteral(" a "), QString(), QStringLiteral("b")});
    t.page->hostServer().setMasterRemoteId(QStringLiteral("m1"));
    KvoHttpServerRequest poll;
    poll.query = "cid=m1&cname=Chef";
    poll.peerAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    // Registering the poll puts m1 into the registry at the current clock time; the online count
    // and the remotes list of the payload below rest on it.
    t.page->hostServer()._registerNativeRemote(poll);
    const KvoJson master = t.page->hostServer()._nativeStatePayload(QStringLiteral("m1"));
    EXPECT_EQ(master["pellarSelectedTeamIds"], KvoJson::array({"a", "b"}));
    EXPECT_EQ(master["remoteControlAllowed"], true);
    EXPECT_EQ(master["remoteRole"], "master");
    EXPECT_EQ(master["remoteOnlineCount"], 1);
    EXPECT_EQ(master["remotes"][0]["role"], "master");
    EXPECT_FALSE(master.contains("pellarSongs"));

    // After 5.5 s without a poll the remote is still listed, only marked as offline: the entry
    // outlasts the online window.
    t.clock.advance(5500);
    // The second argument adds pellarSongs, which the first payload must not contain; with no
    // songs it is an empty array, not a missing field.
    const KvoJson later = t.page->hostServer()._nativeStatePayload(QString(), true);
    EXPECT_EQ(later["remoteControlAllowed"], false);
    EXPECT_EQ(later["remoteOnline"], false) << "not seen for 5.5 s";
    EXPECT_EQ(later["remotes"][0]["online"], false);
    EXPECT_EQ(later["pellarSongs"], KvoJson::array());
}

// Every route that takes a caller's cid from its query registers the caller, whatever it answers;
// the others never do.
TEST(DesktopPageServer, RoutesWithACidRegisterTheirCaller) {
    KvoTestPage t;
    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alpha")))});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns()) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    const quint16 port = kvoServerPort();
    // Every row has a cid of its own, so a row cannot pass on the registration left by another.
    struct Case {
        QByteArray method;
        QByteArray target;
        QString cid;
        bool registered;
    };
    // The package route appears with and without a teamId, since both forms have to register the
    // caller. The last two rows are the counterpart: they carry a cid too but must leave no trace
    // of it.
    const Case cases[] = {
        {"GET", "/api/state?cid=state-1", QStringLiteral("state-1"), true},
        {"GET", "/api/teams?cid=teams-1", QStringLiteral("teams-1"), true},
        {"GET", "/api/poll?cid=poll-1", QStringLiteral("poll-1"), true},
        {"GET", "/api/remote_profile?cid=profile-1", QStringLiteral("profile-1"), true},
        {"GET", "/api/team_package?cid=package-1", QStringLiteral("package-1"), true},
        {"GET", "/api/team_package?teamId=a&cid=package-2&cname=Tablet", QStringLiteral("package-2"), true},
        {"GET", "/api/ping?cid=ping-1", QStringLiteral("ping-1"), false},
        {"GET", "/api/files?cid=files-1", QStringLiteral("files-1"), false},
    };
    for (const Case& c : cases) {
        RawHttpClient client(port);
        client.send(rawRequest(c.method, c.target));
        const std::optional<RawResponse> response = client.read();
        ASSERT_TRUE(response) << c.target.toStdString();
        EXPECT_EQ(response->status, 200) << c.target.toStdString();
        // The registry keys a remote by "id:" plus its cid, so cid=poll-1 is looked up as
        // "id:poll-1".
        EXPECT_EQ(t.page->hostServer().remoteLastSeen().contains(QStringLiteral("id:") + c.cid), c.registered)
            << c.target.toStdString();
    }
    const std::optional<RawResponse> remotes = get(port, "/api/remotes");
    ASSERT_TRUE(remotes);
    const KvoJson listed = jsonOf(*remotes)["remotes"];
    // The lambda is called on the spot, so listedIds is the finished list and not a function. A
    // remote without an id adds an empty text instead of throwing.
    const auto listedIds = [&listed]() {
        QStringList ids;
        for (const KvoJson& remote : listed) {
            ids.append(QString::fromStdString(remote.value("id", std::string())));
        }
        return ids;
    }();
    EXPECT_TRUE(listedIds.contains(QStringLiteral("package-1"))) << listed.dump();
    EXPECT_TRUE(listedIds.contains(QStringLiteral("package-2"))) << listed.dump();
    // Six of the eight rows register. The clock does not move during the loop, so the first of
    // them is still online when the last is counted, and this request has no cid that would add a
    // seventh.
    EXPECT_EQ(jsonOf(*remotes)["remoteOnlineCount"], 6);
}

// A remote that leaves may have a poll under way that reaches the host after its notice (another
// connection, read later): what it sent before the notice does not list it online again. What it
// sends after the notice does (it came back), and so does anything once the online window after the
// notice has passed, or when the notice carried no sending time.
TEST(DesktopPageServer, APollSentBeforeARemotesLeaveNoticeDoesNotBringItBack) {
    KvoTestPage t;
    t.page->teamLibrary().setTeams(
        {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alpha")))});
    kvoWait(t.page->hostServer()._startServer(true));
    ASSERT_TRUE(t.page->_serverRuns()) << t.page->_logs.join(QLatin1Char('\n')).toStdString();
    const quint16 port = kvoServerPort();
    const QString key = QStringLiteral("id:tab-1");
    const auto online = [&t, &key] { return t.page->hostServer().remoteLastSeen().contains(key); };
    const auto leave = [port](const QByteArray& body) {
        RawHttpClient client(port);
        client.send(rawRequest("POST", "/api/remote_disconnect", "Content-Type: application/json\r\n", body));
        const std::optional<RawResponse> response = client.read();
        return response && response->status == 200;
    };
    // Says only that an answer came. Whether the poll brought the remote back is asked separately
    // through online(), because an outdated poll is answered as well.
    const auto poll = [port](const QByteArray& sentAt) {
        return get(port, "/api/state?cid=tab-1&cname=Tablet&native=1&t=" + sentAt).has_value();
    };

    ASSERT_TRUE(poll("1700000001000"));
    ASSERT_TRUE(online());
    ASSERT_TRUE(leave(R"({"cid":"tab-1","cname":"Tablet","native":true,"sentAt":1700000002000})"));
    EXPECT_FALSE(online());
    struct Case {
        const char* what;
        QByteArray sentAt;
        bool online;
    };
    // The rows run in order on the same remote and share its state. Against the notice at ...2000,
    // the times ...1999 and ...2000 are ignored and ...2001 lists it again. The last row depends
    // on that: ...1500 is older than the notice, but the remote is back by then and stays online.
    const Case cases[] = {
        {"a poll sent before the notice", "1700000001999", false},
        {"a poll sent in the notice's millisecond", "1700000002000", false},
        {"a poll sent after the notice", "1700000002001", true},
        {"an older poll after the remote came back", "1700000001500", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(poll(c.sentAt)) << c.what;
        EXPECT_EQ(online(), c.online) << c.what;
    }

    // A second notice is needed, as the rows above left the remote online. Its time, ...9000, is
    // later than the poll's ...8000, so that poll is held back.
    ASSERT_TRUE(leave(R"({"cid":"tab-1","sentAt":1700000009000})"));
    ASSERT_TRUE(poll("1700000008000"));
    EXPECT_FALSE(online()) << "inside the online window after the notice";
    // Goes 1 ms past the window. The next poll carries the same sending time as the refused one,
    // so only the host's clock can make the difference.
    t.clock.advanceMicros(kvoRemoteOnlineWindowMicros + 1000);
    ASSERT_TRUE(poll("1700000008000"));
    EXPECT_TRUE(online()) << "once the window after the notice has passed";

    // Without sentAt there is nothing to compare a poll with, so even the oldest time used in this
    // test lists the remote again.
    ASSERT_TRUE(leave(R"({"cid":"tab-1"})"));
    EXPECT_FALSE(online());
    ASSERT_TRUE(poll("1700000001000"));
    EXPECT_TRUE(online()) << "a notice without a sending time";
}

// A change whose save cannot write the state file (a folder lies where it belongs) is answered as
// failed, whichever door it came in by; a change answered as done is there after a restart.
TEST(DesktopPageServer, AChangeWhoseSaveFailsIsAnsweredAsFailed) {
    // Each door runs twice, once with a writable state file as the control and once without. The
    // control shows that the request is valid, so the failure in the other pass comes from the
    // save and not from a rejected body.
    struct Door {
        const char* name;
        QByteArray path;
        QByteArray body;
        const char* stored; // a text the saved teams hold once the change is stored
    };
    QTemporaryDir packageFolder;
    const QString zip = packageFolder.filePath(QStringLiteral("in.zip"));
    kvoWriteZipFile(zip, {{QStringLiteral("teams.json"), R"([{"id":"n","name":"Aus dem Paket"}])"}});
    // The cut edit needs an existing target: it names team "a" and index 0, which the seeded team
    // with its one segment provides. The other two bring their teams along.
    const Door doors[] = {
        {"pushed state", "/api/push_state", R"({"teams":[{"id":"a","name":"Gepusht"}]})", "Gepusht"},
        {"remote's cut edit", "/api/cmd",
         R"({"action":"update_segment","teamId":"a","index":0,"name":"Umbenannt"})", "Umbenannt"},
        {"team package", "/api/team_package_import", kvoReadFileBytes(zip), "Aus dem Paket"},
    };
    for (const Door& door : doors) {
        for (const bool writable : {true, false}) {
            SCOPED_TRACE(std::string(door.name) + (writable ? ", writable" : ", not writable"));
            KvoTestPage t;
            KvoServerRouter router(t.clock);
            t.page->hostServer()._installServerRoutes(router);
            KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Alt"));
            team["segments"] = KvoJson::array({KvoJson{{"name", "Intro"}, {"start", 0}, {"end", 2}}});
            t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
            t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
            // Saved and awaited first, so the state file's path and its folder exist before the
            // file is swapped for a folder, and no earlier save is left to interfere.
            kvoWait(t.page->teamLibrary().saveLocalState());
            ASSERT_TRUE(QFile::exists(t.stateFile()));
            if (!writable) {
                ASSERT_TRUE(QFile::remove(t.stateFile()));
                // A folder under the file's name blocks the write for every user, whereas removed
                // write permissions would not stop a test run as root.
                ASSERT_TRUE(QDir().mkpath(t.stateFile()));
            }
            KvoHttpServerRequest request;
            request.method = "POST";
            request.target = door.path;
            request.path = door.path;
            request.peerAddress = QHostAddress::LocalHost;
            request.body = door.body;
            request.bodySize = door.body.size();
            const KvoHttpServerResponse answer = kvoWait(router.handle(request));
            const KvoJsonResult parsed = kvoParseJson(answer.body);
            ASSERT_TRUE(parsed.ok()) << answer.body.toStdString();
            if (!writable) {
                EXPECT_EQ(answer.status, 500) << answer.body.toStdString();
                EXPECT_EQ(kvoField(*parsed.value, "ok"), false);
                EXPECT_TRUE(kvoReadText(kvoField(*parsed.value, "error"))
                                .startsWith(QStringLiteral("Änderung konnte nicht gespeichert werden: ")))
                    << answer.body.toStdString();
                // Nothing was stored on this pass, so there is nothing to look for after a
                // restart.
                continue;
            }
            EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
            // Pending saves must be finished before the restart, or the reload could read a file
            // that is still about to change.
            ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
            t.restart();
            // The teams are loaded anew after the restart, so the check below sees what reached
            // the disk and not what the request left in memory.
            kvoWait(t.page->teamLibrary().loadLocalState());
            KvoJson teams = KvoJson::array();
            for (const KvoTeam& loaded : t.page->teamLibrary().teams()) {
                teams.push_back(loaded.toJson());
            }
            // Searches the whole JSON text because the doors change different places: a team's
            // name for the push and the package, a segment's name for the cut edit.
            EXPECT_NE(kvoJsonCompact(teams).indexOf(door.stored), -1) << kvoJsonCompact(teams).toStdString();
        }
    }
}
