// The remote client against the built program as its host on 127.0.0.2: the mirror follows the
// host's teams and selection, the host lists the remote by name, and the connection goes offline
// when the host dies and comes back when it runs again. Real clock; every wait has a deadline.
#include "kvo_app_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRemoteDeadlineMs = 60000;
// The umlaut, the spaces, "&" and "+" would each change if a step on the way to the host skipped
// or doubled its encoding; HostListsTheRemoteByItsName compares the name exactly.
const QString kRemoteName = QStringLiteral("Jürgen & Co + 1");

// Two teams with t1 selected, so that picking t2 is a visible change. The tests rely on the ids,
// the names, the order and the count of two.
KvoJson remoteClientSeedState() {
    return KvoJson{{"teams",
                    {{{"id", "t1"}, {"name", "Blau"}, {"category", "Senior"}},
                     {{"id", "t2"}, {"name", "Rot"}, {"category", "Junior"}}}},
                   {"currentId", "t1"}};
}

// Each test gets its own host process, home directories and client. The client under test lives in
// the test process, and only the host runs as a separate program.
class RemoteClientHost : public ::testing::Test {
protected:
    // The order matters: address, preferences and state file are in place before the host starts,
    // and the remote's name and saved address are stored before attach() reads them.
    void SetUp() override {
        ASSERT_TRUE(host.home.isValid() && remoteHome.isValid());
        ASSERT_NE(host.port, 0);
        host.bindAddress = QStringLiteral("127.0.0.2");
        kvoWritePlayerModePreferences(host.home);
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(remoteClientSeedState()));
        startHost();
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), kRemoteName);
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base());
        state = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        state->attach(); // reconnects to the saved address
        // Waits for the connection and for both teams, so that a test can read the mirror at once
        // without a wait of its own.
        ASSERT_TRUE(until([this] {
            return state->connection().connected && state->mirror().values.teams.size() == 2;
        })) << host.output.toStdString();
    }
    // GoogleTest calls this even after a failed assertion in SetUp, when state may still be null.
    // The client is disposed while the host is still up, and the host's output is checked only
    // after it has stopped.
    void TearDown() override {
        if (state) {
            state->dispose();
            state.reset();
        }
        http.abortAll(); // the disconnect notice, answered or not
        EXPECT_TRUE(host.stopHost());
        KvoAppHost::expectNoPageFailures(host.output);
    }

    // Returns void because ASSERT_TRUE needs that; a failure leaves only this helper, not its
    // caller.
    void startHost() {
        QString why;
        ASSERT_TRUE(host.startHost(&why)) << why.toStdString();
    }
    QString base() const { return QStringLiteral("http://127.0.0.2:%1").arg(host.port); }
    // False means that the deadline passed. The condition can run many times, so it must bear
    // being repeated.
    static bool until(const std::function<bool()>& condition) {
        return kvoRunUntil(condition, kRemoteDeadlineMs);
    }
    // A request of another client to the host.
    KvoHttpResponse send(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        KvoHttpRequest request;
        request.method = method;
        request.url = QUrl(base() + path);
        request.body = body;
        // A GET without a body goes out without a content type.
        if (!body.isEmpty()) {
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        }
        request.connectTimeoutMs = 10000;
        request.responseTimeoutMs = 30000;
        return kvoWait(otherHttp.send(request));
    }

    KvoAppProcess host;
    // Declaration order matters from here on: preferences takes its path from remoteHome and both
    // HTTP clients take the clock. Members are destroyed in reverse, so state goes before
    // everything it was given.
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    KvoPreferences preferences{remoteHome.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoHttpClient otherHttp{clock};
    KvoNoRemoteNameDialogs names;
    std::unique_ptr<KvoRemotePageState> state;
};

TEST_F(RemoteClientHost, MirrorsTheHostsTeamsAndFollowsAnotherClientsPick) {
    const KvoTeamList teams = state->_visibleTeams();
    ASSERT_EQ(teams.size(), 2);
    EXPECT_EQ(teams[0].id(), "t1");
    EXPECT_EQ(teams[0].name(), "Blau");
    EXPECT_EQ(teams[1].name(), "Rot");
    EXPECT_EQ(state->mirror().values.currentId, "t1");
    EXPECT_EQ(state->connection().connectionError, std::nullopt);

    // The pick goes through otherHttp and state is not told of it, so the mirror can learn of t2
    // only from the host.
    const KvoHttpResponse answer = send("POST", QStringLiteral("/api/cmd"),
                                        R"({"action":"select_team","id":"t2","cid":"other-remote"})");
    ASSERT_TRUE(answer.ok()) << answer.errorMessage.toStdString();
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    ASSERT_TRUE(until([this] { return state->mirror().values.currentId == QStringLiteral("t2"); }));
    ASSERT_TRUE(state->_currentTeam().has_value());
    EXPECT_EQ(state->_currentTeam()->name(), "Rot");
}

