// The account page's state over the real account service on the backend's stand-in: a wrong
// password, a sign-in, a new club, and access refused by the club's management limit and then
// given as coach.
#include "kvo_account_fixture.h"
#include "kvo_dripping_server.h"

#include "l10n/kvo_locale_controller.h"
#include "settings/account/kvo_account_dialogs.h"
#include "settings/account/kvo_account_settings_page_state.h"

namespace {

// Answers the page's questions at once with values the test has set beforehand. An unset optional
// is the answer of a dialog without input, and offeredAdmin keeps whether the page last offered
// the admin role.
class BackendPageDialogs final : public KvoAccountDialogs {
public:
    QCoro::Task<std::optional<QString>> askClubName() override { co_return clubName; }
    QCoro::Task<std::optional<KvoClubMemberRequest>> askClubMember(QString, bool canAddAdmin) override {
        offeredAdmin = canAddAdmin;
        co_return member;
    }
    std::optional<QString> clubName;
    std::optional<KvoClubMemberRequest> member;
    bool offeredAdmin = false;
};

// Returns false when the page is still busy after the time limit, so callers assert on it instead
// of hanging.
bool pageSettled(const KvoAccountSettingsPageState& page) {
    return kvoRunUntil([&] { return !page.busy(); }, 60000);
}

TEST(AccountPageOnBackend, SignInCreateAClubAndAddAccess) {
    KvoLocaleController::instance().setLanguage(KvoLanguage::german);
    AccountFixture f;
    // Both accounts use their address as user id, which is why the profile below is set under the
    // address. Only Zoe gets a profile here.
    for (const char* email : {"mara@example.test", "zoe@example.test"}) {
        f.mock.addUser({QString::fromLatin1(email), QString::fromLatin1(email), QStringLiteral("pw-member-1"),
                        KvoJson::object(), {QStringLiteral("email")}});
    }
    f.mock.setProfile(QStringLiteral("zoe@example.test"), KvoJson{{"display_name", "Zoe"}});
    KvoSupabaseAccountService& service = f.startService();
    BackendPageDialogs dialogs;
    // The page holds plain pointers to the service and the dialogs. It is declared after both, so
    // it is destroyed before them.
    KvoAccountSettingsPageState page(
        KvoAccountPageDeps{&service, f.clock, f.opener, KvoLegalLinks::fromWebsite(QString()), &dialogs}, false);
    ASSERT_TRUE(pageSettled(page));
    EXPECT_EQ(page.view(), QStringLiteral("signIn"));

    page.setEmail(kvoMockEmail);
    page.setPassword(QStringLiteral("not-the-password"));
    // A refused sign-in leaves the form usable: the second attempt below only replaces the
    // password and keeps the address.
    page._submit();
    ASSERT_TRUE(pageSettled(page));
    EXPECT_EQ(page.message(), QStringLiteral("E-Mail oder Passwort ist nicht korrekt."));
    EXPECT_TRUE(page.messageIsError());

    page.setPassword(kvoMockPassword);
    page._submit();
    ASSERT_TRUE(pageSettled(page));
    EXPECT_EQ(page.view(), QStringLiteral("signedIn"));
    EXPECT_EQ(page.message(), QStringLiteral("Anmeldung erfolgreich."));
    EXPECT_EQ(page.displayName(), QStringLiteral("Anna"));
    EXPECT_TRUE(page.clubs().isEmpty());

    dialogs.clubName = QStringLiteral("TSV Neu");
    page._createClubWorkspace();
    // Being idle is not enough here, because clubs()[0] is read next; the wait therefore also
    // needs the list to be filled.
    ASSERT_TRUE(kvoRunUntil([&] { return !page.busy() && !page.clubs().isEmpty(); }, 60000)) << page.message().toStdString();
    EXPECT_EQ(page.message(), QStringLiteral("Verein wurde angelegt."));
    const QVariantMap club = page.clubs()[0].toMap();
    EXPECT_EQ(club[QStringLiteral("name")], QStringLiteral("TSV Neu"));
    EXPECT_EQ(club[QStringLiteral("roleLabel")], QStringLiteral("Inhaber"));
    const QString clubId = club[QStringLiteral("id")].toString();

    // Sets the dialog's answer first, since the page asks for it during _addClubMember.
    const auto addAccess = [&](const char* email, const char* role) {
        dialogs.member = KvoClubMemberRequest{QString::fromLatin1(email), QString::fromLatin1(role)};
        page._addClubMember(clubId);
        EXPECT_TRUE(pageSettled(page));
    };
    // The owner and Mara now hold the two administration places of the club, so the same role for
    // Zoe is refused next.
    addAccess("mara@example.test", "admin");
    EXPECT_TRUE(dialogs.offeredAdmin);
    EXPECT_EQ(page.message(), QStringLiteral("Admin wurde hinzugefügt."));
    addAccess("zoe@example.test", "admin");
    EXPECT_EQ(page.message(), QStringLiteral("Für diesen Verein sind bereits zwei Verwaltungszugänge vergeben."));
    EXPECT_TRUE(page.messageIsError());
    // The same person is accepted with another role, so the refused attempt has left no membership
    // behind that would count as already a member.
    addAccess("zoe@example.test", "trainer");
    EXPECT_EQ(page.message(), QStringLiteral("Coach wurde hinzugefügt."));
    EXPECT_FALSE(page.messageIsError());
    const QVariantList others = page.clubs()[0].toMap()[QStringLiteral("others")].toList();
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0].toMap()[QStringLiteral("displayName")], QStringLiteral("Zoe"));
    EXPECT_EQ(others[0].toMap()[QStringLiteral("roleLabel")], QStringLiteral("Trainer"));
    // Owner and admin are listed under administration, while Zoe as trainer is the single entry
    // under others.
    EXPECT_EQ(page.clubs()[0].toMap()[QStringLiteral("administration")].toList().size(), 2);
    page.close();
}

