// The account pill's appearance per state, and the state it reads from the account service.
#include "settings/account/kvo_account_service.h"
#include "settings/account/kvo_account_status_appearance.h"

#include <gtest/gtest.h>

namespace {

TEST(AccountStatusAppearance, LabelsTooltipsAndActionsPerState) {
    using S = KvoAccountPillState;
    struct Row {
        S state;
        const char* message;
        const char* displayName;
        const char* email;
        const char* label;
        const char* tooltip;
        const char* compactLabel;
        const char* action;
    };
    const Row rows[] = {
        {S::checking, "", "", "", "Account wird geprüft", "Account-Status wird geladen", "Prüfen",
         "Verwalten"},
        {S::signedOut, "", "", "", "Nicht angemeldet", "Account öffnen und anmelden", "Anmelden", "Anmelden"},
        {S::signedIn, "", " Lea ", " lea@example.org ", "Angemeldet: Lea", "Angemeldet als lea@example.org",
         "Angemeldet", "Verwalten"},
        {S::signedIn, "", "   ", "", "Angemeldet", "Account verwalten", "Angemeldet", "Verwalten"},
        {S::signedInOffline, "", "Lea", "", "Account offline",
         "Angemeldet, Account-Daten momentan nicht erreichbar", "Offline", "Verwalten"},
        {S::unavailable, "", "", "", "Account nicht verfügbar", "Account-Dienst nicht verfügbar", "Account",
         "Verwalten"},
        {S::unavailable, "kein Backend", "", "", "Account nicht verfügbar", "kein Backend", "Account",
         "Verwalten"},
    };
    for (const Row& r : rows) {
        const KvoAccountStatusAppearance look =
            kvoAccountStatusAppearance(r.state, QString::fromUtf8(r.message),
                                       QString::fromUtf8(r.displayName), QString::fromUtf8(r.email));
        EXPECT_EQ(look.label, QString::fromUtf8(r.label));
        EXPECT_EQ(look.tooltip, QString::fromUtf8(r.tooltip)) << r.label;
        EXPECT_EQ(look.compactLabel, QString::fromUtf8(r.compactLabel)) << r.label;
        EXPECT_EQ(look.action, QString::fromUtf8(r.action)) << r.label;
    }
}

TEST(AccountStatusAppearance, StateOfTheService) {
    EXPECT_EQ(kvoAccountPillState(nullptr), KvoAccountPillState::checking);
    KvoUnavailableAccountService unavailable(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden"));
    EXPECT_EQ(kvoAccountPillState(&unavailable), KvoAccountPillState::unavailable);
    const QVariantMap look = KvoAccountStatusRules().appearance(&unavailable);
    EXPECT_EQ(look[QStringLiteral("label")], QStringLiteral("Account nicht verfügbar"));
    EXPECT_EQ(look[QStringLiteral("tooltip")],
              QStringLiteral("Account-Dienst konnte nicht initialisiert werden"));
    EXPECT_EQ(look[QStringLiteral("collapsible")], false);
}

} // namespace
