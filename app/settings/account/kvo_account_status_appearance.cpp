#include "kvo_account_status_appearance.h"

#include "kvo_account_service.h"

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
                QStringLiteral("flag"),
                amber,
                QStringLiteral("Offline"),
                manage};
    case KvoAccountPillState::signedIn: {
        const QString name = displayName.trimmed();
        const QString mail = email.trimmed();
        return {name.isEmpty() ? QStringLiteral("Angemeldet") : QStringLiteral("Angemeldet: ") + name,
                mail.isEmpty() ? QStringLiteral("Account verwalten")
                               : QStringLiteral("Angemeldet als ") + mail,
                QStringLiteral("team"),
                green,
                QStringLiteral("Angemeldet"),
                manage};
    }
    case KvoAccountPillState::signedOut:
        return {QStringLiteral("Nicht angemeldet"),
                QStringLiteral("Account öffnen und anmelden"),
                QStringLiteral("team"),
                grey,
                QStringLiteral("Anmelden"),
                QStringLiteral("Anmelden")};
    case KvoAccountPillState::unavailable:
        return {QStringLiteral("Account nicht verfügbar"),
                message.isEmpty() ? QStringLiteral("Account-Dienst nicht verfügbar") : message,
                QStringLiteral("flag"),
                amber,
                QStringLiteral("Account"),
                manage};
    case KvoAccountPillState::checking:
        break;
    }
    return {QStringLiteral("Account wird geprüft"),
            QStringLiteral("Account-Status wird geladen"),
            QStringLiteral("search"),
            grey,
            QStringLiteral("Prüfen"),
            manage};
}

KvoAccountPillState kvoAccountPillState(const KvoAccountService* service) {
    if (!service) {
        return KvoAccountPillState::checking;
    }
    return service->isAvailable() ? KvoAccountPillState::signedOut : KvoAccountPillState::unavailable;
}

QVariantMap KvoAccountStatusRules::appearance(KvoAccountService* service) const {
    const KvoAccountPillState state = kvoAccountPillState(service);
    const KvoAccountStatusAppearance look =
        kvoAccountStatusAppearance(state, service ? service->errorText() : QString());
    return {{QStringLiteral("label"), look.label},
            {QStringLiteral("tooltip"), look.tooltip},
            {QStringLiteral("icon"), look.icon},
            {QStringLiteral("color"), look.color},
            {QStringLiteral("compactLabel"), look.compactLabel},
            {QStringLiteral("action"), look.action},
            {QStringLiteral("collapsible"), state == KvoAccountPillState::signedIn}};
}
