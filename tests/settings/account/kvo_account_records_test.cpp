/*
 * Checks the functions that turn the account's raw data into values: proof-key texts, the
 * backend's address and key, query texts, callback links, stored sessions and the rows of
 * workspaces and members. They are called directly, without a server, a clock or a preferences
 * file; the current time is passed in as a number. Rows with missing or odd fields are a main
 * concern, as they must end in a fallback, a skipped row or an empty result. The last tests build
 * a whole snapshot, in which user, profile, workspaces and members come together.
 */
#include "settings/account/kvo_account_config.h"
#include "settings/account/kvo_account_pkce.h"
#include "settings/account/kvo_account_records.h"
#include "settings/account/kvo_backend_client.h"
#include "settings/account/kvo_backend_session.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The hash has 32 bytes, which makes 43 base64url characters. The padding sign that ordinary
// base64 would add as the 44th must be absent, or the backend's comparison would fail.
TEST(AccountPkce, ChallengeIsTheBase64UrlSha256OfTheVerifier) {
    struct Case {
        const char* verifier;
        const char* challenge;
    };
    const Case cases[] = {
        // The example of the proof-key standard.
        {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
        {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoPkceChallenge(QString::fromLatin1(c.verifier)), QString::fromLatin1(c.challenge))
            << c.verifier;
    }
}

// 43 characters of 6 bits each are what 32 bytes need without padding. Two calls in a row must
// differ, since a verifier serves a single sign-in flow.
TEST(AccountPkce, VerifiersAreFresh43CharacterBase64UrlTexts) {
    const QString first = kvoPkceVerifier();
    const QString second = kvoPkceVerifier();
    const QRegularExpression base64url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(base64url.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(base64url.match(second).hasMatch());
    EXPECT_NE(first, second);
}

// Plain http is accepted only for IPv4 addresses beginning with 127, written as numbers. The name
// localhost and the IPv6 loopback are refused, and so are private network addresses. With https, a
// user name or a query in the address still rules it out.
TEST(AccountConfig, OnlyHttpsOrLoopbackBackendsAreAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://abcdefgh.supabase.co", true},
        {"https://backend.example.test/base", true},
        {"http://127.0.0.1:54321", true},
        {"http://127.9.8.7", true},
        {"http://backend.example.test", false},
        {"http://10.0.0.5:54321", false},
        {"http://192.168.1.20", false},
        {"http://[::1]:54321", false},
        {"http://localhost:54321", false},
        {"ftp://127.0.0.1", false},
        {"https://user:pw@backend.example.test", false},
        {"https://backend.example.test/?x=1", false},
        {"", false},
        {"127.0.0.1:54321", false},
    };
    for (const Case& c : cases) {
        // Strict mode keeps QUrl from repairing a malformed text, so the rule sees the address as
        // it was written.
        EXPECT_EQ(kvoIsAccountBackendAddressAllowed(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)),
                  c.allowed)
            << c.url;
    }
}

// Either part missing is an error, and the address has to pass the rule tested above even when a
// key is given.
TEST(AccountConfig, BaseNeedsAnAddressAndAKey) {
    EXPECT_THROW(kvoAccountBackendBase({}), std::runtime_error);
    EXPECT_THROW(kvoAccountBackendBase({QStringLiteral("https://b.example.test"), {}, {}}),
                 std::runtime_error);
    EXPECT_THROW(kvoAccountBackendBase({QStringLiteral("http://b.example.test"), QStringLiteral("k"), {}}),
                 std::runtime_error);
    // The path stays and its closing slash goes.
    EXPECT_EQ(kvoAccountBackendBase({QStringLiteral("https://b.example.test/api/"), QStringLiteral("k"), {}}),
              QUrl(QStringLiteral("https://b.example.test/api")));
}

