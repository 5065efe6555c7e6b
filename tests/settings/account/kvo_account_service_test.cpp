/*
 * Checks how an account service starts, loads its snapshot and runs its actions, with a fake clock
 * for time and a mock backend for the network. The start tests hand a backend start to
 * initializeKvoAccountService through startInto, pump events where the start may need them and
 * then read the outcome from a Started. The load and action tests get the Supabase service from
 * AccountFixture, sign in where a session is needed and prepare the mock's answers or one failure
 * before the call under test.
 */
#include "kvo_account_fixture.h"
#include "kvo_fake_account_service.h"
#include "kvo_fake_clock.h"
#include "settings/account/kvo_account_errors.h"
#include "settings/account/kvo_account_service.h"

#include <QCoreApplication>

#include <qcorosignal.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using WorkingService = KvoFakeAccountService;

// A backend start that finishes when the test says so.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitted by the tests and awaited in waitForGate. Since Gate has Q_OBJECT in a .cpp file, the
    // .moc include at the end supplies the signal's definition; without it the test does not link.
    void opened();
};

// Where startInto leaves its result. It sits on the test's stack while the coroutine writes to it
// through a pointer, so it must outlive the start. done is set after service, so once done is true
// the service can be read.
struct Started {
    std::unique_ptr<KvoAccountService> service;
    bool done = false;
};

// Callers drop the returned task: a QCoro task runs at once up to its first suspension and goes on
// after the Task object is gone. The start function is taken by value, so it lives in the
// coroutine's frame during the wait.
QCoro::Task<> startInto(Started* out, KvoClock* clock, KvoAccountBackendStart start) {
    out->service = co_await initializeKvoAccountService(*clock, std::move(start));
    out->done = true;
}

// Runs at most 20 rounds of events and stops early once the start has ended. Running out of rounds
// is no failure here, so a test can also use it to show that a start is still waiting.
void settle(const Started& started) {
    for (int i = 0; i < 20 && !started.done; ++i) {
        QCoreApplication::processEvents();
    }
}

// A backend that takes as long as the test likes. A signal is not remembered, so the gate has to
// be opened after the start was called; opened earlier, the wait would not end.
QCoro::Task<std::unique_ptr<KvoAccountService>> waitForGate(Gate* gate) {
    auto opened = qCoro(gate, &Gate::opened);
    co_await opened;
    co_return std::make_unique<WorkingService>();
}

// A backend start that fails when it is awaited, not when it is called.
QCoro::Task<std::unique_ptr<KvoAccountService>> failing() {
    throw std::runtime_error("Netzwerk nicht erreichbar");
    // Never reached, but the co_return makes this function a coroutine: the exception is then kept
    // in the task and thrown again at the co_await. Without it the throw would leave the call
    // itself.
    co_return std::unique_ptr<KvoAccountService>();
}