TEST_F(RemoteClientHost, HostListsTheRemoteByItsName) {
    // Kept apart from the result of the wait: polling ends once the id is found, so a wrong name
    // fails at once instead of running into the deadline.
    bool listed = false;
    ASSERT_TRUE(until([&] {
        const KvoHttpResponse answer = send("GET", QStringLiteral("/api/remotes"));
        const KvoJsonResult parsed = kvoParseJson(answer.body);
        // A failed or unreadable answer only means another poll; parsed.value is read after this
        // check.
        if (!answer.ok() || answer.status != 200 || !parsed.ok()) {
            return false;
        }
        for (const KvoJson& remote : kvoField(*parsed.value, "remotes")) {
            // Matched by id, because the name is what is being tested.
            if (kvoReadText(kvoField(remote, "id")) == state->connection().remoteId) {
                listed = kvoReadText(kvoField(remote, "name")) == kRemoteName;
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(listed) << "the name arrives unchanged";
}

TEST_F(RemoteClientHost, GoesOfflineWhenTheHostDiesAndBackWhenItRuns) {
    ASSERT_TRUE(host.killHost());
    ASSERT_TRUE(until([this] { return !state->connection().connected; }));
    EXPECT_EQ(state->connection().connectionError, "Keine Verbindung zum Server");
    // Nothing is called on state here: the client has to find the restarted host by itself.
    startHost();
    ASSERT_TRUE(until([this] { return state->connection().connected; }));
    // Waited for separately, so the test does not depend on the error clearing in the same moment
    // as the connection returns.
    ASSERT_TRUE(until([this] { return !state->connection().connectionError.has_value(); }));
    EXPECT_EQ(state->mirror().values.teams.size(), 2);
}

} // namespace

namespace {

// The program itself started in remote mode with a saved address: its root view makes the remote
// client, which reconnects silently, so the host lists it by its name.
TEST_F(RemoteClientHost, ProgramInRemoteModeReconnectsToTheSavedAddress) {
    // A second remote with its own home, next to the fixture's client; its different name tells
    // the two apart in the host's list.
    KvoAppProcess remoteApp;
    ASSERT_TRUE(remoteApp.home.isValid());
    const KvoJson preferences{{"mirel.kvo_app_mode", "remote"},
                              {"mirel.kvo_remote_name", "Zweites Gerät"},
                              {"mirel.kvo_remote_last_server_url", kvoToUtf8(base())}};
    kvoWriteTestFile(kvoPreferencesFileIn(remoteApp.home), kvoJsonCompact(preferences));
    remoteApp.app.setProcessEnvironment(remoteApp.environment());
    // Error output joins standard output, so the page failure check at the end covers both.
    remoteApp.app.setProcessChannelMode(QProcess::MergedChannels);
    remoteApp.app.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(remoteApp.app.waitForStarted(30000));
    const bool listed = until([&] {
        // Collected on each poll, so that a failure message can show what the program printed
        // until then.
        remoteApp.output += remoteApp.app.readAll();
        const KvoHttpResponse answer = send("GET", QStringLiteral("/api/remotes"));
        const KvoJsonResult parsed = kvoParseJson(answer.body);
        if (!answer.ok() || !parsed.ok()) {
            return false;
        }
        for (const KvoJson& remote : kvoField(*parsed.value, "remotes")) {
            if (kvoReadText(kvoField(remote, "name")) == QStringLiteral("Zweites Gerät")) {
                // The id must start with the lower-case kernel name and a hyphen, "linux-" on
                // Linux. Another prefix gives false, so polling goes on and the test fails at the
                // deadline.
                return kvoReadText(kvoField(remote, "id")).startsWith(QSysInfo::kernelType().toLower() + "-");
            }
        }
        return false;
    });
    EXPECT_TRUE(listed) << remoteApp.output.toStdString();
    EXPECT_TRUE(remoteApp.stopHost());
    KvoAppHost::expectNoPageFailures(remoteApp.output);
}

} // namespace
