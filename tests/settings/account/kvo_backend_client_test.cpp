/*
 * Runs the account service and its backend client against a mock backend, then checks the requests
 * it logged, the session and flow left in storage, and the errors callers receive. A browser
 * sign-in, a provider link or a password reset stores a PKCE flow. The callback link that comes
 * back goes to handleLink, which exchanges its code at the token endpoint using the stored
 * verifier. Each test starts the service through the fixture before it uses the client. Expiry is
 * driven by the fixture's clock, while waits for network answers run the event loop.
 */
#include "kvo_account_fixture.h"

#include "kvo_app_links.h"

#include "settings/account/kvo_account_errors.h"
#include "settings/account/kvo_account_link_listener.h"
#include "util/kvo_method_channel.h"
#include "settings/account/kvo_account_pkce.h"

#include <QDirIterator>
#include <QFile>

namespace {

// Reads the verifier of the flow now in storage, or gives an empty string when none is stored or
// its text does not parse. Storage keeps one flow, so this has to be called before another one
// starts.
QString flowVerifier(const AccountFixture& f) {
    const std::optional<KvoPkceFlow> flow = kvoPkceFlowFromText(f.storedFlow().value_or(QString()));
    return flow ? flow->verifier : QString();
}

TEST(AccountBackendClient, EveryRequestReachesTheBackendAsItsApiExpects) {
    AccountFixture f;
    // The workspace and the user set up here are the ones addClubMember names further down.
    f.mock.setWorkspaces(kvoMockUserId, KvoJson::array({KvoJson{
                                            {"workspace_id", "ws-9"}, {"kind", "club"}, {"name", "TSV"}, {"role", "owner"}}}));
    f.mock.addUser({QStringLiteral("u-zoe"), QStringLiteral("zoe@example.test"), QStringLiteral("pw-zoe-1"),
                    KvoJson::object(), {QStringLiteral("email")}});
    KvoSupabaseAccountService& service = f.startService();
    const QByteArray bearer = "Bearer ";

    // The sign-in reads the account itself (profile, workspaces, members) to know it succeeded.
    kvoWait(service.signIn(QStringLiteral("  ") + kvoMockEmail + QStringLiteral(" "), kvoMockPassword));
    kvoWait(service.linkGoogleIdentity());
    // Taken now because the password reset on the next line stores its own flow over this one, and
    // the verifier of the link request could not be read back later.
    const QString linkChallenge = kvoPkceChallenge(flowVerifier(f));
    kvoWait(service.requestPasswordReset(kvoMockEmail));
    const QString resetChallenge = kvoPkceChallenge(flowVerifier(f));
    kvoWait(service.updatePassword(QStringLiteral("new password 1")));
    kvoWait(service.createClubWorkspace(QStringLiteral(" TSV Nord ")));
    kvoWait(service.addClubMember(QStringLiteral(" zoe@example.test "), QStringLiteral("admin"),
                                  QStringLiteral("ws-9")));
    kvoWait(service.signOut());

    struct Expected {
        const char* method;
        // Path and query exactly as sent, percent-encoding and parameter order included.
        QString target;
        // Whether a bearer authorization is expected. The recover request has false although the
        // user is signed in by then, so the client must not attach the session to everything it
        // sends.
        bool withSession;
        // A null body stands for a request without one. The member overview call differs: it sends
        // an empty JSON object.
        KvoJson body;
    };
    const QString callback = QStringLiteral("korvanto%3A%2F%2Flogin-callback%2F");
    // The order is that of the calls above, as the log is compared index by index. Sign-in
    // accounts for the first four entries and the other six calls for one each, ten in all, so an
    // additional account reload after any of them would fail the size check. The bodies also show
    // that the spaces around the email addresses and the workspace name are trimmed.
    const Expected expected[] = {
        {"POST",
         "/auth/v1/token?grant_type=password",
         false,
         {{"email", kvoToUtf8(kvoMockEmail)}, {"password", kvoToUtf8(kvoMockPassword)}}},
        {"GET", "/rest/v1/profiles?select=display_name&id=eq.u-1", true, nullptr},
        {"GET",
         "/rest/v1/account_workspace_overview?select=workspace_id%2Ckind%2Cname%2Crole&user_id=eq.u-1"
         "&order=kind.asc%2Cname.asc.nullslast",
         true, nullptr},
        {"POST", "/rest/v1/rpc/account_club_member_overview", true, KvoJson::object()},
        {"GET",
         "/auth/v1/user/identities/authorize?provider=google&redirect_to=" + callback +
             "&code_challenge=" + linkChallenge + "&code_challenge_method=s256&skip_http_redirect=true",
         true, nullptr},
        {"POST",
         "/auth/v1/recover?redirect_to=" + callback,
         false,
         {{"email", kvoToUtf8(kvoMockEmail)},
          {"code_challenge", kvoToUtf8(resetChallenge)},
          {"code_challenge_method", "s256"}}},
        {"PUT", "/auth/v1/user", true, {{"password", "new password 1"}}},
        {"POST", "/rest/v1/rpc/create_club_workspace", true, {{"workspace_name", "TSV Nord"}}},
        {"POST",
         "/rest/v1/rpc/add_club_member",
         true,
         {{"target_workspace_id", "ws-9"}, {"member_email", "zoe@example.test"}, {"member_role", "admin"}}},
        {"POST", "/auth/v1/logout?scope=local", true, nullptr},
    };
    const QList<KvoAccountMockBackend::Logged>& seen = f.mock.requests();
    // Stops the test on a different count, because the loop uses the log's index to read the
    // expected array.
    ASSERT_EQ(seen.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const Expected& want = expected[i];
        SCOPED_TRACE(want.target.toStdString());
        EXPECT_EQ(seen[i].method, QByteArray(want.method));
        EXPECT_EQ(QString::fromLatin1(seen[i].target), want.target);
        EXPECT_EQ(seen[i].apikey, QByteArray(KvoAccountMockBackend::apiKey));
        // Only the scheme is compared, since the token itself is issued during the run.
        EXPECT_EQ(seen[i].authorization.startsWith(bearer), want.withSession);
        EXPECT_EQ(seen[i].body, want.body);
    }
}

TEST(AccountBackendClient, BrowserSignInsOpenTheAuthorizeAddressWithTheChallenge) {
    struct Case {
        const char* provider;
        // What the provider adds at the end of the address. Apple is asked for name and email,
        // with %20 as the space between them.
        QString scopes;
    };
    const Case cases[] = {{"google", {}}, {"apple", QStringLiteral("&scopes=name%20email")}};
    for (const Case& c : cases) {
        AccountFixture f;
        KvoSupabaseAccountService& service = f.startService();
        const KvoAccountActionResult result =
            kvoWait(QString::fromLatin1(c.provider) == QLatin1String("google") ? service.signInWithGoogle()
                                                                               : service.signInWithApple());
        EXPECT_FALSE(result.message.isEmpty());
        ASSERT_EQ(f.opener.opened.size(), 1);
        // The verifier is created during the sign-in call, so the expected challenge can only be
        // worked out afterwards, from the stored flow. This also ties the address to the verifier
        // that the later exchange will use.
        const QString challenge = kvoPkceChallenge(flowVerifier(f));
        EXPECT_EQ(f.opener.opened[0].toString(QUrl::FullyEncoded),
                  f.mock.baseUrl() + QStringLiteral("/auth/v1/authorize?provider=") +
                      QString::fromLatin1(c.provider) +
                      QStringLiteral("&redirect_to=korvanto%3A%2F%2Flogin-callback%2F&code_challenge=") +
                      challenge + QStringLiteral("&code_challenge_method=s256") + c.scopes);
        EXPECT_TRUE(f.mock.requests().isEmpty()) << "opening the browser needs no request";
    }
}

TEST(AccountBackendClient, ABrowserThatDoesNotOpenIsAStateErrorAndLeavesNoFlow) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    f.opener.opens = false;
    try {
        kvoWait(service.signInWithApple());
        FAIL() << "no error";
    } catch (const KvoAccountStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Apple-Anmeldung konnte nicht geöffnet werden."));
    }
    // No callback can arrive for a page that was never shown, so no flow may stay behind waiting
    // for one.
    EXPECT_FALSE(f.storedFlow());
}