// The pairs keep their order. A space becomes %20 and a real plus sign %2B, so neither can be
// taken for the other; an & or = inside a value is encoded as well, as it would otherwise start a
// new pair or split one.
TEST(AccountRequests, QueryValuesAreFullyPercentEncoded) {
    EXPECT_EQ(
        kvoAccountQueryText({{QStringLiteral("scopes"), QStringLiteral("name email")},
                             {QStringLiteral("redirect_to"), QStringLiteral("korvanto://login-callback/")},
                             {QStringLiteral("order"), QStringLiteral("kind.asc,name.asc.nullslast")},
                             {QStringLiteral("id"), QStringLiteral("eq.a&b=c+d~_")}}),
        QByteArray("scopes=name%20email&redirect_to=korvanto%3A%2F%2Flogin-callback%2F"
                   "&order=kind.asc%2Cname.asc.nullslast&id=eq.a%26b%3Dc%2Bd~_"));
}

// Scheme and host match in any case, and the path must be empty or a single slash. What the query
// or fragment says plays no part, so a link that reports a refusal is recognised too. Another
// host, a longer path or a user name makes it someone else's link.
TEST(AccountRequests, OnlyTheLoginCallbackIsTheAccountsLink) {
    struct Case {
        const char* link;
        bool ours;
    };
    const Case cases[] = {
        {"korvanto://login-callback/?code=abc", true},
        {"korvanto://login-callback?code=abc", true},
        {"KORVANTO://LOGIN-CALLBACK/?code=abc", true},
        {"korvanto://login-callback/#error=access_denied", true},
        {"korvanto://login-callback/other?code=abc", false},
        {"korvanto://team/?code=abc", false},
        {"korvanto://user@login-callback/?code=abc", false},
        {"https://login-callback/?code=abc", false},
        {"not a link", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoIsAccountCallbackLink(QUrl(QString::fromLatin1(c.link))), c.ours) << c.link;
    }
}

// The answer gives a duration, the session keeps a point in time: received at 1000 with 600 to go,
// it expires at 1600.
TEST(AccountSessionRecord, ExpiryIsFilledInAndTheTextRoundTrips) {
    KvoJson answer = {{"access_token", "a"},
                      {"refresh_token", "r"},
                      {"expires_in", 600},
                      {"user", {{"id", "u"}, {"email", "e@example.test"}}}};
    const std::optional<KvoBackendSession> session = kvoBackendSessionFromAnswer(answer, 1000.0);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->expiresAt(), 1600.0);
    const std::optional<KvoBackendSession> back = kvoBackendSessionFromText(kvoBackendSessionText(*session));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->refreshToken(), QStringLiteral("r"));
    EXPECT_EQ(back->userId(), QStringLiteral("u"));
    // Missing parts make no session.
    for (const char* key : {"access_token", "refresh_token", "user"}) {
        // Each round starts from a fresh copy, so exactly one part is missing at a time.
        KvoJson broken = answer;
        broken.erase(key);
        EXPECT_FALSE(kvoBackendSessionFromAnswer(broken, 0.0)) << key;
    }
    // Text that cannot be parsed gives an empty result and no exception, so a damaged entry reads
    // like a missing one.
    EXPECT_FALSE(kvoBackendSessionFromText(QStringLiteral("{not json")));
    // The kind must survive storage, because it tells a password recovery from an ordinary
    // sign-in. A kind that is not known makes the whole flow unreadable; it does not fall back to
    // another kind.
    const std::optional<KvoPkceFlow> flow =
        kvoPkceFlowFromText(kvoPkceFlowText({QStringLiteral("v"), KvoPkceFlowKind::recovery}));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->kind, KvoPkceFlowKind::recovery);
    EXPECT_FALSE(kvoPkceFlowFromText(QStringLiteral(R"({"verifier":"v","kind":"other"})")));
}

// Numbers and booleans are turned into their text. The fallback stands in for null, for a missing
// key and for a text that is empty after trimming.
TEST(AccountRecords, TextsAreReadTrimmedWithFallbacks) {
    const KvoJson row = {
        {"blank", "  "}, {"padded", " Anna "}, {"number", 42}, {"null", nullptr}, {"flag", true}};
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {{"blank", "fb"}, {"padded", "Anna"}, {"number", "42"},
                          {"null", "fb"},  {"missing", "fb"},  {"flag", "true"}};
    for (const Case& c : cases) {
        EXPECT_EQ(kvoAccountReadField(row, c.key, QStringLiteral("fb")), QString::fromLatin1(c.expected))
            << c.key;
    }
}

