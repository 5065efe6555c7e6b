// The remote page's server switch against fake hosts on 127.0.0.2-5, driven by a fake clock: the
// busy test at its three places, the check, the switch with its leave notice, and the cases in
// which the old connection stays; the QR connect from the connect view.
#include "kvo_remote_test_host.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "remote/kvo_server_selection_page_state.h"
#include "remote/kvo_server_selection_views.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A host that answers the remote's routes with its state document and counts what it was asked.
class SwitchFakeHost final : public KvoHttpHandler {
public:
    // Port 0 lets the system pick a free port, so base can only be built after start(). The server
    // gets a reference to this object while it is still being constructed, which holds because it
    // is started in the body, when the members it calls into exist.
    SwitchFakeHost(KvoClock& clock, const char* address, const char* serverId, const char* name)
        : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
        // Tests edit this document in place to play a changed or unusable host. The two timestamps
        // are the ones a finished switch must show as lastServerTs and lastTeamsTs.
        state = KvoJson{{"serverKind", "sarn-native"},
                        {"server_ts", 1765700000.5},
                        {"teams_ts", 1765700001.25},
                        {"hostName", name},
                        {"pellarServerId", serverId},
                        {"teams", {{{"id", "T1"}, {"name", name}}}},
                        {"currentId", "T1"}};
    }

    QString base;
    KvoJson state;
    int status = 200;
    // While set, probes and checks (state requests without t) wait for it.
    std::shared_ptr<KvoDialogOutcome<bool>> checkGate;
    QList<KvoHttpServerRequest> seen;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        // Recorded before any wait, so a test can see that a check has arrived while checkGate
        // still holds its answer back.
        seen.append(request);
        // The leave notice ignores status and checkGate: even a host set to 503 acknowledges it.
        if (request.path == "/api/remote_disconnect") {
            co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
        }
        const bool check = request.path == "/api/state" && !request.queryValue(QStringLiteral("t"));
        // State and status are copied before the wait, so a held request answers with what was
        // true when it arrived, even if the test changes them meanwhile.
        const KvoJson answer = state;
        const int code = status;
        if (check && checkGate) {
            // The local shared pointer keeps the gate alive over the suspension, even if the test
            // puts another one into checkGate.
            const auto gate = checkGate;
            auto waiting = kvoWaitFor(gate);
            co_await waiting;
        }
        co_return KvoHttpServerResponse::json(answer, code);
    }

    int count(const QByteArray& path) const {
        return static_cast<int>(std::count_if(
            seen.begin(), seen.end(), [&path](const KvoHttpServerRequest& r) { return r.path == path; }));
    }
    // State polls (with t, without heartbeat).
    int polls() const {
        // Heartbeats are left out so that the number moves with ordinary polls alone. Tests
        // compare it before and after advancing the clock.
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [](const KvoHttpServerRequest& r) {
            return r.path == "/api/state" && r.queryValue(QStringLiteral("t")) &&
                   !r.queryValue(QStringLiteral("heartbeat"));
        }));
    }
    // Checks of a switch (cid and native, no t).
    QList<KvoHttpServerRequest> checks() const {
        QList<KvoHttpServerRequest> result;
        for (const KvoHttpServerRequest& r : seen) {
            // Having cid but no t is what counts here. A discovery probe lacks cid, so a host that
            // was both scanned and checked still yields one entry.
            if (r.path == "/api/state" && !r.queryValue(QStringLiteral("t")) &&
                r.queryValue(QStringLiteral("cid"))) {
                result.append(r);
            }
        }
        return result;
    }

private:
    // Declared last and therefore destroyed first, so the server is gone before the request list,
    // the state and the gate that handle() uses.
    KvoHttpServer m_server;
};

// Keeps the switch page as a test's hands would; the address page answers a set text.
class SwitchScriptedViews final : public KvoServerSelectionViews {
public:
    // Becomes null by itself when the page object is deleted, so a test can assert on it before
    // using it.
    QPointer<KvoServerSelectionPageState> page;
    // Keeps the page alive after it has closed, so a test can still read searching() or
    // errorText() then. It is freed when the next page is shown or the fixture ends.
    std::unique_ptr<KvoServerSelectionPageState> owned;
    std::optional<QString> address;
    int shown = 0;
    int scans = 0;

