// The account pill's appearance per state, and the state it reads from the account service.
#include "settings/account/kvo_account_status_appearance.h"
#include "widgets/kvo_icon.h"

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

TEST(AccountStatusAppearance, FiveStatesOfASnapshot) {
    KvoAccountSnapshot signedIn;
    signedIn.state = KvoAccountState::signedIn;
    signedIn.userId = QStringLiteral("u-1");
    signedIn.email = QStringLiteral("lea@example.org");
    signedIn.displayName = QStringLiteral("   ");
    KvoAccountSnapshot offline = signedIn;
    offline.offline = true;
    offline.message = QStringLiteral("Account-Daten sind momentan nicht erreichbar.");
    struct Row {
        std::optional<KvoAccountSnapshot> snapshot;
        KvoAccountPillState state;
        const char* label;
        const char* compact;
        const char* icon;
        const char* color;
        bool collapsible;
    };
    const Row rows[] = {
        {std::nullopt, KvoAccountPillState::checking, "Account wird geprüft", "Prüfen", "personSearch", "#9CA8BA",
         false},
        {KvoAccountSnapshot::signedOut(), KvoAccountPillState::signedOut, "Nicht angemeldet", "Anmelden", "person",
         "#9CA8BA", false},
        {signedIn, KvoAccountPillState::signedIn, "Angemeldet", "Angemeldet", "accountCircle", "#2DBF6C", true},
        {offline, KvoAccountPillState::signedInOffline, "Account offline", "Offline", "cloudOff", "#FBBF24", false},
        {KvoAccountSnapshot::unavailable(QStringLiteral("kein Backend")), KvoAccountPillState::unavailable,
         "Account nicht verfügbar", "Account", "cloudOff", "#FBBF24", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(kvoAccountPillState(r.snapshot), r.state);
        const KvoAccountStatusAppearance look = kvoAccountStatusAppearance(r.snapshot);
        EXPECT_EQ(look.label, QString::fromUtf8(r.label));
        EXPECT_EQ(look.compactLabel, QString::fromUtf8(r.compact));
        EXPECT_EQ(look.icon, QString::fromLatin1(r.icon));
        EXPECT_TRUE(KvoIcon::isKnown(look.icon));
        EXPECT_EQ(look.color, QString::fromLatin1(r.color));
        EXPECT_EQ(kvoAccountPillCollapsible(r.snapshot), r.collapsible);
    }
    // The signed-in tooltip names the e-mail; the unavailable one the snapshot's message.
    EXPECT_EQ(kvoAccountStatusAppearance(signedIn).tooltip, QStringLiteral("Angemeldet als lea@example.org"));
    EXPECT_EQ(kvoAccountStatusAppearance(KvoAccountSnapshot::unavailable(QStringLiteral("kein Backend"))).tooltip,
              QStringLiteral("kein Backend"));
}

} // namespace
