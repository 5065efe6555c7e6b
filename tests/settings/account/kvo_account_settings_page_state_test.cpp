// The account page's state over a fake service, the fake clock, fake dialogs and a browser that
// records what it is asked to open.
#include "kvo_account_fixture.h"
#include "kvo_fake_account_service.h"

#include "l10n/kvo_locale_controller.h"
#include "settings/account/kvo_account_dialogs.h"
#include "settings/account/kvo_account_errors.h"
#include "settings/account/kvo_account_settings_page_state.h"

#include <array>

namespace {

// Dialogs that answer at once with what the test has put into clubName and member. An empty
// optional, the default, stands for a dialog closed without an entry. The counters and lists let a
// test tell "not asked" from "asked and cancelled".
class AccountPageFakeDialogs final : public KvoAccountDialogs {
public:
    QCoro::Task<std::optional<QString>> askClubName() override {
        ++clubNameAsked;
        co_return clubName;
    }
    // Records the club's name and whether the admin role was on offer, for example "TSV A +admin"
    // for the owner and plain "Süd" for an admin.
    QCoro::Task<std::optional<KvoClubMemberRequest>> askClubMember(QString name, bool canAddAdmin) override {
        asked.append(name + (canAddAdmin ? QStringLiteral(" +admin") : QString()));
        co_return member;
    }
    int clubNameAsked = 0;
    std::optional<QString> clubName;
    QStringList asked;
    std::optional<KvoClubMemberRequest> member;
};

// The arguments stand in the order of the member's fields: id, name, e-mail, role. The name alone
// is read as UTF-8, so it may hold umlauts; the others are expected to be plain Latin-1.
KvoWorkspaceMember accountPageMember(const char* id, const char* name, const char* email, const char* role) {
    return {QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(email), QString::fromLatin1(role)};
}

// The signed-in user u-1 with one workspace of each sort the page tells apart: a personal one, a
// club owned with an owner, an admin and a trainer in it, a club where the user is only a trainer,
// and one where the user is an admin.
KvoAccountSnapshot accountPageSignedIn() {
    KvoAccountSnapshot snapshot;
    snapshot.state = KvoAccountState::signedIn;
    snapshot.userId = QStringLiteral("u-1");
    snapshot.email = QStringLiteral("coach@example.test");
    snapshot.displayName = QStringLiteral("Coach");
    snapshot.linkedProviders = {QStringLiteral("email"), QStringLiteral("google")};
    KvoWorkspace own{QStringLiteral("ws-own"), QStringLiteral("Mein Konto"), KvoWorkspaceKind::personal,
                     QStringLiteral("owner"), {}};
    KvoWorkspace owned{QStringLiteral("ws-a"), QStringLiteral("TSV A"), KvoWorkspaceKind::club, QStringLiteral("owner"),
                       {accountPageMember("u-1", "Coach", "coach@example.test", "owner"),
                        accountPageMember("u-2", "Mara", "mara@example.test", "admin"),
                        accountPageMember("u-3", "Tom", "", "trainer")}};
    KvoWorkspace coached{QStringLiteral("ws-b"), QStringLiteral("Nord"), KvoWorkspaceKind::club,
                         QStringLiteral("trainer"), {accountPageMember("u-1", "Coach", "coach@example.test", "trainer")}};
    KvoWorkspace administered{QStringLiteral("ws-c"), QStringLiteral("Süd"), KvoWorkspaceKind::club,
                              QStringLiteral("admin"), {}};
    // The personal workspace stands between the clubs on purpose of the index checks: left out, it
    // makes the clubs Nord, TSV A and Süd with the indexes 0, 1 and 2.
    snapshot.workspaces = {coached, own, owned, administered};
    return snapshot;
}

// Holds everything a page is given by pointer or reference. A page is a local of the test body, so
// it is gone before TearDown runs and before these members are destroyed.
class AccountPage : public ::testing::Test {
protected:
    // The language belongs to the one controller shared by the whole process. Most expected texts
    // are German, so it is set before each test, and TearDown puts it back for the tests that
    // follow.
    void SetUp() override { KvoLocaleController::instance().setLanguage(KvoLanguage::german); }
    void TearDown() override {
        // Loads still held end now, so no task waits beyond the test.
        for (const auto& held : std::as_const(service.heldLoads)) {
            held->complete(KvoAccountSnapshot::signedOut());
        }
        // Lets the tasks released above finish while the service still exists.
        settle();
        KvoLocaleController::instance().setLanguage(KvoLanguage::system);
    }

