// The account page's pure rules: form validators, role labels, the sign-in methods line, the error
// texts of its actions and the website's addresses.
#include "settings/account/kvo_account_errors.h"
#include "settings/account/kvo_account_page_rules.h"
#include "settings/account/kvo_legal_links.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AccountPageRules, FormValidators) {
    EXPECT_FALSE(kvoIsValidEmail(QString()));
    EXPECT_FALSE(kvoIsValidEmail(QStringLiteral("coach@example")));
    // The dot stands before the @ here, and only one after it counts.
    EXPECT_FALSE(kvoIsValidEmail(QStringLiteral("coach.example@test")));
    EXPECT_TRUE(kvoIsValidEmail(QStringLiteral("coach@example.test")));
    // The check is a loose one: a dot behind the @ is enough, even when nothing follows it.
    EXPECT_TRUE(kvoIsValidEmail(QStringLiteral("a@b.")));

    // One text goes through both validators. An empty expected text means no error, and it
    // compares equal to the null QString that a validator may return.
    struct Row {
        const char* text;
        bool english;
        const char* emailError;
        const char* passwordError;
    };
    // The address with spaces around it is accepted. Nine digits are one character short of a
    // password, while ten small letters pass: signing in asks for length only, not for the mix
    // that a new password needs.
    const Row rows[] = {
        {"", false, "Bitte eine gültige E-Mail eingeben.", "Mindestens 10 Zeichen erforderlich."},
        {"", true, "Please enter a valid email address.", "At least 10 characters are required."},
        {" coach@example.test ", false, "", ""},
        {"123456789", false, "Bitte eine gültige E-Mail eingeben.", "Mindestens 10 Zeichen erforderlich."},
        {"abcdefghij", true, "Please enter a valid email address.", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(kvoSignInEmailError(QString::fromUtf8(r.text), r.english), QString::fromUtf8(r.emailError));
        EXPECT_EQ(kvoSignInPasswordError(QString::fromUtf8(r.text), r.english),
                  QString::fromUtf8(r.passwordError));
    }
    // Nine characters of which one is a space: the sign-in password is not trimmed.
    EXPECT_EQ(kvoSignInPasswordError(QStringLiteral(" abcdefgh "), false), QString());

    // Has a capital, small letters and a digit but only nine characters, so the length alone is at
    // fault.
    EXPECT_EQ(kvoValidateNewPassword(QStringLiteral("Abcdefgh1")), QStringLiteral("Mindestens 10 Zeichen erforderlich."));
    // This text and the next two are ten characters long and fail on the mix: the first lacks a
    // capital and a digit, the second a small letter, the third a digit. All three get the same
    // message.
    EXPECT_EQ(kvoValidateNewPassword(QStringLiteral("abcdefghij")),
              QStringLiteral("Groß-, Kleinbuchstaben und eine Zahl erforderlich."));
    EXPECT_EQ(kvoValidateNewPassword(QStringLiteral("ABCDEFGHI1")),
              QStringLiteral("Groß-, Kleinbuchstaben und eine Zahl erforderlich."));
    EXPECT_EQ(kvoValidateNewPassword(QStringLiteral("Abcdefghij")),
              QStringLiteral("Groß-, Kleinbuchstaben und eine Zahl erforderlich."));
    // Exactly ten characters with all three kinds is the shortest text that passes.
    EXPECT_EQ(kvoValidateNewPassword(QStringLiteral("Abcdefghi1")), QString());
    EXPECT_EQ(kvoRepeatPasswordError(QStringLiteral("Abcdefghi1"), QStringLiteral("Abcdefghi1"), false), QString());
    EXPECT_EQ(kvoRepeatPasswordError(QStringLiteral("Abcdefghi1"), QStringLiteral("Abcdefghi2"), false),
              QStringLiteral("Die Passwörter stimmen nicht überein."));
    // An empty repetition counts as a mismatch like any other; it has no message of its own.
    EXPECT_EQ(kvoRepeatPasswordError(QStringLiteral("a"), QString(), true), QStringLiteral("The passwords do not match."));
}

