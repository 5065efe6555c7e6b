// The remote's server switch between two built programs as hosts on 127.0.0.2 and 127.0.0.3, each
// with its own home and server id: the switch follows the new host, and the old one drops the
// remote from its list at once. Real clock; every wait has a deadline.
#include "kvo_app_host.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_server_selection_page_state.h"
#include "remote/kvo_server_selection_views.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Limit in milliseconds for a single until() call, so a test with several waits may run longer
// than this in total.
constexpr int kSwitchDeadlineMs = 60000;

// Keeps the switch page open for the test to use.
class SwitchE2eViews final : public KvoServerSelectionViews {
public:
    // Does not own the page. It is null until showServerSelection() has run and again once owned
    // deletes the page, so the tests assert it before use.
    QPointer<KvoServerSelectionPageState> page;
    std::unique_ptr<KvoServerSelectionPageState> owned;
    QCoro::Task<std::optional<KvoRemoteServerConnection>>
    showServerSelection(KvoServerSelectionPageState* opened) override {
        // Takes over the raw pointer. The page then outlives this coroutine, which lets a test
        // read it until TearDown or the next opening resets owned.
        owned.reset(opened);
        page = opened;
        // The coroutine stays suspended here until the page has an outcome, which a test brings
        // about with submit() or back(). The outcome and the waiting task are named locals, so
        // both live in the coroutine frame across the suspension.
        const auto outcome = opened->outcome();
        auto waiting = kvoWaitFor(outcome);
        co_return co_await waiting;
    }
    // Scanning yields no address, so the only addresses come from the tests' submit() calls.
    QCoro::Task<std::optional<QString>> scanServerAddress() override { co_return std::nullopt; }
};

// Gives no name when asked; SetUp stores "Bank 1" in the preferences instead.
class SwitchE2eNames final : public KvoRemoteNameDialogs {
public:
    QCoro::Task<std::optional<QString>> askRemoteName() override { co_return std::nullopt; }
};

// Turns the end of a task into a flag that until() can poll. The task is taken by value so that it
// lives in this frame, and done must stay valid until the task has ended because it is written
// after the last suspension.
QCoro::Task<> switchE2eRun(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

class RemoteServerSwitchHosts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(remoteHome.isValid());
        seed(hostA, "127.0.0.2", "srv-switch-a", "Blau");
        seed(hostB, "127.0.0.3", "srv-switch-b", "Rot");
        QString why;
        ASSERT_TRUE(hostA.startHost(&why)) << why.toStdString();
        ASSERT_TRUE(hostB.startHost(&why)) << why.toStdString();
        // Name and last server go into the preferences before the page state exists, so that
        // attach() can reach host A without a dialog.
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base(hostA));
        KvoRemotePageDeps deps{clock, http, preferences, names};
        deps.serverSelection.views = &views;
        // Selects the German texts, which the comparison with errorText() depends on.
        deps.serverSelection.english = [] { return false; };
        state = std::make_unique<KvoRemotePageState>(std::move(deps));
        state->attach();
        // Waits for both sides: the remote counts itself connected, and host A lists it as online.
        ASSERT_TRUE(until([this] { return state->connection().connected && listedOn(hostA); }))
            << hostA.output.toStdString();
    }
    void TearDown() override {
        // The page goes before the state that opened it, and requests are aborted before the hosts
        // stop. The check on state is needed because TearDown also runs when an assertion in SetUp
        // failed before state was made.
        views.owned.reset();
        if (state) {
            state->dispose();
            state.reset();
        }
        http.abortAll();
        EXPECT_TRUE(hostA.stopHost());
        EXPECT_TRUE(hostB.stopHost());
        KvoAppHost::expectNoPageFailures(hostA.output);
        KvoAppHost::expectNoPageFailures(hostB.output);
    }

    // Writes a host's files, so it has to run before startHost(). Server id and team name differ
    // between the hosts, which is how the tests tell whose document the remote mirrors.
    static void seed(KvoAppProcess& host, const char* address, const char* serverId, const char* team) {
        ASSERT_TRUE(host.home.isValid());
        ASSERT_NE(host.port, 0);
        host.bindAddress = QString::fromLatin1(address);
        const KvoJson prefs{{"mirel.kvo_app_mode", "player"}, {"mirel.kvo_pellar_server_id", serverId}};
        kvoWriteTestFile(kvoPreferencesFileIn(host.home), kvoJsonCompact(prefs));
        const KvoJson teams{{"teams", {{{"id", "t1"}, {"name", team}}}}, {"currentId", "t1"}};
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(teams));
    }
    // Has no trailing slash; the tests compare it as exact text with serverUrl() and the stored
    // preference.
    static QString base(const KvoAppProcess& host) {
        return QStringLiteral("http://%1:%2").arg(host.bindAddress).arg(host.port);
    }
    static bool until(const std::function<bool()>& condition) {
        return kvoRunUntil(condition, kSwitchDeadlineMs);
    }
    // Whether the host lists this remote as online (a remote that left keeps its profile entry).
    bool listedOn(const KvoAppProcess& host) {
        KvoHttpRequest request;
        request.url = QUrl(base(host) + QStringLiteral("/api/remotes"));
        request.connectTimeoutMs = 10000;
        request.responseTimeoutMs = 30000;
        // Asks through a client of its own, apart from the one the remote uses, and without an id.
        const KvoHttpResponse answer = kvoWait(otherHttp.send(request));
        const KvoJsonResult parsed = kvoParseJson(answer.body);
        if (!answer.ok() || answer.status != 200 || !parsed.ok()) {
            return false;
        }
        for (const KvoJson& remote : kvoField(*parsed.value, "remotes")) {
            // Matches by id, not by the display name. A failed request, a status other than 200 or
            // unreadable JSON gives false just as a missing entry does.
            if (kvoReadText(kvoField(remote, "id")) == state->connection().remoteId) {
                return kvoField(remote, "online").is_boolean() && kvoField(remote, "online").get<bool>();
            }
        }
        return false;
    }

    KvoAppProcess hostA;
    KvoAppProcess hostB;
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    KvoPreferences preferences{remoteHome.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoHttpClient otherHttp{clock};
    SwitchE2eNames names;
    SwitchE2eViews views;
    // Declared last and so destroyed first, while the clock, clients, preferences and views it was
    // given still exist.
    std::unique_ptr<KvoRemotePageState> state;
};