    QCoro::Task<std::optional<KvoRemoteServerConnection>>
    showServerSelection(KvoServerSelectionPageState* opened) override {
        // The order matters: the page is counted, owned and reachable through page before the
        // coroutine suspends, so a test can act on it as soon as open() returns. The task ends
        // when the page's outcome is completed by a connection, by back() or otherwise.
        ++shown;
        owned.reset(opened);
        page = opened;
        const auto outcome = opened->outcome();
        auto waiting = kvoWaitFor(outcome);
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<QString>> scanServerAddress() override {
        // Answers at once with the preset address. Without one it returns nullopt, which is not
        // the same as a blank text.
        ++scans;
        co_return address;
    }
};

class SwitchNoNames final : public KvoRemoteNameDialogs {
public:
    // Gives no name. The tests store one in the preferences before the page state is attached.
    QCoro::Task<std::optional<QString>> askRemoteName() override { co_return std::nullopt; }
};

struct SwitchFixture {
    SwitchFixture() {
        // Keeps liveSockets up to date with the client's open sockets; settled() needs that
        // number.
        kvoCountOpenSockets(http, liveSockets);
    }
    ~SwitchFixture() {
        // The page goes first, then the state is disposed, and only then are the requests aborted,
        // so whatever abortAll() ends finds a state that is already disposed. The state is null if
        // a test stopped before creating it.
        views.owned.reset();
        if (state) {
            state->dispose();
        }
        http.abortAll();
    }

    // The order of these members is a dependency order: preferences needs dir, http needs clock,
    // and the state refers to all of them. Being last, the state is destroyed first.
    KvoFakeClock clock;
    QTemporaryDir dir;
    KvoPreferences preferences{dir.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    SwitchNoNames names;
    SwitchScriptedViews views;
    QList<QUrl> scanned;
    int liveSockets = 0;
    std::unique_ptr<KvoRemotePageState> state;

    // Name and last address must be stored before attach(), because the page is expected to
    // connect from them without any input. The host must already be listening.
    KvoRemotePageState& startWith(const SwitchFakeHost& host) {
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), host.base);
        KvoRemotePageDeps deps{clock, http, preferences, names};
        deps.serverSelection.views = &views;
        // Fixes the language to German, which the text comparisons in the tests rely on.
        deps.serverSelection.english = [] { return false; };
        deps.serverSelection.discoveryFactory = [this] {
            // Replaces the network scan by a fixed list: the seed address followed by scanned.
            // With the old host as seed and one scanned host the search finds two servers. The
            // list is read when the search asks for it.
            return std::make_unique<KvoServerDiscovery>(
                clock, http, [this](const QUrl& seed) { return QList<QUrl>{seed} + scanned; });
        };
        state = std::make_unique<KvoRemotePageState>(std::move(deps));
        state->attach();
        EXPECT_TRUE(settled());
        EXPECT_TRUE(state->connection().connected);
        return *state;
    }
    bool settled() { return kvoRemoteSettled(state.get(), liveSockets); }
    void advance(std::int64_t ms) {
        // Time moves in steps of 10 ms, and after each one the network work has to settle, so a
        // request started by one step is finished before the next. Other values round up: 15
        // advances by 20. A failed assertion leaves this helper, not the calling test.
        for (std::int64_t passed = 0; passed < ms; passed += 10) {
            clock.advance(10);
            ASSERT_TRUE(settled());
        }
    }
    // Opens the switch page; the returned task ends when the page has closed and the switch is done.
    QCoro::Task<> open() {
        // A QCoro task starts running when it is called, so the page is requested here already.
        // The event loop turn lets queued work follow before the test looks at views.page.
        QCoro::Task<> opening = state->_openServerSelection();
        QCoreApplication::processEvents();
        return opening;
    }
};

// Turns the end of a task into a flag that kvoRunUntil can poll. The task is taken by value so
// that it lives in this coroutine. The flag must outlive it, which is why the tests declare done
// first.
QCoro::Task<> switchWaitTask(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

} // namespace