// How a callback ends, from the flow the program started to what the backend was asked.
TEST(AccountBackendClient, CallbacksCompleteOnlyTheirOwnFlow) {
    enum class Start { googleSignIn, resetMail, linkGoogle, none };
    // fromBrowser and mailed use the link the start produced. error and wrongCode replace it with
    // a fixed one, and foreign keeps its code but changes the host.
    enum class Link { fromBrowser, mailed, error, wrongCode, foreign };
    struct Case {
        const char* name;
        Start start;
        Link link;
        bool stopBackend;
        bool signedIn;
        bool recovery;
        bool flowKept;
        // Token requests the mock logged after the callback. A stopped backend logs nothing, so
        // the network case expects 0.
        int exchanges;
    };
    // The flow is used up by a successful exchange and dropped when the backend does not know the
    // code. It is kept when no exchange was answered: an error callback, a foreign link or a lost
    // connection leaves the user able to finish with a later callback. A known code with the wrong
    // verifier also keeps it, as ANewerFlowReplacesTheOlderOne shows.
    const Case cases[] = {
        {"sign-in", Start::googleSignIn, Link::fromBrowser, false, true, false, false, 1},
        {"recovery", Start::resetMail, Link::mailed, false, true, true, false, 1},
        {"link", Start::linkGoogle, Link::fromBrowser, false, true, false, false, 1},
        {"error", Start::googleSignIn, Link::error, false, false, false, true, 0},
        {"no flow", Start::none, Link::wrongCode, false, false, false, false, 0},
        {"foreign", Start::googleSignIn, Link::foreign, false, false, false, true, 0},
        {"refused", Start::googleSignIn, Link::wrongCode, false, false, false, false, 1},
        {"network", Start::googleSignIn, Link::fromBrowser, true, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        KvoSupabaseAccountService& service = f.startService();
        QString link;
        // Linking adds a provider to an existing account, so this is the one start that signs in
        // first.
        if (c.start == Start::linkGoogle) {
            f.signIn();
            kvoWait(service.linkGoogleIdentity());
            link = f.browse(f.opener.opened.value(0));
        } else if (c.start == Start::googleSignIn) {
            kvoWait(service.signInWithGoogle());
            link = f.browse(f.opener.opened.value(0));
        } else if (c.start == Start::resetMail) {
            kvoWait(service.requestPasswordReset(kvoMockEmail));
            // A reset opens no browser. The link is put together from the code the mock put in its
            // mail.
            link = QStringLiteral("korvanto://login-callback/?code=") + f.mock.mailedCode(kvoMockEmail);
        }
        if (c.link == Link::error) {
            link = QStringLiteral(
                "korvanto://login-callback/?error=access_denied&error_description=User+denied");
        } else if (c.link == Link::wrongCode) {
            link = QStringLiteral("korvanto://login-callback/?code=unknown-code");
        } else if (c.link == Link::foreign) {
            // The code stays valid and only the host differs, so the address alone must make the
            // client ignore the link.
            link.replace(QStringLiteral("login-callback"), QStringLiteral("team-import"));
        }
        // Start::none yields no link of its own, so such a case has to pick a Link that supplies
        // one.
        ASSERT_FALSE(link.isEmpty());
        const bool signedInBefore = f.client().hasSession();
        // Drops what the start itself requested, so that the counts below belong to the callback
        // alone.
        f.mock.clearLog();
        f.changes->clear();
        // Only now, since getting the link above still needed the backend.
        if (c.stopBackend) {
            f.mock.stop();
        }
        const int flowsBefore = f.storedFlow() ? 1 : 0;
        // Some of these callbacks end in an error. The checks look at the state left behind, so
        // the error itself is ignored.
        kvoWait(kvoIgnoringErrors(f.client().handleLink(link)));
        EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), c.exchanges);
        EXPECT_EQ(f.client().hasSession(), c.signedIn || signedInBefore);
        EXPECT_EQ(f.storedFlow().has_value(), c.flowKept && flowsBefore == 1);
        if (c.signedIn) {
            EXPECT_TRUE(kvoRunUntil([&] { return f.changes->count() > 0; }, 30000));
        }
        // Lets queued events run before the recovery signals are counted, which matters most where
        // none is expected.
        QCoreApplication::processEvents();
        EXPECT_EQ(service.hasPendingPasswordRecovery(), c.recovery);
        EXPECT_EQ(f.recoveries->count(), c.recovery ? 1 : 0);
        if (c.recovery) {
            // The request can be taken once. The first call returns true and clears it, so the
            // second returns false and nothing is pending.
            EXPECT_TRUE(service.consumePasswordRecoveryRequest());
            EXPECT_FALSE(service.consumePasswordRecoveryRequest());
            EXPECT_FALSE(service.hasPendingPasswordRecovery());
        }
        if (c.start == Start::linkGoogle) {
            EXPECT_TRUE(kvoWait(service.load()).linkedProviders.contains(QStringLiteral("google")));
        }
    }
}

