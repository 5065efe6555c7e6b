#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// The account page's texts and checks: the form validators, the role labels, the sign-in methods
// line and the error texts of the page's actions. Texts with an English form take `english`.

// An address with an at sign and a "." somewhere after its first at sign.
bool kvoIsValidEmail(const QString& text);
// The sign-in form's e-mail field: empty when valid (the trimmed text), else the error text.
QString kvoSignInEmailError(const QString& text, bool english);
// The sign-in form's password field: at least 10 characters, not trimmed; empty when valid.
QString kvoSignInPasswordError(const QString& text, bool english);
// A new password (German only): at least 10 characters with a lower-case and an upper-case letter
// and a digit; empty when valid.
QString kvoValidateNewPassword(const QString& text);
// The repeated new password: equal to the first; empty when valid.
QString kvoRepeatPasswordError(const QString& password, const QString& repeated, bool english);

// "Inhaber", "Admin", "Trainer", "Techniker", else "Lesen" (and the English forms).
QString kvoWorkspaceRoleLabel(const QString& role, bool english);
// Whether the role may add access to a club.
bool kvoCanManageClub(const QString& role);
// "E-Mail", then "Google" and "Apple" when linked, joined by " & ".
QString kvoSignInMethodsText(const QStringList& linkedProviders, bool english);

// The text of an authentication error: the two known refusals in German, else the message.
QString kvoAccountAuthMessage(const QString& message);
// The text of a refused add-access request, by the first error code the message contains.
QString kvoClubMemberErrorMessage(const QString& message);

// The page's actions and how their failures read.
enum class KvoAccountPageAction {
    submit,
    requestPasswordReset,
    updatePassword,
    signInWithGoogle,
    signInWithApple,
    linkGoogleIdentity,
    linkAppleIdentity,
    signOut,
    createClubWorkspace,
    addClubMember,
};

// The notice of a failed action: authentication errors of the sign-in actions through
// kvoAccountAuthMessage, query errors of adding access through kvoClubMemberErrorMessage, else the
// action's prefix followed by the error's text.
QString kvoAccountActionErrorText(KvoAccountPageAction action, const std::exception& error);