// The kind is compared as it stands, so a capital or a trailing space already makes the workspace
// a personal one. Name and role have fallbacks instead, and a missing role becomes viewer, the one
// with the fewest rights.
TEST(AccountRecords, WorkspacesReadClubOnlyForTheExactKind) {
    struct Case {
        KvoJson row;
        KvoWorkspaceKind kind;
        const char* name;
        const char* role;
    };
    const Case cases[] = {
        {{{"workspace_id", "w"}, {"kind", "club"}, {"name", "TSV"}, {"role", "admin"}},
         KvoWorkspaceKind::club,
         "TSV",
         "admin"},
        {{{"kind", "Club"}}, KvoWorkspaceKind::personal, "Korvanto Konto", "viewer"},
        {{{"kind", "club "}}, KvoWorkspaceKind::personal, "Korvanto Konto", "viewer"},
        {{{"kind", nullptr}, {"name", " "}, {"role", ""}},
         KvoWorkspaceKind::personal,
         "Korvanto Konto",
         "viewer"},
    };
    for (const Case& c : cases) {
        const KvoWorkspace workspace = kvoWorkspaceFromMap(c.row);
        EXPECT_EQ(workspace.kind, c.kind) << c.row.dump();
        EXPECT_EQ(workspace.name, QString::fromLatin1(c.name));
        EXPECT_EQ(workspace.role, QString::fromLatin1(c.role));
        EXPECT_TRUE(workspace.members.isEmpty());
    }
}

// Without a name, the part of the address before the @ is used; without an address too, a fixed
// text.
TEST(AccountRecords, MembersGetNamesFromTheirMailAndAreOrderedByRoleThenName) {
    EXPECT_EQ(kvoWorkspaceMemberFromMap({{"email", "zoe@example.test"}}).displayName, QStringLiteral("zoe"));
    EXPECT_EQ(kvoWorkspaceMemberFromMap(KvoJson::object()).displayName, QStringLiteral("Korvanto Zugang"));
    EXPECT_EQ(kvoWorkspaceMemberFromMap(KvoJson::object()).role, QStringLiteral("viewer"));

    // Four of the eight rows are skipped: no user id, no club id, a blank club id, and an entry
    // that is no object. The other four are sorted by role, with admin before trainer before an
    // unknown role, and by name within a role, so Bob comes before Zoe although his row is later.
    const KvoJson rows = KvoJson::array({
        {{"workspace_id", "c"}, {"user_id", "1"}, {"display_name", "Zoe"}, {"role", "admin"}},
        {{"workspace_id", "c"}, {"user_id", "2"}, {"display_name", "anna"}, {"role", "trainer"}},
        {{"workspace_id", "c"}, {"user_id", "3"}, {"display_name", "Bob"}, {"role", "admin"}},
        {{"workspace_id", "c"}, {"user_id", "4"}, {"display_name", "carl"}, {"role", "coach-in-chief"}},
        {{"workspace_id", "c"}, {"display_name", "no user id"}},
        {{"user_id", "5"}, {"display_name", "no club"}},
        {{"workspace_id", " "}, {"user_id", "6"}},
        "not a row",
    });
    // The signed-in user is already among the rows as number 4, so the snapshot lists him once and
    // adds nobody.
    const KvoJson user = {{"id", "4"}, {"email", "carl@example.test"}};
    const KvoAccountSnapshot snapshot =
        kvoSignedInSnapshot(user, {{"display_name", "carl"}},
                            KvoJson::array({{{"workspace_id", "c"}, {"kind", "club"}, {"role", "owner"}}}),
                            kvoClubMembersFromRows(rows));
    ASSERT_EQ(snapshot.workspaces.size(), 1);
    QStringList names;
    for (const KvoWorkspaceMember& member : snapshot.workspaces[0].members) {
        names << member.displayName;
    }
    EXPECT_EQ(names, (QStringList{"Bob", "Zoe", "anna", "carl"}));
    EXPECT_TRUE(snapshot.workspaces[0].members[0].isAdministration());
    EXPECT_FALSE(snapshot.workspaces[0].members[2].isAdministration());
    // An answer that is no array counts as having no members.
    EXPECT_TRUE(kvoClubMembersFromRows(KvoJson::object()).isEmpty());
}