TEST(RemoteServerSwitch, FollowsTheNewHostAndLeavesTheOldOne) {
    // Declared before the hosts, because they hold a reference to its clock and so must be
    // destroyed earlier.
    SwitchFixture f;
    SwitchFakeHost oldHost(f.clock, "127.0.0.2", "srv-old", "Halle");
    SwitchFakeHost newHost(f.clock, "127.0.0.3", "srv-new", "Aula");
    f.scanned = {QUrl(newHost.base)};
    KvoRemotePageState& state = f.startWith(oldHost);
    // Both holds are given values that would still be in force after the switch, the second for 60
    // seconds. Otherwise the checks for cleared holds further down would prove nothing.
    state.holds().pendingVolMain = 70;
    state.holds().transportHoldUntil = f.clock.nowMillis() + 60000;
    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page);
    ASSERT_TRUE(kvoRunUntil([&] { return !f.views.page->searching(); }, 30000));
    ASSERT_EQ(f.views.page->tileList().size(), 2);
    EXPECT_EQ(f.views.page->tileList().at(0).server.name, "Halle");
    EXPECT_EQ(f.views.page->tileList().at(0).status, KvoServerTileStatus::connected);
    EXPECT_EQ(f.views.page->tileList().at(1).server.name, "Aula");
    const int oldPolls = oldHost.polls();
    f.advance(200);
    EXPECT_GT(oldHost.polls(), oldPolls) << "the old connection keeps polling while the page is open";

    // Takes a found tile by its address; the tests below type one in with submit() instead.
    f.views.page->choose(newHost.base);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    // One check, although the discovery asked this host as well. The check introduces the remote
    // by name and id, and the missing pellarDiscovery tells it apart from a probe.
    ASSERT_EQ(newHost.checks().size(), 1);
    const KvoHttpServerRequest check = newHost.checks().at(0);
    EXPECT_EQ(check.queryValue(QStringLiteral("cname")), "Bank 1");
    EXPECT_EQ(check.queryValue(QStringLiteral("cid")), state.connection().remoteId);
    EXPECT_EQ(check.queryValue(QStringLiteral("native")), "1");
    EXPECT_FALSE(check.queryValue(QStringLiteral("pellarDiscovery")));

    EXPECT_EQ(state.serverUrl(), newHost.base);
    EXPECT_EQ(state.addressText(), newHost.base);
    EXPECT_TRUE(state.connection().connected);
    EXPECT_EQ(state.connection().lastServerTs, 1765700000.5);
    EXPECT_EQ(state.connection().lastTeamsTs, 1765700001.25);
    EXPECT_EQ(state.mirror().values.hostName, "Aula");
    EXPECT_EQ(state.mirror().values.pellarServerId, "srv-new");
    // Nothing held for the old host may act on the new one, so the 70 and the 60-second hold from
    // above are gone.
    EXPECT_FALSE(state.mirror().holds.pendingVolMain);
    EXPECT_EQ(state.mirror().holds.transportHoldUntil, 0);
    EXPECT_FALSE(state.serverSwitch().selectionOpen());
    // The next start connects to this stored address, as startWith() does with it.
    EXPECT_EQ(f.preferences.getString(QString::fromLatin1(kvoRemoteLastServerUrlKey)), newHost.base);
    // The leave notice is not part of what the switch waits for, so it may arrive after done is
    // set.
    ASSERT_TRUE(kvoRunUntil([&] { return oldHost.count("/api/remote_disconnect") == 1; }, 30000));

    // The first poll of the new host comes 650 ms after the switch; the old one hears no more.
    ASSERT_TRUE(f.settled());
    const int oldSeen = static_cast<int>(oldHost.seen.size());
    const int newPolls = newHost.polls();
    // 640 ms are 64 steps and stay below the 650 ms. The next 20 ms reach 660, so exactly one poll
    // must have gone out.
    f.advance(640);
    EXPECT_EQ(newHost.polls(), newPolls);
    f.advance(20);
    EXPECT_EQ(newHost.polls(), newPolls + 1);
    f.advance(2000);
    // Compares all requests, heartbeats included, not just the polls.
    EXPECT_EQ(oldHost.seen.size(), oldSeen);
}

// The server id, not the address, decides whether the old host is left. A leave notice here would
// sign the remote off from the very server it has just joined.
TEST(RemoteServerSwitch, SameServerIdUnderAnotherAddressSendsNoLeaveNotice) {
    SwitchFixture f;
    SwitchFakeHost first(f.clock, "127.0.0.2", "srv-1", "Halle");
    SwitchFakeHost second(f.clock, "127.0.0.3", "srv-1", "Halle");
    KvoRemotePageState& state = f.startWith(first);
    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page);
    f.views.page->submit(second.base);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    EXPECT_EQ(state.serverUrl(), second.base);
    ASSERT_TRUE(f.settled());
    // Runs past the first poll at 650 ms, so a late notice would have shown up by now.
    f.advance(700);
    EXPECT_EQ(first.count("/api/remote_disconnect"), 0);
}