    // The page starts its first load and takes up a pending recovery while it is being built. A
    // test therefore sets snapshot, holdLoads and pending before it calls open; without holdLoads
    // the load has already ended when open returns.
    std::unique_ptr<KvoAccountSettingsPageState> open(bool passwordRecovery = false,
                                                      const QString& website = QStringLiteral("https://example.test/")) {
        return std::make_unique<KvoAccountSettingsPageState>(
            KvoAccountPageDeps{&service, clock, opener, KvoLegalLinks::fromWebsite(website), &dialogs},
            passwordRecovery);
    }
    // Lets queued change events and finished tasks run.
    static void settle() { QCoreApplication::processEvents(); }

    KvoFakeAccountService service;
    KvoFakeClock clock;
    KvoRecordingOpener opener;
    AccountPageFakeDialogs dialogs;
};

TEST_F(AccountPage, ChoosesTheViewFromTheSnapshot) {
    KvoAccountSnapshot offline = accountPageSignedIn();
    offline.offline = true;
    struct Row {
        std::optional<KvoAccountSnapshot> snapshot; // none: the load is still running
        bool recovery;
        const char* view;
    };
    // The recovery flag only matters with a signed-in user, offline or not. While the first load
    // runs, when signed out and without a backend, the view is the same with and without it.
    const Row rows[] = {
        {std::nullopt, false, "progress"},
        {std::nullopt, true, "progress"},
        {accountPageSignedIn(), true, "passwordReset"},
        {offline, true, "passwordReset"},
        {accountPageSignedIn(), false, "signedIn"},
        {offline, false, "signedIn"},
        {KvoAccountSnapshot::unavailable(QStringLiteral("kein Backend")), false, "unavailable"},
        {KvoAccountSnapshot::unavailable(QStringLiteral("kein Backend")), true, "unavailable"},
        {KvoAccountSnapshot::signedOut(), false, "signIn"},
        {KvoAccountSnapshot::signedOut(), true, "signIn"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.view);
        // Set before open, since the page loads at once. The rows without a snapshot keep that
        // load waiting.
        service.holdLoads = !r.snapshot;
        service.snapshot = r.snapshot.value_or(KvoAccountSnapshot::signedOut());
        const auto page = open(r.recovery);
        EXPECT_EQ(page->view(), QString::fromLatin1(r.view));
        // Checked without settle: a load that is not held has ended inside open, so busy is
        // already false.
        EXPECT_EQ(page->busy(), !r.snapshot);
        page->close();
    }
}

TEST_F(AccountPage, RecoveryOpenedSignedOutShowsTheFormOnceTheReloadFindsTheUser) {
    // Set before open: the page asks the service for a pending request itself, so it enters the
    // recovery mode although it is opened with false.
    service.pending = true;
    const auto page = open(false);
    EXPECT_TRUE(page->passwordRecoveryMode()) << "the pending request is consumed";
    EXPECT_FALSE(service.pending);
    // The mode is remembered, but without a user there is no password to change, so the sign-in
    // form is shown until a reload finds one.
    EXPECT_EQ(page->view(), QStringLiteral("signIn"));
    service.snapshot = accountPageSignedIn();
    // Two things are needed for the switch: the new snapshot and the change that makes the page
    // read it. The change is delivered through the event loop, so nothing moves before settle.
    service.raiseChange();
    EXPECT_EQ(page->view(), QStringLiteral("signIn")) << "listeners hear of changes later";
    settle();
    EXPECT_EQ(page->view(), QStringLiteral("passwordReset"));

    // A request that arrives later switches an open page to the form as well.
    service.snapshot = accountPageSignedIn();
    const auto other = open(false);
    EXPECT_EQ(other->view(), QStringLiteral("signedIn"));
    // The first page is closed before the request is raised. A request can be consumed once, and
    // an open first page could take it away from the other one.
    page->close();
    service.raiseRecovery();
    service.raiseChange();
    settle();
    EXPECT_EQ(other->view(), QStringLiteral("passwordReset"));

    // Saving the new password ends the recovery.
    other->setNewPassword(QStringLiteral("abcdefghij"));
    // Ten characters, so the length is enough, but there is neither a capital letter nor a digit.
    // The two fields match, which leaves the character rule as the only one broken.
    other->setRepeatPassword(QStringLiteral("abcdefghij"));
    other->_updatePassword();
    EXPECT_EQ(other->newPasswordError(), QStringLiteral("Groß-, Kleinbuchstaben und eine Zahl erforderlich."));
    EXPECT_TRUE(service.calls.isEmpty());
    other->setNewPassword(QStringLiteral("Abcdefghi1"));
    // The new password is now valid while the repeat field still holds the old text, so the
    // comparison is what fails.
    other->_updatePassword();
    EXPECT_EQ(other->repeatPasswordError(), QStringLiteral("Die Passwörter stimmen nicht überein."));
    other->setRepeatPassword(QStringLiteral("Abcdefghi1"));
    other->_updatePassword();
    settle();
    // Three attempts, one call: the two refused by the form did not reach the service.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("updatePassword Abcdefghi1")});
    EXPECT_EQ(other->view(), QStringLiteral("signedIn"));
    EXPECT_EQ(other->message(), QStringLiteral("Das Passwort wurde geändert."));
    // Both fields are emptied after the success, so the password does not stay in the page.
    EXPECT_TRUE(other->newPassword().isEmpty());
    EXPECT_TRUE(other->repeatPassword().isEmpty());
}

TEST_F(AccountPage, TheSignInFormValidatesOnSubmitOnly) {
    const auto page = open();
    // An address without a dot after the @, and below a password of nine characters where ten are
    // required. Both errors appear from one submit.
    page->setEmail(QStringLiteral("coach@example"));
    page->setPassword(QStringLiteral("123456789"));
    EXPECT_TRUE(page->emailError().isEmpty()) << "nothing is checked while typing";
    page->_submit();
    EXPECT_EQ(page->emailError(), QStringLiteral("Bitte eine gültige E-Mail eingeben."));
    EXPECT_EQ(page->passwordError(), QStringLiteral("Mindestens 10 Zeichen erforderlich."));
    EXPECT_TRUE(service.calls.isEmpty());

    page->setEmail(QStringLiteral(" coach@example.test "));
    // Ten lower-case letters are enough here. The rule about capitals and digits applies to a new
    // password, not to signing in with an existing one.
    page->setPassword(QStringLiteral("abcdefghij"));
    // The load that follows the sign-in reads this snapshot, so it has to be in place before the
    // submit.
    service.snapshot = accountPageSignedIn();
    page->_submit();
    settle();
    EXPECT_TRUE(page->emailError().isEmpty());
    EXPECT_TRUE(page->passwordError().isEmpty());
    // The double blanks come from the blanks typed around the address: they pass the check and are
    // handed on untrimmed, one before and one after it.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("signIn  coach@example.test  abcdefghij")})
        << "the e-mail and password as typed";
    EXPECT_EQ(page->view(), QStringLiteral("signedIn"));
    EXPECT_EQ(page->message(), QStringLiteral("Anmeldung erfolgreich."));
    EXPECT_FALSE(page->messageIsError());
    // The password is cleared after a successful sign-in; ResultsAfterTheCloseChangeNothing shows
    // the case in which it stays.
    EXPECT_TRUE(page->password().isEmpty());
    EXPECT_FALSE(page->busy());
}

TEST_F(AccountPage, FailedActionsBecomeRedNotices) {
    const auto page = open();
    page->setEmail(QStringLiteral("coach@example.test"));
    page->setPassword(QStringLiteral("abcdefghij"));
    // The fake finds its failure by the name of the action, so the sign-in fails and the other
    // actions keep working.
    service.failures.insert(QStringLiteral("signIn"),
                            std::make_exception_ptr(KvoAccountAuthError(QStringLiteral("Invalid Login Credentials"),
                                                                        400, QStringLiteral("invalid_credentials"))));
    page->_submit();
    settle();
    // The refusal is shown as a sentence of its own instead of the backend's English text.
    EXPECT_EQ(page->message(), QStringLiteral("E-Mail oder Passwort ist nicht korrekt."));
    EXPECT_TRUE(page->messageIsError());
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->view(), QStringLiteral("signIn"));