TEST(AccountBackendClient, ANewerFlowReplacesTheOlderOne) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    kvoWait(service.signInWithGoogle());
    const QString older = f.browse(f.opener.opened.value(0));
    // Starting this sign-in overwrites the stored flow of the first, whose link was already
    // fetched and carries a code bound to the earlier challenge.
    kvoWait(service.signInWithApple());
    const QString newer = f.browse(f.opener.opened.value(1));
    // The older code does not match the kept verifier: refused, and the newer flow still waits.
    kvoWait(kvoIgnoringErrors(f.client().handleLink(older)));
    EXPECT_FALSE(f.client().hasSession());
    EXPECT_TRUE(f.storedFlow());
    kvoWait(f.client().handleLink(newer));
    EXPECT_TRUE(f.client().hasSession());
    EXPECT_FALSE(f.storedFlow());
    // The older link does reach the backend: one request was refused and one accepted. The client
    // sends the code with whichever verifier it has and leaves the match to the backend.
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), 2);
}

TEST(AccountBackendClient, RefreshRunsOnTheTimerAMinuteBeforeExpiry) {
    AccountFixture f;
    // Set before signing in, because the lifetime is given to a session when it is issued.
    f.mock.setExpiresIn(120);
    f.startService();
    f.signIn();
    const QString firstSession = f.storedSession().value_or(QString());
    // 120 s of life: nothing at 50 s, a refresh on the tick once less than 60 s are left.
    f.clock.advance(50'000);
    QCoreApplication::processEvents();
    // At 50 s there are 70 s left, above the one-minute margin. The empty list also shows that the
    // fixture's sign-in leaves no token request in the log, so the count below is of refreshes
    // alone.
    EXPECT_TRUE(f.mock.requestsTo("/auth/v1/token").isEmpty());
    // Now 70 s have passed and 50 s are left, which is inside the margin.
    f.clock.advance(20'000);
    ASSERT_TRUE(kvoRunUntil([&] { return f.storedSession() != firstSession; }, 30000));
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), 1);
    const std::optional<KvoBackendSession> stored =
        kvoBackendSessionFromText(f.storedSession().value_or(QString()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(f.mock.isRefreshTokenValid(stored->refreshToken()));
    const std::optional<KvoBackendSession> first = kvoBackendSessionFromText(firstSession);
    // A refresh replaces the refresh token, so the client must store the new one: the old one no
    // longer works.
    EXPECT_FALSE(f.mock.isRefreshTokenValid(first->refreshToken()));
    // Expiry is in seconds and counts from the refresh, not from the sign-in. With a sign-in at
    // second 1000, the refresh at 1070 gives 1190.
    EXPECT_EQ(stored->expiresAt(), static_cast<double>(f.clock.nowMillis() / 1000 + 120));
}

TEST(AccountBackendClient, CallersThatNeedASessionShareOneRefresh) {
    AccountFixture f;
    // 30 s is less than the one-minute margin, so the session needs a refresh before its first
    // use.
    f.mock.setExpiresIn(30);
    KvoSupabaseAccountService& service = f.startService();
    f.signIn();
    // Holding the answers keeps the refresh open while both calls are waiting for it.
    f.mock.hold();
    auto first =
        f.client().select(QStringLiteral("profiles"), {{QStringLiteral("id"), QStringLiteral("eq.u-1")}});
    auto second = f.client().rpc(QStringLiteral("account_club_member_overview"), KvoJson::object());
    // Two calls are under way but just one request has arrived: the refresh. Neither call may send
    // its own request with the old token.
    ASSERT_TRUE(kvoRunUntil([&] { return f.mock.requests().size() == 1; }, 30000));
    f.mock.release();
    EXPECT_EQ(kvoWait(std::move(first)).size(), 1u);
    EXPECT_TRUE(kvoWait(std::move(second)).is_array());
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), 1);
    // The refresh, the select and the call to the function. The renewed session lives only 30 s as
    // well, yet both calls go ahead with it instead of refreshing again.
    EXPECT_EQ(f.mock.requests().size(), 3);
    EXPECT_EQ(f.mock.activeSessions(), 1);
    EXPECT_TRUE(service.isAvailable());
}