// A host that went away while it played does not hold the coach on it: its last "playing" is not
// known to be true any more, so the page opens and the switch to another host goes through.
TEST(RemoteServerSwitch, AHostThatIsGoneDoesNotBlockTheSwitchWithItsLastPlayback) {
    SwitchFixture f;
    SwitchFakeHost oldHost(f.clock, "127.0.0.2", "srv-old", "Halle");
    SwitchFakeHost newHost(f.clock, "127.0.0.3", "srv-new", "Aula");
    KvoRemotePageState& state = f.startWith(oldHost);
    QSignalSpy notices(&state, &KvoRemotePageState::remoteNoticeRequested);
    oldHost.state["isPlaying"] = true;
    // Time enough for a poll to bring isPlaying into the mirror; the next line makes sure the
    // switch really is blocked while the host can be reached.
    f.advance(100);
    ASSERT_TRUE(kvoRemoteSwitchBlocked(state.mirror()));
    oldHost.status = 503;
    // With 503 on every poll, 3.5 seconds are enough for the connection to count as lost. The
    // mirror has received no newer state that says playback ended.
    f.advance(3500);
    ASSERT_FALSE(state.connection().connected);

    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page) << "the page opens";
    EXPECT_EQ(notices.count(), 0);
    f.views.page->submit(newHost.base);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    EXPECT_EQ(state.serverUrl(), newHost.base);
    EXPECT_EQ(notices.count(), 0);
}

TEST(RemoteServerSwitch, BusyAtOpeningAfterThePageOrDuringIt) {
    SwitchFixture f;
    SwitchFakeHost oldHost(f.clock, "127.0.0.2", "srv-old", "Halle");
    SwitchFakeHost newHost(f.clock, "127.0.0.3", "srv-new", "Aula");
    KvoRemotePageState& state = f.startWith(oldHost);
    QSignalSpy notices(&state, &KvoRemotePageState::remoteNoticeRequested);
    const QString busyText =
        QStringLiteral("Bitte die Wiedergabe oder Cut-Aufnahme am bisherigen Server zuerst beenden.");

    const struct {
        const char* name;
        const char* key;
        KvoJson value;
    } flags[] = {
        {"main", "isPlaying", true},
        {"capture", "cutCaptureActive", true},
    };
    // Each flag has to block on its own, so one is set, tested and removed before the next.
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.name);
        oldHost.state[flag.key] = flag.value;
        f.advance(100);
        ASSERT_TRUE(kvoRemoteSwitchBlocked(state.mirror())) << "the flag is mirrored";
        notices.clear();
        // Waiting for the whole task works only because a refused opening ends by itself; with a
        // page shown it would wait for an outcome.
        kvoWait(state._openServerSelection());
        EXPECT_EQ(f.views.shown, 0) << "nothing opens";
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.at(0).at(0).toString(), busyText);
        EXPECT_FALSE(state.serverSwitch().selectionOpen());
        // Removing the key and polling again frees the mirror, so the next round cannot pass on
        // the flag of this one.
        oldHost.state.erase(flag.key);
        f.advance(100);
    }

    // Playback starts while the page is open: the checked host is not switched to.
    ASSERT_FALSE(kvoRemoteSwitchBlocked(state.mirror()));
    notices.clear();
    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page);
    oldHost.state["isPlaying"] = true;
    // The playback is mirrored before the address is submitted, yet the page is already open, so
    // the busy test at opening cannot catch it.
    f.advance(100);
    f.views.page->submit(newHost.base);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    // The new host was asked once, so the refusal came after its check, with one notice and the
    // old address kept.
    EXPECT_EQ(newHost.checks().size(), 1);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(state.serverUrl(), oldHost.base);
    EXPECT_FALSE(state.serverSwitch().selectionOpen());
}