    service.failures.insert(QStringLiteral("signInWithApple"),
                            std::make_exception_ptr(KvoAccountStateError(
                                QStringLiteral("Apple-Anmeldung konnte nicht geöffnet werden."))));
    page->_signInWithApple();
    settle();
    // This error has no sentence of its own, so the notice is the action's prefix followed by the
    // error's message.
    EXPECT_EQ(page->message(),
              QStringLiteral("Apple-Anmeldung fehlgeschlagen: Apple-Anmeldung konnte nicht geöffnet werden."));
    page->_signInWithGoogle();
    settle();
    // A later success replaces the red notice and resets the error flag; "ok" is the fake's
    // confirmation.
    EXPECT_EQ(page->message(), QStringLiteral("ok"));
    EXPECT_FALSE(page->messageIsError());
}

TEST_F(AccountPage, ForgotPasswordWithoutAnEmailCallsNothingInBothLanguages) {
    for (const KvoLanguage language : {KvoLanguage::german, KvoLanguage::english}) {
        KvoLocaleController::instance().setLanguage(language);
        const auto page = open();
        // Blanks alone count as no address, so the page answers by itself and the service is not
        // called.
        page->setEmail(QStringLiteral("   "));
        page->_requestPasswordReset();
        // The same German sentence is expected in both rounds of the loop.
        EXPECT_EQ(page->message(), QStringLiteral("Bitte eine gültige E-Mail eingeben."));
        EXPECT_TRUE(page->messageIsError());
        EXPECT_TRUE(service.calls.isEmpty());
    }
    const auto page = open();
    page->setEmail(QStringLiteral(" coach@example.test "));
    page->_requestPasswordReset();
    settle();
    // The address arrives trimmed here, whereas the sign-in form hands it on as typed.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("requestPasswordReset coach@example.test")});
    EXPECT_FALSE(page->messageIsError());
}