// Labels and management rights both come from the role's text. A role that is not known, like the
// last row's, reads as read only and manages nothing, so a new role on the backend gives no rights
// here by accident.
TEST(AccountPageRules, RoleLabelsAndSignInMethods) {
    struct Row {
        const char* role;
        const char* german;
        const char* english;
        bool manages;
    };
    const Row rows[] = {
        {"owner", "Inhaber", "Owner", true},          {"admin", "Admin", "Admin", true},
        {"trainer", "Trainer", "Trainer", false},      {"technician", "Techniker", "Technician", false},
        {"viewer", "Lesen", "Read only", false},       {"coach-plus", "Lesen", "Read only", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.role);
        EXPECT_EQ(kvoWorkspaceRoleLabel(QString::fromLatin1(r.role), false), QString::fromUtf8(r.german));
        EXPECT_EQ(kvoWorkspaceRoleLabel(QString::fromLatin1(r.role), true), QString::fromUtf8(r.english));
        EXPECT_EQ(kvoCanManageClub(QString::fromLatin1(r.role)), r.manages);
    }
    // No provider at all still reads as e-mail.
    EXPECT_EQ(kvoSignInMethodsText({}, false), QStringLiteral("E-Mail"));
    EXPECT_EQ(kvoSignInMethodsText({QStringLiteral("email"), QStringLiteral("google")}, false),
              QStringLiteral("E-Mail & Google"));
    // The order in the text is fixed and does not follow the list: Apple comes first in the input
    // and last in the output. Email leads although the list does not name it.
    EXPECT_EQ(kvoSignInMethodsText({QStringLiteral("apple"), QStringLiteral("google")}, true),
              QStringLiteral("Email & Google & Apple"));
}

