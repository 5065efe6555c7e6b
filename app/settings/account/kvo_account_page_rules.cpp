/*
 * Decides what the account page's forms accept and how roles, sign-in methods and failures read.
 * The functions keep no state, and those that check a form field return an empty string for valid
 * input. kvoAccountActionErrorText chooses a failure's wording by the action and the exception's
 * dynamic type, and passes some messages on to kvoAccountAuthMessage or kvoClubMemberErrorMessage,
 * which search them for known fragments.
 */
#include "kvo_account_page_rules.h"

#include "kvo_account_errors.h"

namespace {

// Both ends of the range count. Units are compared as they are, so "ä" is not within a to z.
bool accountPageHasAsciiIn(const QString& text, char16_t from, char16_t to) {
    for (const QChar c : text) {
        if (c.unicode() >= from && c.unicode() <= to) {
            return true;
        }
    }
    return false;
}

QString accountPageErrorText(const std::exception& error) {
    // An account error has its message as a QString already; the what() of other exceptions is
    // read as UTF-8.
    if (const auto* account = dynamic_cast<const KvoAccountError*>(&error)) {
        return account->message();
    }
    return QString::fromUtf8(error.what());
}

} // namespace

bool kvoIsValidEmail(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at >= 0 && text.indexOf(QLatin1Char('.'), at + 1) >= 0;
}

QString kvoSignInEmailError(const QString& text, bool english) {
    if (kvoIsValidEmail(text.trimmed())) {
        return {};
    }
    return english ? QStringLiteral("Please enter a valid email address.")
                   : QStringLiteral("Bitte eine gültige E-Mail eingeben.");
}

QString kvoSignInPasswordError(const QString& text, bool english) {
    // size() counts UTF-16 units, so an emoji beyond the basic plane counts as two.
    if (text.size() >= 10) {
        return {};
    }
    return english ? QStringLiteral("At least 10 characters are required.")
                   : QStringLiteral("Mindestens 10 Zeichen erforderlich.");
}

QString kvoValidateNewPassword(const QString& text) {
    // The length is tested first: "Abc1" gets this text, while "abcdefghij" is long enough and
    // gets the one about the kinds of characters.
    if (text.size() < 10) {
        return QStringLiteral("Mindestens 10 Zeichen erforderlich.");
    }
    if (!accountPageHasAsciiIn(text, u'a', u'z') || !accountPageHasAsciiIn(text, u'A', u'Z') ||
        !accountPageHasAsciiIn(text, u'0', u'9')) {
        return QStringLiteral("Groß-, Kleinbuchstaben und eine Zahl erforderlich.");
    }
    return {};
}

QString kvoRepeatPasswordError(const QString& password, const QString& repeated, bool english) {
    if (password == repeated) {
        return {};
    }
    return english ? QStringLiteral("The passwords do not match.")
                   : QStringLiteral("Die Passwörter stimmen nicht überein.");
}

QString kvoWorkspaceRoleLabel(const QString& role, bool english) {
    if (role == QLatin1String("owner")) {
        return english ? QStringLiteral("Owner") : QStringLiteral("Inhaber");
    }
    if (role == QLatin1String("admin")) {
        return QStringLiteral("Admin");
    }
    if (role == QLatin1String("trainer")) {
        return QStringLiteral("Trainer");
    }
    if (role == QLatin1String("technician")) {
        return english ? QStringLiteral("Technician") : QStringLiteral("Techniker");
    }
    // Roles without a branch above, "viewer" among them, read as read-only, so a new role needs
    // its own branch to be shown differently.
    return english ? QStringLiteral("Read only") : QStringLiteral("Lesen");
}