TEST_F(AccountPage, NothingStartsWhileBusyAndAReloadFromChangesClearsTheFlag) {
    service.snapshot = accountPageSignedIn();
    const auto page = open();
    ASSERT_FALSE(page->busy());
    // Switched on after open, so the first load has ended and only later ones wait.
    service.holdLoads = true;
    page->_reload();
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->view(), QStringLiteral("signedIn")) << "the snapshot stays while it reloads";
    // Each of these would reach the service or a dialog on an idle page. Here they are dropped,
    // not queued: nothing of them appears later either.
    page->_linkGoogleIdentity();
    page->_linkAppleIdentity();
    page->_createClubWorkspace();
    page->_addClubMember(QStringLiteral("ws-a"));
    // A valid address is needed, or the reset would be refused for the empty field and say nothing
    // about the busy state.
    page->setEmail(QStringLiteral("coach@example.test"));
    page->_requestPasswordReset();
    settle();
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(dialogs.clubNameAsked, 0);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    // A change reloads even now; the newer load's end clears the flag.
    service.raiseChange();
    settle();
    // Index 0 is the load of _reload, index 1 the one from the change.
    ASSERT_EQ(service.heldLoads.size(), 2);
    // Only the newer load ends; the older one still hangs. The flag must not wait for it, or one
    // lost answer would block the page for good.
    service.completeLoad(1, accountPageSignedIn());
    EXPECT_FALSE(page->busy());
    // Shows that the page really accepts actions again. The call list holds this one alone, so
    // none of the earlier clicks was made up for.
    page->_linkAppleIdentity();
    settle();
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("linkAppleIdentity")});
}