TEST(RemoteServerSwitch, BackDuringTheCheckAndAnUnusableHostKeepTheOldConnection) {
    SwitchFixture f;
    SwitchFakeHost oldHost(f.clock, "127.0.0.2", "srv-old", "Halle");
    SwitchFakeHost slowHost(f.clock, "127.0.0.3", "srv-new", "Aula");
    SwitchFakeHost wrongHost(f.clock, "127.0.0.4", "srv-x", "Fremd");
    SwitchFakeHost badTeams(f.clock, "127.0.0.5", "srv-y", "Kaputt");
    // Two ways to be unusable although the answer is a 200 with valid JSON: a foreign server kind,
    // and a team list without a single object.
    wrongHost.state["serverKind"] = "other";
    badTeams.state["teams"] = KvoJson::array({1, "zwei"});
    KvoRemotePageState& state = f.startWith(oldHost);

    slowHost.checkGate = std::make_shared<KvoDialogOutcome<bool>>();
    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page);
    f.views.page->submit(slowHost.base);
    // The host notes the request before it waits at the gate, so from here on the check is surely
    // under way.
    ASSERT_TRUE(kvoRunUntil([&] { return slowHost.checks().size() == 1; }, 30000));
    f.views.page->back();
    // The gate is still shut here: back() must end the page without waiting for the host's answer.
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    // Now the good answer arrives too late, and it must not bring about the switch after all.
    slowHost.checkGate->complete(true);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(state.serverUrl(), oldHost.base) << "no switch after back";
    EXPECT_FALSE(state.serverSwitch().selectionOpen());

    for (const SwitchFakeHost* unusable : {&wrongHost, &badTeams}) {
        SCOPED_TRACE(unusable->base.toStdString());
        done = false;
        auto again = switchWaitTask(f.open(), &done);
        ASSERT_TRUE(f.views.page);
        f.views.page->submit(unusable->base);
        // A failed check ends connecting() but leaves the page open with its error text; done is
        // set only after back() below.
        ASSERT_TRUE(kvoRunUntil([&] { return !f.views.page->connecting(); }, 30000));
        EXPECT_EQ(f.views.page->errorText(),
                  "Dieser Server ist gerade nicht erreichbar oder liefert keine gültigen Korvanto-Daten. "
                  "Die bisherige Verbindung bleibt bestehen.");
        const int before = oldHost.polls();
        f.advance(300);
        EXPECT_GT(oldHost.polls(), before) << "the old connection still polls";
        EXPECT_TRUE(state.connection().connected);
        f.views.page->back();
        ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
        EXPECT_EQ(state.serverUrl(), oldHost.base);
    }
}

TEST(RemoteServerSwitch, ADisconnectWhileThePageIsOpenWinsAndTheSearchEnds) {
    SwitchFixture f;
    SwitchFakeHost oldHost(f.clock, "127.0.0.2", "srv-old", "Halle");
    SwitchFakeHost newHost(f.clock, "127.0.0.3", "srv-new", "Aula");
    SwitchFakeHost waiting(f.clock, "127.0.0.4", "srv-w", "Wartet");
    waiting.checkGate = std::make_shared<KvoDialogOutcome<bool>>();
    // The scanned host holds its answer back, which keeps the search running while the page is
    // used.
    f.scanned = {QUrl(waiting.base)};
    KvoRemotePageState& state = f.startWith(oldHost);
    bool done = false;
    auto switching = switchWaitTask(f.open(), &done);
    ASSERT_TRUE(f.views.page);
    // Disconnects behind the open page. The address submitted next would otherwise be a valid
    // target, and the empty serverUri shows that the disconnect is not overridden.
    state._switchServer();
    f.views.page->submit(newHost.base);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    EXPECT_FALSE(state.connection().serverUri) << "the disconnect stays";
    EXPECT_EQ(newHost.count("/api/remote_disconnect"), 0);
    ASSERT_TRUE(kvoRunUntil([&] { return !f.views.page->searching(); }, 30000))
        << "the discovery was disposed: its waiting probe ended without fake time";
    // Releases the held request, so the host's handler can run to its end instead of staying
    // suspended.
    waiting.checkGate->complete(true);
}

TEST(RemoteServerSwitch, QrConnectFromTheConnectView) {
    SwitchFixture f;
    SwitchFakeHost host(f.clock, "127.0.0.3", "srv-new", "Aula");
    f.preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bank 1"));
    // A name but no last address is stored, so attach() has nothing to connect to and the page
    // stays in the connect view.
    KvoRemotePageDeps deps{f.clock, f.http, f.preferences, f.names};
    deps.serverSelection.views = &f.views;
    f.state = std::make_unique<KvoRemotePageState>(std::move(deps));
    f.state->attach();
    // Blank text is a scan result, unlike nullopt, so it has to be rejected by the code that reads
    // it. It still counts as an interaction of the user.
    f.views.address = QStringLiteral("   ");
    kvoWait(f.state->_scanQr());
    EXPECT_EQ(f.views.scans, 1);
    EXPECT_FALSE(f.state->connection().serverUri) << "a blank answer connects nothing";
    EXPECT_GT(f.state->connection().lastInteractionAt, 0);
    f.views.address = host.base;
    kvoWait(f.state->_scanQr());
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.state->serverUrl(), host.base);
    EXPECT_TRUE(f.state->connection().connected);
}