TEST(AccountServiceStart, WithoutABackendItIsUnavailableAtOnce) {
    KvoFakeClock clock;
    Started started;
    // The empty braces are a start without a function to call, which has to end in the unavailable
    // service and not in an exception.
    startInto(&started, &clock, {});
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_FALSE(started.service->isAvailable());
    EXPECT_TRUE(started.service->errorText().startsWith(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden: ")));
    // The unavailable service answers this question with false and does not throw, unlike the
    // actions tested further down.
    EXPECT_FALSE(started.service->consumePasswordRecoveryRequest());
}

TEST(AccountServiceStart, AFailingBackendGivesTheUnavailableServiceWithItsError) {
    KvoFakeClock clock;
    Started started;
    startInto(&started, &clock, [] { return failing(); });
    settle(started);
    ASSERT_TRUE(started.done);
    // The fixed prefix is followed by the what() text of the exception from failing().
    EXPECT_EQ(started.service->errorText(),
              QStringLiteral("Account-Dienst konnte nicht initialisiert werden: Netzwerk nicht erreichbar"));
}

TEST(AccountServiceStart, ASlowBackendIsGivenUpAfterFiveSeconds) {
    KvoFakeClock clock;
    Gate gate;
    Started started;
    startInto(&started, &clock, [&gate] { return waitForGate(&gate); });
    // One millisecond short of the limit: settle uses up its rounds and done stays false. The next
    // advance(1) makes it 5000 ms and the start gives up.
    clock.advance(4999);
    settle(started);
    EXPECT_FALSE(started.done);
    clock.advance(1);
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_FALSE(started.service->isAvailable());
    // The late backend is dropped.
    Q_EMIT gate.opened();
    // Gives waitForGate the chance to resume and deliver its working service, so the check below
    // would notice a late replacement.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(started.service->isAvailable());
}

TEST(AccountServiceStart, ABackendInTimeIsInstalled) {
    KvoFakeClock clock;
    Gate gate;
    Started started;
    startInto(&started, &clock, [&gate] { return waitForGate(&gate); });
    clock.advance(1000);
    Q_EMIT gate.opened();
    settle(started);
    ASSERT_TRUE(started.done);
    EXPECT_TRUE(started.service->isAvailable());
    // The five-second timer has to be gone once the backend has won, or it would still fire later
    // into a finished start.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(AccountServiceStart, ASlowOrAbsentNetworkDoesNotDelayTheStart) {
    AccountFixture f;
    // A stored session that is due for its refresh, and a backend that cannot be reached.
    f.mock.setExpiresIn(30);
    // The order of these steps counts: signing in needs the running mock, and the short lifetime
    // must be set before the session is issued. Only then is the service dropped and the mock
    // stopped.
    f.startService();
    f.signIn();
    f.service.reset();
    f.mock.stop();
    // A fresh KvoPreferences over the same path, as after a restart of the program: the session
    // can only come from what the first service stored in the file.
    f.preferences = std::make_unique<KvoPreferences>(f.preferencesPath);
    Started started;
    startInto(&started, &f.clock,
              [&f] { return kvoStartAccountBackend(*f.preferences, f.http, f.clock, f.opener); });
    // Installed at once, without the clock moving: nothing waited for the backend.
    ASSERT_TRUE(started.done);
    ASSERT_TRUE(started.service->isAvailable());
    const KvoAccountSnapshot snapshot = kvoWait(started.service->load());
    // The user is known from the stored session alone, so the state is signedIn with offline set,
    // not signedOut.
    EXPECT_EQ(snapshot.state, KvoAccountState::signedIn);
    EXPECT_TRUE(snapshot.offline);
    EXPECT_EQ(snapshot.userId, kvoMockUserId);
    EXPECT_EQ(snapshot.message, QStringLiteral("Account-Daten sind momentan nicht erreichbar."));
    // The session stays for when the backend is back.
    EXPECT_TRUE(f.storedSession());
}

TEST(AccountServiceStart, AConfigurationWithoutAUsableBackendGivesTheUnavailableService) {
    struct Case {
        const char* url;
        const char* key;
    };
    // An empty URL, an empty key, and plain http to a host name and to an address of a private
    // network. The last row shows that a private address is no exception to the refusal.
    const Case cases[] = {{"", "k"},
                          {"http://127.0.0.1:1", ""},
                          {"http://backend.example.test", "k"},
                          {"http://10.1.2.3", "k"}};
    for (const Case& c : cases) {
        KvoFakeClock clock;
        QTemporaryDir home;
        KvoPreferences preferences(home.filePath(QStringLiteral("p.json")));
        KvoHttpClient http(clock);
        KvoRecordingOpener opener;
        const KvoAccountConfig config{QString::fromLatin1(c.url), QString::fromLatin1(c.key), {}};
        Started started;
        // Being a coroutine, it passes on through its task whatever kvoCreateAccountService
        // returns or throws. The captures by reference hold because the start ends within this
        // loop round.
        startInto(&started, &clock, [&]() -> QCoro::Task<std::unique_ptr<KvoAccountService>> {
            co_return kvoCreateAccountService(config, preferences, http, clock, opener);
        });
        // There is no settle before this check: the refusal must come without a single round of
        // events.
        ASSERT_TRUE(started.done) << c.url;
        EXPECT_FALSE(started.service->isAvailable()) << c.url;
        EXPECT_TRUE(started.service->errorText().startsWith(
            QStringLiteral("Account-Dienst konnte nicht initialisiert werden: ")));
    }
}

TEST(AccountServiceStart, PreferencesNameTheBackendBeforeTheBuildsValues) {
    QTemporaryDir home;
    KvoPreferences preferences(home.filePath(QStringLiteral("p.json")));
    const KvoAccountConfig built{QStringLiteral("https://built.example.test"), QStringLiteral("built-key"),
                                 QStringLiteral("https://site.example.test")};
    EXPECT_EQ(kvoReadAccountConfig(preferences, built).backendUrl, built.backendUrl);
    // Each value is decided by itself. The URL is stored with blanks around it and read trimmed;
    // the key is two blanks, trims to nothing and so gives way to "built-key"; the website has no
    // stored value here and keeps the built one.
    preferences.setString(QString::fromLatin1(kvoAccountBackendUrlKey),
                          QStringLiteral(" http://127.0.0.1:9 "));
    preferences.setString(QString::fromLatin1(kvoAccountBackendKeyKey), QStringLiteral("  "));
    const KvoAccountConfig read = kvoReadAccountConfig(preferences, built);
    EXPECT_EQ(read.backendUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(read.backendKey, QStringLiteral("built-key"));
    EXPECT_EQ(read.websiteUrl, QStringLiteral("https://site.example.test"));
    // The repository configures none.
    EXPECT_TRUE(kvoAccountBuildConfig().backendUrl.isEmpty());
    EXPECT_TRUE(kvoAccountBuildConfig().backendKey.isEmpty());
}

TEST(UnavailableAccountService, SignOutDoesNothingAndEveryOtherActionFailsAtTheCall) {
    KvoUnavailableAccountService service(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden: x"));
    kvoWait(service.signOut());
    const KvoAccountSnapshot snapshot = kvoWait(service.load());
    EXPECT_EQ(snapshot.state, KvoAccountState::unavailable);
    EXPECT_EQ(snapshot.message, service.errorText());
    EXPECT_FALSE(snapshot.offline);
    // Each action discards its task and is not awaited, because the error has to come from the
    // call itself. An error kept in the task would be lost with it, and the loop would report "no
    // error at the call".
    const std::function<void()> actions[] = {
        [&] { (void)service.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")); },
        [&] { (void)service.signInWithGoogle(); },
        [&] { (void)service.signInWithApple(); },
        [&] { (void)service.linkGoogleIdentity(); },
        [&] { (void)service.linkAppleIdentity(); },
        [&] { (void)service.requestPasswordReset(QStringLiteral("a@b.c")); },
        [&] { (void)service.updatePassword(QStringLiteral("p")); },
        [&] { (void)service.createClubWorkspace(QStringLiteral("TSV")); },
        [&] {
            (void)service.addClubMember(QStringLiteral("a@b.c"), QStringLiteral("admin"),
                                        QStringLiteral("w"));
        },
    };
    for (const auto& action : actions) {
        try {
            action();
            // ADD_FAILURE does not leave the test, so the remaining actions are still checked.
            ADD_FAILURE() << "no error at the call";
        } catch (const KvoAccountStateError& error) {
            EXPECT_EQ(error.message(), service.errorText());
        }
    }
}

TEST(AccountServiceLoad, CallersForOneUserShareOneReadAndALaterCallReadsAgain) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    // Signed out: the constant snapshot, and nothing is asked.
    EXPECT_EQ(kvoWait(service.load()), KvoAccountSnapshot::signedOut());
    EXPECT_TRUE(f.mock.requests().isEmpty());
    f.signIn();
    f.mock.setWorkspaces(
        kvoMockUserId,
        KvoJson::array({{{"workspace_id", "c1"}, {"kind", "club"}, {"name", "TSV"}, {"role", "owner"}}}));
    f.mock.setMembers(KvoJson::array(
        {{{"workspace_id", "c1"}, {"user_id", "u-2"}, {"display_name", "Zoe"}, {"role", "admin"}}}));
    // Both loads are started before either is awaited, so the second call finds the first one's
    // read under way. Awaiting the first before the second call would give two reads.
    auto first = service.load();
    auto second = service.load();
    const KvoAccountSnapshot a = kvoWait(std::move(first));
    const KvoAccountSnapshot b = kvoWait(std::move(second));
    EXPECT_EQ(a, b) << a.userId.value_or(QStringLiteral("<none>")).toStdString() << " / "
                    << b.userId.value_or(QStringLiteral("<none>")).toStdString() << " "
                    << a.displayName.value_or(QString()).toStdString() << " / "
                    << b.displayName.value_or(QString()).toStdString() << " " << a.workspaces.size() << "/"
                    << b.workspaces.size();
    // Two callers, one profile request.
    EXPECT_EQ(f.mock.requestsTo("/rest/v1/profiles").size(), 1);
    EXPECT_EQ(a.state, KvoAccountState::signedIn);
    EXPECT_FALSE(a.offline);
    EXPECT_EQ(a.displayName, QStringLiteral("Anna"));
    EXPECT_EQ(a.email, kvoMockEmail);
    EXPECT_EQ(a.linkedProviders, QStringList{QStringLiteral("email")});
    ASSERT_EQ(a.workspaces.size(), 1);
    // setMembers names only Zoe, yet the club has two members: the signed-in user is listed too,
    // and as owner comes before the admin.
    ASSERT_EQ(a.workspaces[0].members.size(), 2);
    EXPECT_EQ(a.workspaces[0].members[0].displayName, QStringLiteral("Anna")); // owner before admin
    // The shared read has ended, so this call asks the backend again and the count goes from 1 to
    // 2; a finished result is not reused.
    kvoWait(service.load());
    EXPECT_EQ(f.mock.requestsTo("/rest/v1/profiles").size(), 2);
}

TEST(AccountServiceLoad, FailuresGiveTheOfflineSnapshotOrOnlyTheUserInClubs) {
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray path;
        bool offline;
    };
    // A failed profile or workspace read makes the whole snapshot offline. A failed member read
    // does not: the club stays, only its member list shrinks.
    const Case cases[] = {
        {"profile", "GET", "/rest/v1/profiles", true},
        {"workspaces", "GET", "/rest/v1/account_workspace_overview", true},
        {"members", "POST", "/rest/v1/rpc/account_club_member_overview", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        KvoSupabaseAccountService& service = f.startService();
        f.signIn();
        f.mock.setWorkspaces(kvoMockUserId,
                             KvoJson::array({{{"workspace_id", "c1"}, {"kind", "club"}, {"role", "admin"}}}));
        f.mock.setMembers(KvoJson::array({{{"workspace_id", "c1"}, {"user_id", "u-2"}, {"role", "owner"}}}));
        // Armed after the sign-in and just before the load, so the failure meets the load's own
        // request.
        f.mock.failNext(
            c.method, c.path, 500,
            {{"code", "XX000"}, {"message", "internal"}, {"details", nullptr}, {"hint", nullptr}});
        const KvoAccountSnapshot snapshot = kvoWait(service.load());
        EXPECT_EQ(snapshot.state, KvoAccountState::signedIn);
        EXPECT_EQ(snapshot.offline, c.offline);
        if (c.offline) {
            EXPECT_TRUE(snapshot.workspaces.isEmpty());
            // Not the profile's "Anna": the offline name differs from it even in the workspaces
            // row, where the profile request is not made to fail.
            EXPECT_EQ(snapshot.displayName, QStringLiteral("Coach Anna"));
        } else {
            ASSERT_EQ(snapshot.workspaces.size(), 1);
            ASSERT_EQ(snapshot.workspaces[0].members.size(), 1);
            // The user's own entry carries the role from the workspace row, admin. The owner u-2
            // is missing, as that entry is known only from the failed member read.
            EXPECT_EQ(snapshot.workspaces[0].members[0].userId, kvoMockUserId);
            EXPECT_EQ(snapshot.workspaces[0].members[0].role, QStringLiteral("admin"));
        }
    }
}

TEST(AccountServiceLoad, AnAccountWithoutProfileIsSignedOut) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    f.signIn();
    f.mock.removeProfile(kvoMockUserId);
    EXPECT_EQ(kvoWait(service.load()), KvoAccountSnapshot::signedOut());
    // The session is ended at the backend as well as in the client and in the store; a session
    // left behind would bring the same account without a profile back at the next start.
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/logout").size(), 1);
    EXPECT_FALSE(f.client().hasSession());
    EXPECT_FALSE(f.storedSession());
}

TEST(AccountServiceActions, ClubActionsConfirmAndPassQueryErrorsOn) {
    AccountFixture f;
    // The two people must have accounts at the mock before they can be added to the club.
    for (const char* email : {"a@b.c", "z@b.c"}) {
        f.mock.addUser({QString::fromLatin1(email), QString::fromLatin1(email), QStringLiteral("pw-member-1"),
                        KvoJson::object(), {QStringLiteral("email")}});
    }
    KvoSupabaseAccountService& service = f.startService();
    f.signIn();
    EXPECT_EQ(kvoWait(service.createClubWorkspace(QStringLiteral("TSV"))).message,
              QStringLiteral("Verein wurde angelegt."));
    // The id under which the mock keeps the club created above.
    const QString club = QStringLiteral("ws-club-1");
    EXPECT_EQ(kvoWait(service.addClubMember(QStringLiteral("a@b.c"), QStringLiteral("trainer"), club)).message,
              QStringLiteral("Coach wurde hinzugefügt."));
    EXPECT_EQ(kvoWait(service.addClubMember(QStringLiteral("z@b.c"), QStringLiteral("admin"), club)).message,
              QStringLiteral("Admin wurde hinzugefügt."));
    // One change for each of the three successful actions. They may be announced after the
    // action's task has ended, hence the wait.
    ASSERT_TRUE(kvoRunUntil([&] { return f.changes->count() >= 3; }, 30000));
    f.mock.failNext("POST", "/rest/v1/rpc/add_club_member", 400,
                    {{"code", "P0001"},
                     {"message", "club_member_admin_limit: two management accounts"},
                     {"details", nullptr},
                     {"hint", nullptr}});
    try {
        kvoWait(service.addClubMember(QStringLiteral("a@b.c"), QStringLiteral("admin"), club));
        FAIL() << "no error";
    } catch (const KvoAccountQueryError& error) {
        // The service passes the backend's text and code on unchanged; the settings page makes its
        // own sentence out of this error.
        EXPECT_TRUE(error.message().contains(QStringLiteral("club_member_admin_limit")));
        EXPECT_EQ(error.code(), QStringLiteral("P0001"));
    }
}

TEST(AccountServiceActions, AChangedPasswordEndsThePendingRecovery) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    kvoWait(service.requestPasswordReset(kvoMockEmail));
    // The mailed code comes in as a link, which both signs the user in and marks the recovery as
    // pending.
    kvoWait(f.client().handleLink(QStringLiteral("korvanto://login-callback/?code=") +
                                  f.mock.mailedCode(kvoMockEmail)));
    EXPECT_TRUE(service.hasPendingPasswordRecovery());
    EXPECT_EQ(kvoWait(service.updatePassword(QStringLiteral("brand new pw"))).message,
              QStringLiteral("Das Passwort wurde geändert."));
    EXPECT_FALSE(service.hasPendingPasswordRecovery());
    // With the recovery over, no request is left that could open the reset form again.
    EXPECT_FALSE(service.consumePasswordRecoveryRequest());
    // Signing out and in again proves that the backend took the new password, beyond the
    // confirmation text.
    kvoWait(service.signOut());
    kvoWait(service.signIn(kvoMockEmail, QStringLiteral("brand new pw")));
    EXPECT_TRUE(f.client().hasSession());
}

} // namespace

#include "kvo_account_service_test.moc"