// Loads may end in any order (a slow read, another user's read): the newest load the page started
// stores its snapshot and ends the busy state; one it overtook changes nothing when it ends.
TEST_F(AccountPage, TheNewestOfOverlappingLoadsWins) {
    KvoAccountSnapshot older = accountPageSignedIn();
    older.displayName = QStringLiteral("Älter");
    KvoAccountSnapshot newer = accountPageSignedIn();
    newer.displayName = QStringLiteral("Neuer");
    // The page's own load at the start, the refresh button's, then a change's.
    const KvoAccountSnapshot answers[] = {KvoAccountSnapshot::signedOut(), older, newer};
    struct Row {
        const char* name;
        std::array<int, 3> order;
    };
    // In the row "newest between", load 1 ends first and the page stays busy; load 2 stores
    // "Neuer" and ends the busy state; load 0 then reports signed out and changes nothing.
    const Row rows[] = {
        {"newest first", {2, 1, 0}},
        {"in order", {0, 1, 2}},
        {"newest between", {1, 2, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        service.holdLoads = true;
        // Empties the list of the previous round, so that this page's loads have the indexes 0 to
        // 2 again.
        service.heldLoads.clear();
        const auto page = open();
        page->_reload();
        service.raiseChange();
        settle();
        ASSERT_EQ(service.heldLoads.size(), 3);
        bool newestDone = false;
        for (const int index : r.order) {
            // The page is busy until load 2 has ended, whatever the others did. newestDone is
            // updated after the completion, so each round checks the state its predecessor left.
            EXPECT_EQ(page->busy(), !newestDone) << "before load " << index;
            service.completeLoad(index, answers[index]);
            settle();
            newestDone = newestDone || index == 2;
        }
        EXPECT_FALSE(page->busy());
        EXPECT_EQ(page->view(), QStringLiteral("signedIn"));
        EXPECT_EQ(page->displayName(), QStringLiteral("Neuer"));
        // Ends this page before the next round raises a change on the same service.
        page->close();
    }
}

// A reload that hangs on the backend does not keep the user signed in: the sign-out runs, takes over
// from the reload (whose end changes nothing) and ends the busy state. Another action that runs
// holds the sign-out back.
TEST_F(AccountPage, SignOutRunsWhileAReloadHangsButNotBesideAnotherAction) {
    service.snapshot = accountPageSignedIn();
    const auto page = open();
    ASSERT_FALSE(page->busy());
    EXPECT_TRUE(page->signOutEnabled());
    // Held from here on: the first load has ended, the reload below will not.
    service.holdLoads = true;
    page->_reload();
    ASSERT_TRUE(page->busy());
    // Busy alone does not disable the sign-out; what keeps the page busy makes the difference, a
    // reload or an action.
    EXPECT_TRUE(page->signOutEnabled());
    page->_signOut();
    settle();
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("signOut")});
    EXPECT_EQ(page->view(), QStringLiteral("signIn"));
    EXPECT_EQ(page->message(), QStringLiteral("Abgemeldet."));
    EXPECT_FALSE(page->busy());
    // Still the one held reload: the sign-out started no load of its own and so did not need the
    // backend's read to end.
    ASSERT_EQ(service.heldLoads.size(), 1);
    // The late answer says signed in. If the page stored it, the user would seem to be back in the
    // account just left.
    service.completeLoad(0, accountPageSignedIn());
    settle();
    EXPECT_EQ(page->view(), QStringLiteral("signIn")) << "the hanging reload's late answer";
    EXPECT_FALSE(page->busy());

    // A sign-in that waits for its load: the sign-out waits for it.
    page->setEmail(QStringLiteral("coach@example.test"));
    page->setPassword(QStringLiteral("abcdefghij"));
    page->_submit();
    settle();
    // The sign-in call itself went through; the page now waits for the load after it, which is
    // index 1. That still counts as a running action.
    ASSERT_EQ(service.heldLoads.size(), 2);
    EXPECT_FALSE(page->signOutEnabled());
    page->_signOut();
    settle();
    // The first sign-out and the sign-in. The second sign-out was dropped, otherwise there would
    // be three calls.
    EXPECT_EQ(service.calls.size(), 2) << service.calls.join(QStringLiteral(", ")).toStdString();
    service.completeLoad(1, accountPageSignedIn());
    settle();
    EXPECT_TRUE(page->signOutEnabled());
    EXPECT_EQ(page->view(), QStringLiteral("signedIn"));
}