TEST(AccountPageRules, AuthAndClubMemberMessages) {
    // The capitals differ from the spelling used in the error objects further down, yet both give
    // the same text: the comparison ignores case.
    EXPECT_EQ(kvoAccountAuthMessage(QStringLiteral("Invalid Login Credentials")),
              QStringLiteral("E-Mail oder Passwort ist nicht korrekt."));
    EXPECT_EQ(kvoAccountAuthMessage(QStringLiteral("Email not confirmed")),
              QStringLiteral("Bitte zuerst die E-Mail-Adresse bestätigen."));
    // A message without a translation is passed through unchanged.
    EXPECT_EQ(kvoAccountAuthMessage(QStringLiteral("Token expired")), QStringLiteral("Token expired"));

    struct Row {
        const char* message;
        const char* text;
    };
    // A code is found anywhere in the message, as the row with the prefix shows. A message without
    // a known code is kept behind a general text, so that its cause stays readable. The
    // admin_forbidden code does not contain the plain forbidden code, so these two cannot be mixed
    // up.
    const Row rows[] = {
        {"club_member_account_not_found", "Für diese E-Mail besteht noch kein Korvanto-Konto."},
        {"P0001: club_member_email_not_confirmed", "Die Person muss ihre E-Mail-Adresse zuerst bestätigen."},
        {"club_member_already_member", "Diese Person gehört bereits zum Verein."},
        {"club_member_admin_limit", "Für diesen Verein sind bereits zwei Verwaltungszugänge vergeben."},
        {"club_member_admin_forbidden", "Nur der Vereinsinhaber darf Administratoren hinzufügen."},
        {"club_member_forbidden", "Nur Inhaber oder Administratoren dürfen Zugänge hinzufügen."},
        {"club_member_email_invalid", "Bitte eine gültige E-Mail eingeben."},
        {"permission denied", "Zugang konnte nicht hinzugefügt werden: permission denied"},
        // Two codes in one message: the earlier one in the table decides, not the earlier one in the text.
        {"club_member_forbidden after club_member_already_member", "Diese Person gehört bereits zum Verein."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(kvoClubMemberErrorMessage(QString::fromUtf8(r.message)), QString::fromUtf8(r.text));
    }
}

// The text depends on two things, the action and the error's dynamic type. Authentication errors
// are translated or passed through for most actions, query errors are translated only for adding a
// member, and the rest is put behind the action's own introduction.
TEST(AccountPageRules, ActionErrorTexts) {
    using A = KvoAccountPageAction;
    const KvoAccountAuthError credentials(QStringLiteral("Invalid login credentials"), 400,
                                          QStringLiteral("invalid_credentials"));
    const KvoAccountAuthError rateLimit(QStringLiteral("Rate limit exceeded"), 429, QStringLiteral("over_limit"));
    // A state error gets the introduction of the action in front, even though its own text is
    // already a full sentence.
    const KvoAccountStateError browser(QStringLiteral("Google-Anmeldung konnte nicht geöffnet werden."));
    const KvoAccountQueryError limit(QStringLiteral("club_member_admin_limit"), QStringLiteral("P0001"), 400);
    const std::runtime_error other("Zeitüberschreitung");
    // Holds a pointer because a std::exception stored by value would lose the derived type that
    // the choice of text rests on. The objects above outlive the table, which does not own them.
    struct Row {
        A action;
        const std::exception* error;
        const char* text;
    };
    // The same credentials error shows the split: submitting gives the friendly sentence, signing
    // out gives the introduction with the raw message. The club limit works the same way:
    // translated when adding a member, raw when creating a club.
    const Row rows[] = {
        {A::submit, &credentials, "E-Mail oder Passwort ist nicht korrekt."},
        {A::submit, &rateLimit, "Rate limit exceeded"},
        {A::submit, &other, "Account-Aktion fehlgeschlagen: Zeitüberschreitung"},
        {A::requestPasswordReset, &credentials, "E-Mail oder Passwort ist nicht korrekt."},
        {A::requestPasswordReset, &other, "Rücksetzmail konnte nicht versendet werden: Zeitüberschreitung"},
        {A::updatePassword, &rateLimit, "Rate limit exceeded"},
        {A::updatePassword, &other, "Passwort konnte nicht geändert werden: Zeitüberschreitung"},
        {A::signInWithGoogle, &browser,
         "Google-Anmeldung fehlgeschlagen: Google-Anmeldung konnte nicht geöffnet werden."},
        {A::signInWithGoogle, &credentials, "E-Mail oder Passwort ist nicht korrekt."},
        {A::signInWithApple, &other, "Apple-Anmeldung fehlgeschlagen: Zeitüberschreitung"},
        {A::linkGoogleIdentity, &other, "Google-Verknüpfung fehlgeschlagen: Zeitüberschreitung"},
        {A::linkAppleIdentity, &credentials, "E-Mail oder Passwort ist nicht korrekt."},
        {A::linkAppleIdentity, &other, "Apple-Verknüpfung fehlgeschlagen: Zeitüberschreitung"},
        // No authentication case for these two.
        {A::signOut, &credentials, "Abmelden fehlgeschlagen: Invalid login credentials"},
        {A::createClubWorkspace, &credentials, "Verein konnte nicht angelegt werden: Invalid login credentials"},
        {A::createClubWorkspace, &limit, "Verein konnte nicht angelegt werden: club_member_admin_limit"},
        {A::addClubMember, &limit, "Für diesen Verein sind bereits zwei Verwaltungszugänge vergeben."},
        {A::addClubMember, &credentials, "Zugang konnte nicht hinzugefügt werden: Invalid login credentials"},
        {A::addClubMember, &other, "Zugang konnte nicht hinzugefügt werden: Zeitüberschreitung"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(kvoAccountActionErrorText(r.action, *r.error), QString::fromUtf8(r.text));
    }
}

// The pages' addresses are the configured base without its closing slashes, followed by a fixed
// path.
TEST(AccountPageRules, WebsiteAddressesFromTheConfiguredBase) {
    // Two closing slashes go in and one comes out, so a sloppy setting does not lead to double
    // slashes in the addresses.
    const KvoLegalLinks links = KvoLegalLinks::fromWebsite(QStringLiteral("https://example.test//"));
    ASSERT_TRUE(links.isConfigured());
    EXPECT_EQ(links.websiteUri().toString(), QStringLiteral("https://example.test/"));
    EXPECT_EQ(links.imprintUri().toString(), QStringLiteral("https://example.test/impressum/"));
    EXPECT_EQ(links.privacyUri().toString(), QStringLiteral("https://example.test/datenschutz/"));
    EXPECT_EQ(links.accountDeletionUri().toString(), QStringLiteral("https://example.test/konto-loeschen/"));
    EXPECT_EQ(links.accountPortalUri().toString(), QStringLiteral("https://example.test/konto/"));
    // The query follows the slash of the account page's path, so this is the portal's address plus
    // a parameter.
    EXPECT_EQ(links.accountRegistrationUri().toString(), QStringLiteral("https://example.test/konto/?auth=register"));
    // The path brings its own leading slash, and the result still has just one between host and
    // path.
    EXPECT_EQ(links.legalUri(QStringLiteral("/team/")).toString(), QStringLiteral("https://example.test/team/"));
    // Spaces around the setting are dropped and the path is kept: the imprint lies below /site/,
    // whereas resolving /impressum/ as an absolute path would lose that part.
    const KvoLegalLinks withPath = KvoLegalLinks::fromWebsite(QStringLiteral(" http://127.0.0.1:9/site/ "));
    EXPECT_EQ(withPath.imprintUri().toString(), QStringLiteral("http://127.0.0.1:9/site/impressum/"));

    // A setting of spaces only counts as none. The addresses are then empty, including the one
    // with a query, so no half address such as a bare path comes out.
    const KvoLegalLinks none = KvoLegalLinks::fromWebsite(QStringLiteral("  "));
    EXPECT_FALSE(none.isConfigured());
    EXPECT_TRUE(none.websiteUri().isEmpty());
    EXPECT_TRUE(none.accountRegistrationUri().isEmpty());
}

} // namespace