TEST(AccountBackendClient, ARefusedRefreshSignsOutAndAFailedOneKeepsTheSession) {
    struct Case {
        const char* name;
        int status; // 0: backend stopped
        bool signedIn;
    };
    // Only 400 and 401 end the session. A server error, throttling or a lost connection says
    // nothing about the refresh token, so the user stays signed in and a later refresh can
    // succeed.
    const Case cases[] = {{"refused", 400, false},
                          {"unauthorised", 401, false},
                          {"server error", 503, true},
                          {"throttled", 429, true},
                          {"network", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        f.mock.setExpiresIn(30);
        f.startService();
        f.signIn();
        if (c.status == 0) {
            f.mock.stop();
        } else {
            // The body is the same for every status and names a missing refresh token even for 503
            // and 429. The status therefore decides, not the error code.
            f.mock.failNext("POST", "/auth/v1/token", c.status,
                            {{"code", c.status},
                             {"error_code", "refresh_token_not_found"},
                             {"msg", "Invalid Refresh Token"}});
        }
        try {
            kvoWait(f.client().refreshSession());
            FAIL() << "no error";
        } catch (const KvoAccountAuthError& error) {
            // An HTTP answer, whatever its status, is no network error; that is reserved for a
            // backend that did not answer.
            EXPECT_EQ(error.isNetwork(), c.status == 0);
            if (c.status == 0) {
                EXPECT_TRUE(error.message().startsWith(QStringLiteral("Account-Server nicht erreichbar: ")));
            }
        }
        EXPECT_EQ(f.client().hasSession(), c.signedIn);
        // Storage must agree with memory, or the next start would bring back a refused session or
        // lose a usable one.
        EXPECT_EQ(f.storedSession().has_value(), c.signedIn);
    }
}

TEST(AccountBackendClient, SignOutRemovesTheSessionFirstAndIgnoresOnly401And404) {
    struct Case {
        int status;
        bool fails;
    };
    // 401 and 404 are swallowed, while 500 and 403 reach the caller. In all four cases the local
    // session is gone, so an error from signOut does not mean that the user is still signed in.
    const Case cases[] = {{401, false}, {404, false}, {500, true}, {403, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        AccountFixture f;
        KvoSupabaseAccountService& service = f.startService();
        f.signIn();
        f.mock.failNext("POST", "/auth/v1/logout", c.status, {{"code", c.status}, {"msg", "gone"}});
        bool failed = false;
        try {
            kvoWait(service.signOut());
        } catch (const KvoAccountAuthError& error) {
            failed = true;
            EXPECT_EQ(error.status(), c.status);
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_FALSE(f.client().hasSession());
        EXPECT_FALSE(f.storedSession());
        // With no session left, loading gives the signed-out snapshot instead of an error, even
        // after a logout the backend rejected.
        EXPECT_EQ(kvoWait(service.load()), KvoAccountSnapshot::signedOut());
    }
}

TEST(AccountBackendClient, AuthenticationErrorsCarryTheBackendsMessage) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    try {
        kvoWait(service.signIn(kvoMockEmail, QStringLiteral("wrong")));
        FAIL() << "no error";
    } catch (const KvoAccountAuthError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid login credentials"));
        EXPECT_EQ(error.errorCode(), QStringLiteral("invalid_credentials"));
        EXPECT_EQ(error.status(), 400);
    }
    // This body has error and error_description where the other failures here use msg, and the
    // description must still become the message.
    f.mock.failNext(
        "POST", "/auth/v1/recover", 429,
        {{"error", "over_email_send_rate_limit"}, {"error_description", "Email rate limit exceeded"}});
    try {
        kvoWait(service.requestPasswordReset(kvoMockEmail));
        FAIL() << "no error";
    } catch (const KvoAccountAuthError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Email rate limit exceeded"));
    }
    f.mock.stop();
    try {
        kvoWait(service.signIn(kvoMockEmail, kvoMockPassword));
        FAIL() << "no error";
    } catch (const KvoAccountAuthError& error) {
        EXPECT_TRUE(error.isNetwork());
        // Without an answer there is no backend text to pass on, so the client supplies its own: a
        // fixed prefix followed by the reason.
        EXPECT_EQ(error.message(), QStringLiteral("Account-Server nicht erreichbar: keine Verbindung"));
    }
}

} // namespace

namespace {

// A link the program was started with waits in the program until the service listens, then
// completes the sign-in; the start itself asked nothing of the backend.
TEST(AccountLinks, AStartUpLinkReachesTheServiceOnceItListens) {
    AccountFixture f;
    KvoSupabaseAccountService& service = f.startService();
    kvoWait(service.signInWithGoogle());
    const QString link = f.browse(f.opener.opened.value(0));
    f.mock.clearLog();

    KvoChannelHub hub;
    KvoAppLinks links(hub);
    // Both links arrive before anything listens. The second has another host and is not meant for
    // the account.
    links.add({link, QStringLiteral("korvanto://team-import/?id=7")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.mock.requests().isEmpty());
    // Creating the listener is what gets the waiting links delivered. It has to stay alive while
    // the sign-in completes below.
    KvoAccountLinkListener listener(hub, service);
    ASSERT_TRUE(kvoRunUntil([&] { return f.client().hasSession(); }, 30000));
    // One exchange for two links: the team import link caused none, although the empty list below
    // shows that it was taken from the waiting ones too.
    EXPECT_EQ(f.mock.requestsTo("/auth/v1/token").size(), 1);
    EXPECT_TRUE(links.pending().isEmpty());
}

} // namespace