TEST_F(AccountPage, SignOutShowsTheSignInViewWithAGreenNotice) {
    service.snapshot = accountPageSignedIn();
    const auto page = open();
    // Leaves a notice on the page, so that the sign-out has an older one to replace.
    page->_linkGoogleIdentity();
    settle();
    ASSERT_TRUE(page->hasMessage());
    // The fake goes on reporting a signed-in user, so the sign-in view below cannot come from a
    // reload.
    service.signOutClears = false; // the page shows signed out by itself
    page->_signOut();
    settle();
    EXPECT_EQ(page->view(), QStringLiteral("signIn"));
    EXPECT_EQ(page->message(), QStringLiteral("Abgemeldet."));
    EXPECT_FALSE(page->messageIsError());

    service.failures.insert(QStringLiteral("signOut"),
                            std::make_exception_ptr(KvoAccountAuthError(QStringLiteral("Invalid login credentials"),
                                                                        400, QStringLiteral("x"))));
    page->_signOut();
    settle();
    // The sign-out puts its own prefix before the message as it came. The sign-in form turns a
    // similar refusal into a sentence of its own.
    EXPECT_EQ(page->message(), QStringLiteral("Abmelden fehlgeschlagen: Invalid login credentials"));
}

TEST_F(AccountPage, ResultsAfterTheCloseChangeNothing) {
    const auto page = open();
    page->setEmail(QStringLiteral("coach@example.test"));
    page->setPassword(QStringLiteral("abcdefghij"));
    // Set after open, so the load held here is the one after the sign-in, and it is the page's
    // second.
    service.holdLoads = true;
    page->_submit();
    settle();
    ASSERT_EQ(service.heldLoads.size(), 1);
    EXPECT_TRUE(page->busy());
    // Closed between the sign-in and the end of its load, the point at which a result is still to
    // come.
    page->close();
    service.completeLoad(0, accountPageSignedIn());
    settle();
    EXPECT_EQ(page->view(), QStringLiteral("signIn"));
    EXPECT_FALSE(page->hasMessage());
    // The state is frozen as it was at the close: no view change, no notice, still busy, and the
    // password not cleared.
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->password(), QStringLiteral("abcdefghij"));
    // Changes and reloads after the close start nothing.
    service.raiseChange();
    page->_reload();
    settle();
    // One load from open and one from the submit. Neither the change nor _reload added a third.
    EXPECT_EQ(service.loads, 2);

    // A page deleted while its load runs is no fault either.
    auto gone = open();
    // Deleted without a close while its load, index 1, is held: holdLoads is still on.
    gone.reset();
    // The load ends for a page that no longer exists. There is nothing to compare afterwards; the
    // test passes if the waiting task leaves the deleted page alone.
    service.completeLoad(1, accountPageSignedIn());
    settle();
}