// With no member rows at all, the club still lists the signed-in user, with the role from the
// workspace row. The personal workspace gets no such entry.
TEST(AccountRecords, AClubWithoutTheUserListsTheUserWithTheClubsRole) {
    // Google is linked twice and must appear once in the providers, in the order of first
    // appearance.
    const KvoJson user = {
        {"id", "me"},
        {"email", "me@example.test"},
        {"identities", {{{"provider", "email"}}, {{"provider", "google"}}, {{"provider", "google"}}}}};
    const KvoJson workspaces = KvoJson::array({
        {{"workspace_id", "own"}, {"kind", "personal"}, {"name", "Mein Konto"}, {"role", "owner"}},
        {{"workspace_id", "club"}, {"kind", "club"}, {"name", "TSV"}, {"role", "trainer"}},
    });
    const KvoAccountSnapshot snapshot = kvoSignedInSnapshot(user, {{"display_name", nullptr}}, workspaces,
                                                            kvoClubMembersFromRows(KvoJson::array()));
    EXPECT_EQ(snapshot.state, KvoAccountState::signedIn);
    EXPECT_EQ(snapshot.displayName, QStringLiteral("me@example.test"));
    EXPECT_EQ(snapshot.linkedProviders, (QStringList{"email", "google"}));
    ASSERT_EQ(snapshot.workspaces.size(), 2);
    EXPECT_TRUE(snapshot.workspaces[0].members.isEmpty());
    ASSERT_EQ(snapshot.workspaces[1].members.size(), 1);
    // Name and address are the same text here, since the profile's name is null and the address
    // takes its place.
    EXPECT_EQ(snapshot.workspaces[1].members[0],
              (KvoWorkspaceMember{"me", "me@example.test", "me@example.test", "trainer"}));
}

TEST(AccountRecords, DisplayNamesOfUsers) {
    struct Case {
        KvoJson user;
        const char* expected;
    };
    // The rows go down the order of choice: the trimmed display name, the full name, the address,
    // a fixed text. A blank display name does not count as a name.
    const Case cases[] = {
        {{{"email", "a@example.test"},
          {"user_metadata", {{"display_name", " Anna "}, {"full_name", "Full"}}}},
         "Anna"},
        {{{"email", "a@example.test"}, {"user_metadata", {{"full_name", "Anna Full"}}}}, "Anna Full"},
        {{{"email", "a@example.test"}, {"user_metadata", {{"display_name", ""}}}}, "a@example.test"},
        {{{"email", "a@example.test"}}, "a@example.test"},
        {KvoJson::object(), "Korvanto Account"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoDisplayNameFromUser(c.user), QString::fromUtf8(c.expected)) << c.user.dump();
    }
}

// These labels are for the message after adding someone and differ from the role labels of the
// club list: a trainer is called Coach here. A role without a label of its own, such as owner,
// gets Coach as well.
TEST(AccountRecords, RoleLabelsOfAddedMembers) {
    EXPECT_EQ(kvoClubMemberRoleLabel(QStringLiteral("admin")), QStringLiteral("Admin"));
    EXPECT_EQ(kvoClubMemberRoleLabel(QStringLiteral("technician")), QStringLiteral("Techniker"));
    EXPECT_EQ(kvoClubMemberRoleLabel(QStringLiteral("viewer")), QStringLiteral("Lesezugang"));
    EXPECT_EQ(kvoClubMemberRoleLabel(QStringLiteral("trainer")), QStringLiteral("Coach"));
    EXPECT_EQ(kvoClubMemberRoleLabel(QStringLiteral("owner")), QStringLiteral("Coach"));
}

} // namespace
