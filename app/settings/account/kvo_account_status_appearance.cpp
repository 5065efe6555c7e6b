/*
 * Turns an account snapshot into what the pill shows, through functions that keep no state of
 * their own. The snapshot is first reduced to one pill state; that state then picks German texts,
 * an icon name and a colour, and the snapshot's message, display name and email fill the variable
 * parts. Offline versus online is decided in that reduction alone, so the collapse rule asks for
 * the pill state too instead of reading the snapshot itself.
 */
#include "kvo_account_status_appearance.h"


KvoAccountStatusAppearance kvoAccountStatusAppearance(KvoAccountPillState state, const QString& message,
                                                      const QString& displayName, const QString& email) {
    const QString amber = QStringLiteral("#FBBF24");
    const QString green = QStringLiteral("#2DBF6C");
    const QString grey = QStringLiteral("#9CA8BA");
    const QString manage = QStringLiteral("Verwalten");
    switch (state) {
    case KvoAccountPillState::signedInOffline:
        return {QStringLiteral("Account offline"),
                QStringLiteral("Angemeldet, Account-Daten momentan nicht erreichbar"),
                QStringLiteral("cloudOff"),
                amber,
                QStringLiteral("Offline"),
                manage};
    case KvoAccountPillState::signedIn: {
        // Trimmed before the check, so a name of blanks counts as missing: "  " gives
        // "Angemeldet", " Ada " gives "Angemeldet: Ada".
        const QString name = displayName.trimmed();
        const QString mail = email.trimmed();
        return {name.isEmpty() ? QStringLiteral("Angemeldet") : QStringLiteral("Angemeldet: ") + name,
                mail.isEmpty() ? QStringLiteral("Account verwalten")
                               : QStringLiteral("Angemeldet als ") + mail,
                QStringLiteral("accountCircle"),
                green,
                QStringLiteral("Angemeldet"),
                manage};
    }
    case KvoAccountPillState::signedOut:
        return {QStringLiteral("Nicht angemeldet"),
                QStringLiteral("Account öffnen und anmelden"),
                QStringLiteral("person"),
                grey,
                QStringLiteral("Anmelden"),
                QStringLiteral("Anmelden")};
    case KvoAccountPillState::unavailable:
        return {QStringLiteral("Account nicht verfügbar"),
                message.isEmpty() ? QStringLiteral("Account-Dienst nicht verfügbar") : message,
                QStringLiteral("cloudOff"),
                amber,
                QStringLiteral("Account"),
                manage};
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    // Without a default label, the compiler can warn when a new state has no case.
    case KvoAccountPillState::checking:
        break;
    }
    return {QStringLiteral("Account wird geprüft"),
            QStringLiteral("Account-Status wird geladen"),
            QStringLiteral("personSearch"),
            grey,
            QStringLiteral("Prüfen"),
            manage};
}

KvoAccountPillState kvoAccountPillState(const std::optional<KvoAccountSnapshot>& snapshot) {
    if (!snapshot) {
        return KvoAccountPillState::checking;
    }
    switch (snapshot->state) {
    case KvoAccountState::signedIn:
        // The offline flag counts only for a signed-in account; in the other states it is ignored.
        return snapshot->offline ? KvoAccountPillState::signedInOffline : KvoAccountPillState::signedIn;
    case KvoAccountState::unavailable:
        return KvoAccountPillState::unavailable;
    case KvoAccountState::signedOut:
        break;
    }
    return KvoAccountPillState::signedOut;
}

KvoAccountStatusAppearance kvoAccountStatusAppearance(const std::optional<KvoAccountSnapshot>& snapshot) {
    if (!snapshot) {
        return kvoAccountStatusAppearance(KvoAccountPillState::checking);
    }
    // Absent fields become empty strings, which the state overload treats as missing: no message
    // and an empty message both show the fallback tooltip.
    return kvoAccountStatusAppearance(kvoAccountPillState(snapshot), snapshot->message.value_or(QString()),
                                      snapshot->displayName.value_or(QString()),
                                      snapshot->email.value_or(QString()));
}

bool kvoAccountPillCollapsible(const std::optional<KvoAccountSnapshot>& snapshot) {
    return kvoAccountPillState(snapshot) == KvoAccountPillState::signedIn;
}