TEST_F(AccountPage, ClubsWithTheirMembersAndRights) {
    // Set before open, so that the labels below are the English ones.
    KvoLocaleController::instance().setLanguage(KvoLanguage::english);
    service.snapshot = accountPageSignedIn();
    const auto page = open();
    // Built from the linked providers of the snapshot, email and google.
    EXPECT_EQ(page->signInMethods(), QStringLiteral("Email & Google"));
    EXPECT_TRUE(page->googleLinked());
    EXPECT_FALSE(page->appleLinked());
    const QVariantList clubs = page->clubs();
    ASSERT_EQ(clubs.size(), 3) << "the personal workspace is not shown";
    // The clubs keep the order of the snapshot: trainer, owner, admin.
    const QVariantMap nord = clubs[0].toMap();
    const QVariantMap owned = clubs[1].toMap();
    const QVariantMap south = clubs[2].toMap();
    EXPECT_EQ(nord[QStringLiteral("name")], QStringLiteral("Nord"));
    EXPECT_EQ(nord[QStringLiteral("roleLabel")], QStringLiteral("Trainer"));
    // A trainer may not manage the club; the owner and the admin may.
    EXPECT_FALSE(nord[QStringLiteral("canManage")].toBool());
    EXPECT_TRUE(owned[QStringLiteral("canManage")].toBool());
    EXPECT_TRUE(owned[QStringLiteral("addEnabled")].toBool());
    EXPECT_TRUE(south[QStringLiteral("canManage")].toBool());
    // Members are split by role: Coach as owner and Mara as admin form the administration, and Tom
    // as trainer is among the others.
    const QVariantList management = owned[QStringLiteral("administration")].toList();
    const QVariantList others = owned[QStringLiteral("others")].toList();
    ASSERT_EQ(management.size(), 2);
    ASSERT_EQ(others.size(), 1);
    // u-1 is the signed-in user, so Coach is marked and Mara is not.
    EXPECT_TRUE(management[0].toMap()[QStringLiteral("currentUser")].toBool());
    EXPECT_EQ(management[0].toMap()[QStringLiteral("roleLabel")], QStringLiteral("Owner"));
    EXPECT_FALSE(management[1].toMap()[QStringLiteral("currentUser")].toBool());
    EXPECT_EQ(others[0].toMap()[QStringLiteral("displayName")], QStringLiteral("Tom"));

    KvoAccountSnapshot offline = accountPageSignedIn();
    offline.offline = true;
    service.snapshot = offline;
    page->_reload();
    settle();
    // The same club as before, TSV A. Offline it is still shown, but adding a member is switched
    // off even for its owner.
    EXPECT_FALSE(page->clubs()[1].toMap()[QStringLiteral("addEnabled")].toBool());
}