TEST_F(RemoteServerSwitchHosts, TheSwitchFollowsTheNewHostAndTheOldOneDropsTheRemote) {
    EXPECT_EQ(state->mirror().values.pellarServerId, "srv-switch-a");
    bool done = false;
    auto switching = switchE2eRun(state->_openServerSelection(), &done);
    // There is no wait before this check: the page has to be opened before _openServerSelection()
    // first suspends.
    ASSERT_TRUE(views.page);
    ASSERT_TRUE(until([this] { return !views.page->searching(); }));
    ASSERT_FALSE(views.page->tileList().isEmpty());
    EXPECT_EQ(views.page->tileList().at(0).status, KvoServerTileStatus::connected);

    views.page->submit(QStringLiteral(" 127.0.0.3:%1 ").arg(hostB.port));
    ASSERT_TRUE(until([&done] { return done; }));
    EXPECT_EQ(state->serverUrl(), base(hostB));
    EXPECT_EQ(state->mirror().values.pellarServerId, "srv-switch-b");
    // Being connected does not yet show whose data arrived, so this also waits for host B's team.
    // The isEmpty() test has to come before at(0), which requires an element.
    ASSERT_TRUE(until([this] {
        return state->connection().connected && !state->mirror().values.teams.isEmpty() &&
               state->mirror().values.teams.at(0).name() == QStringLiteral("Rot");
    }));
    EXPECT_EQ(preferences.getString(QString::fromLatin1(kvoRemoteLastServerUrlKey)), base(hostB));
    // The leave notice takes the remote off the old host's list at once, long before a missing
    // heartbeat would.
    QElapsedTimer since;
    // Started only after the new connection stands, so the limit below covers just the remaining
    // wait for host A.
    since.start();
    ASSERT_TRUE(until([this] { return !listedOn(hostA); }));
    EXPECT_LT(since.elapsed(), 5000);
    ASSERT_TRUE(until([this] { return listedOn(hostB); }));
}

TEST_F(RemoteServerSwitchHosts, AnUnusableAddressKeepsTheOldConnection) {
    bool done = false;
    auto switching = switchE2eRun(state->_openServerSelection(), &done);
    ASSERT_TRUE(views.page);
    // Nothing listens on this port of the second host's address.
    views.page->submit(QStringLiteral("127.0.0.3:%1").arg(hostA.port == 1 ? 2 : 1));
    // The attempt has to be over before the error text is read; the page itself stays open after a
    // failure.
    ASSERT_TRUE(until([this] { return !views.page->connecting(); }));
    EXPECT_EQ(views.page->errorText(),
              "Dieser Server ist gerade nicht erreichbar oder liefert keine gültigen Korvanto-Daten. "
              "Die bisherige Verbindung bleibt bestehen.");
    // Requires two further heartbeats, for example 9 after a count of 7, because a single one
    // could have been under way already.
    const int beats = state->connection().heartbeatCount;
    ASSERT_TRUE(until([this, beats] { return state->connection().heartbeatCount > beats + 1; }));
    EXPECT_TRUE(state->connection().connected);
    EXPECT_EQ(state->serverUrl(), base(hostA));
    // Leaving the page ends the suspended selection without a new server, so done turns true and
    // the address stays host A's.
    views.page->back();
    ASSERT_TRUE(until([&done] { return done; }));
    EXPECT_EQ(state->serverUrl(), base(hostA));
    EXPECT_TRUE(listedOn(hostA));
}

} // namespace