// The backend takes the password, but the account has no profile row: an account without profile
// counts as signed out, so the sign-in is no success. The page says why in red and shows the sign-in
// view; no session is kept, in the client or in the preferences.
TEST(AccountPageOnBackend, ASignInWithoutProfileFailsAndKeepsNoSession) {
    KvoLocaleController::instance().setLanguage(KvoLanguage::german);
    AccountFixture f;
    // Takes away the profile that the fixture's constructor has set; the user and the password
    // stay valid.
    f.mock.removeProfile(kvoMockUserId);
    KvoSupabaseAccountService& service = f.startService();
    // No dialogs are passed, as this test starts no action that asks for input.
    KvoAccountSettingsPageState page(
        KvoAccountPageDeps{&service, f.clock, f.opener, KvoLegalLinks::fromWebsite(QString()), nullptr}, false);
    ASSERT_TRUE(pageSettled(page));
    page.setEmail(kvoMockEmail);
    page.setPassword(kvoMockPassword);
    page._submit();
    // Waits for the message as well, so that the checks below cannot run before the failure is
    // reported.
    ASSERT_TRUE(kvoRunUntil([&] { return !page.busy() && page.hasMessage(); }, 60000));
    EXPECT_EQ(page.message(), kvoAccountNoProfileText);
    EXPECT_TRUE(page.messageIsError());
    EXPECT_EQ(page.view(), QStringLiteral("signIn"));
    EXPECT_EQ(page.password(), kvoMockPassword) << "the form keeps what was typed";
    EXPECT_FALSE(f.client().hasSession());
    EXPECT_FALSE(f.storedSession());
    // The session that the backend had opened is ended there too, with exactly one request, and
    // not merely forgotten on this side.
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/logout").size(), 1);
    EXPECT_EQ(f.mock.activeSessions(), 0);
    page.close();
}

// A backend that sends the head of its answer and then a byte every 2 s: the sign-in gives up
// when the call's time is over, with its error, and the page is no longer busy.
TEST(AccountPageOnBackend, ABackendThatDripsItsAnswerEndsTheSignIn) {
    KvoLocaleController::instance().setLanguage(KvoLanguage::german);
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    BackendPageDialogs dialogs;
    KvoAccountSettingsPageState page(
        KvoAccountPageDeps{&service, f.clock, f.opener, KvoLegalLinks::fromWebsite(QString()), &dialogs},
        false);
    ASSERT_TRUE(pageSettled(page));
    // The port is read before the mock stops, because the dripping server must take over the very
    // address the service was configured with. It can listen there only once the mock has let go
    // of it.
    const quint16 port = f.mock.port();
    f.mock.stop();
    KvoDrippingServer dripping(f.clock, QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(dripping.isListening());

    page.setEmail(kvoMockEmail);
    page.setPassword(kvoMockPassword);
    page._submit();
    // Without this check, an action that never started would pass the wait below at once.
    ASSERT_TRUE(page.busy());
    // Time passes on the fake clock, which this call moves forward, so the limit is reached
    // without waiting for it in real time.
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 30000, [&page]() { return !page.busy(); }));
    // One request in all: the sign-in is not tried again after the time has run out.
    EXPECT_EQ(dripping.targets.size(), 1);
    // At one byte every 2 s, six bytes span about 10 s or more. The answer never paused for long,
    // so it is the time of the whole call that ends it.
    EXPECT_GE(dripping.bytesDripped, 6) << "the bytes kept coming meanwhile";
    EXPECT_TRUE(page.messageIsError());
    EXPECT_TRUE(page.message().contains(QStringLiteral("Zeitüberschreitung beim Lesen der Antwort")))
        << page.message().toStdString();
    EXPECT_EQ(page.view(), QStringLiteral("signIn"));
    page.close();
}

} // namespace