TEST_F(AccountPage, CreateClubAndAddAccessThroughTheirDialogs) {
    service.snapshot = accountPageSignedIn();
    const auto page = open();
    page->_createClubWorkspace();
    settle();
    EXPECT_EQ(dialogs.clubNameAsked, 1);
    EXPECT_TRUE(service.calls.isEmpty()) << "a dialog closed without a name does nothing";
    dialogs.clubName = QStringLiteral("TSV Neu");
    // Taken as a base, because opening the page has loaded already. The action adds exactly one
    // load, which brings the new club into view.
    const int loads = service.loads;
    page->_createClubWorkspace();
    settle();
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("createClubWorkspace TSV Neu")});
    EXPECT_EQ(service.loads, loads + 1);
    EXPECT_EQ(page->message(), QStringLiteral("Verein wurde angelegt."));

    service.calls.clear();
    ASSERT_FALSE(page->busy());
    ASSERT_EQ(page->clubs().size(), 3);
    // member is still empty, so each dialog is cancelled and the next call finds the page idle.
    // That is why the three calls can follow each other without settle.
    page->_addClubMember(QStringLiteral("ws-a"));
    page->_addClubMember(QStringLiteral("ws-c"));
    page->_addClubMember(QStringLiteral("ws-own"));
    settle();
    EXPECT_EQ(dialogs.asked, (QStringList{QStringLiteral("TSV A +admin"), QStringLiteral("Süd")}))
        << "Admin is offered to the owner only; a personal workspace takes no members";
    EXPECT_TRUE(service.calls.isEmpty());
    // From here the dialog returns an entry, so the call goes through to the service and meets the
    // prepared failure.
    dialogs.member = KvoClubMemberRequest{QStringLiteral("zoe@example.test"), QStringLiteral("admin")};
    service.failures.insert(QStringLiteral("addClubMember"),
                            std::make_exception_ptr(KvoAccountQueryError(
                                QStringLiteral("club_member_admin_limit"), QStringLiteral("P0001"), 400)));
    page->_addClubMember(QStringLiteral("ws-a"));
    settle();
    // The fake records the call although it fails, so the arguments can be checked: e-mail, role,
    // workspace id.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("addClubMember zoe@example.test admin ws-a")});
    // The page recognises club_member_admin_limit and shows its own sentence without a prefix.
    EXPECT_EQ(page->message(), QStringLiteral("Für diesen Verein sind bereits zwei Verwaltungszugänge vergeben."));
    EXPECT_TRUE(page->messageIsError());
    EXPECT_FALSE(page->busy());
}

TEST_F(AccountPage, WebsiteButtonsOpenTheConfiguredPagesOrSayTheyCouldNot) {
    // Two slashes at the end on purpose: the opened addresses below have a single one before each
    // path.
    const auto page = open(false, QStringLiteral("https://example.test//"));
    page->openWebsite();
    page->openImprint();
    page->openPrivacy();
    page->openAccountDeletion();
    // The website button depends on the state: signed out it leads to the registration, signed in
    // to the start page. The first click above and the one after this reload cover both.
    service.snapshot = accountPageSignedIn();
    page->_reload();
    settle();
    page->openWebsite();
    QStringList opened;
    for (const QUrl& url : std::as_const(opener.opened)) {
        opened.append(url.toString());
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.test/konto/?auth=register"),
                                   QStringLiteral("https://example.test/impressum/"),
                                   QStringLiteral("https://example.test/datenschutz/"),
                                   QStringLiteral("https://example.test/konto-loeschen/"),
                                   QStringLiteral("https://example.test/")}));
    EXPECT_FALSE(page->snackShown());

    // The opener now reports that it could not open the address, which is what brings up the snack
    // bar.
    opener.opens = false;
    page->openImprint();
    EXPECT_TRUE(page->snackShown());
    EXPECT_EQ(page->snackText(), QStringLiteral("Webseite konnte nicht geöffnet werden."));
    // The snack bar stays for 4000 ms of the fake clock: still there at 3999, gone with the next
    // millisecond.
    clock.advance(3999);
    EXPECT_TRUE(page->snackShown());
    clock.advance(1);
    EXPECT_FALSE(page->snackShown());

    // No website configured: nothing is opened, the snack bar says so.
    opener.opens = true;
    // Forgets the earlier addresses, so that an empty list means this page opened none.
    opener.opened.clear();
    const auto without = open(false, QString());
    without->openPrivacy();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(without->snackShown());
}

TEST_F(AccountPage, ButtonsStandInOneRowFrom640) {
    const auto page = open();
    // The limit itself belongs to the wide layout: 639 is too narrow, 640 is enough, and an
    // unbounded width counts as wide.
    EXPECT_FALSE(page->buttonsInOneRow(639));
    EXPECT_TRUE(page->buttonsInOneRow(640));
    EXPECT_TRUE(page->buttonsInOneRow(std::numeric_limits<double>::infinity()));
}

} // namespace