bool kvoCanManageClub(const QString& role) {
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

QString kvoSignInMethodsText(const QStringList& linkedProviders, bool english) {
    // E-mail is listed whatever linkedProviders holds, and the order is fixed: {"apple", "google"}
    // gives "Email & Google & Apple" in English.
    QStringList methods{english ? QStringLiteral("Email") : QStringLiteral("E-Mail")};
    if (linkedProviders.contains(QStringLiteral("google"))) {
        methods.append(QStringLiteral("Google"));
    }
    if (linkedProviders.contains(QStringLiteral("apple"))) {
        methods.append(QStringLiteral("Apple"));
    }
    return methods.join(QStringLiteral(" & "));
}

QString kvoAccountAuthMessage(const QString& message) {
    // The lower-case copy serves the search only; a message without a known fragment is returned
    // with its own capitals.
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("invalid login credentials"))) {
        return QStringLiteral("E-Mail oder Passwort ist nicht korrekt.");
    }
    if (lower.contains(QLatin1String("email not confirmed"))) {
        return QStringLiteral("Bitte zuerst die E-Mail-Adresse bestätigen.");
    }
    return message;
}

QString kvoClubMemberErrorMessage(const QString& message) {
    struct Known {
        const char* code;
        const char* text;
    };
    // Codes are matched as substrings in table order. None of them contains another now; a longer
    // code that contains a shorter one has to stand before it.
    static const Known known[] = {
        {"club_member_account_not_found", "Für diese E-Mail besteht noch kein Korvanto-Konto."},
        {"club_member_email_not_confirmed", "Die Person muss ihre E-Mail-Adresse zuerst bestätigen."},
        {"club_member_already_member", "Diese Person gehört bereits zum Verein."},
        {"club_member_admin_limit", "Für diesen Verein sind bereits zwei Verwaltungszugänge vergeben."},
        {"club_member_admin_forbidden", "Nur der Vereinsinhaber darf Administratoren hinzufügen."},
        {"club_member_forbidden", "Nur Inhaber oder Administratoren dürfen Zugänge hinzufügen."},
        {"club_member_email_invalid", "Bitte eine gültige E-Mail eingeben."},
    };
    for (const Known& entry : known) {
        if (message.contains(QLatin1String(entry.code))) {
            return QString::fromUtf8(entry.text);
        }
    }
    return QStringLiteral("Zugang konnte nicht hinzugefügt werden: ") + message;
}

QString kvoAccountActionErrorText(KvoAccountPageAction action, const std::exception& error) {
    using A = KvoAccountPageAction;
    const QString text = accountPageErrorText(error);
    const bool auth = dynamic_cast<const KvoAccountAuthError*>(&error) != nullptr;
    // These actions are settled before the authentication check, so they keep their prefix even
    // for a KvoAccountAuthError: a sign-out without connection reads "Abmelden fehlgeschlagen: "
    // and then the cause.
    switch (action) {
    case A::signOut:
        return QStringLiteral("Abmelden fehlgeschlagen: ") + text;
    case A::createClubWorkspace:
        return QStringLiteral("Verein konnte nicht angelegt werden: ") + text;
    case A::addClubMember:
        // Only query errors are searched for club_member codes; a network failure is a
        // KvoAccountAuthError and gets the prefixed text below.
        if (dynamic_cast<const KvoAccountQueryError*>(&error)) {
            return kvoClubMemberErrorMessage(text);
        }
        return QStringLiteral("Zugang konnte nicht hinzugefügt werden: ") + text;
    default:
        break;
    }
    // For the remaining actions an authentication error is shown without a prefix: "Invalid login
    // credentials" on submit gives just "E-Mail oder Passwort ist nicht korrekt."
    if (auth) {
        return kvoAccountAuthMessage(text);
    }
    // Reached by errors of other types, such as a KvoAccountStateError, which need the prefix to
    // say what failed.
    switch (action) {
    case A::submit:
        return QStringLiteral("Account-Aktion fehlgeschlagen: ") + text;
    case A::requestPasswordReset:
        return QStringLiteral("Rücksetzmail konnte nicht versendet werden: ") + text;
    case A::updatePassword:
        return QStringLiteral("Passwort konnte nicht geändert werden: ") + text;
    case A::signInWithGoogle:
        return QStringLiteral("Google-Anmeldung fehlgeschlagen: ") + text;
    case A::signInWithApple:
        return QStringLiteral("Apple-Anmeldung fehlgeschlagen: ") + text;
    case A::linkGoogleIdentity:
        return QStringLiteral("Google-Verknüpfung fehlgeschlagen: ") + text;
    case A::linkAppleIdentity:
        return QStringLiteral("Apple-Verknüpfung fehlgeschlagen: ") + text;
    default:
        return text;
    }
}
