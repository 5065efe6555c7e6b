#include "kvo_fake_clock.h"
#include "server/kvo_power_action.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PowerAction, CommandsAreArgumentListsForTheSystem) {
    EXPECT_EQ(kvoPowerCommandFor(QStringLiteral("reboot")).arguments, QStringList{QStringLiteral("reboot")});
    for (const char* action : {"poweroff", "shutdown"}) {
        const KvoPowerCommand command = kvoPowerCommandFor(QString::fromUtf8(action));
        EXPECT_EQ(command.program, QStringLiteral("systemctl"));
        EXPECT_EQ(command.arguments, QStringList{QStringLiteral("poweroff")}) << action;
    }
}

TEST(PowerAction, NetworkCallersNeedTheOpenDialog) {
    struct Case {
        const char* action;
        bool loopback;
        bool dialogOpen;
        bool expected;
    };
    const Case cases[] = {
        {"poweroff", false, false, false}, {"poweroff", false, true, true}, {"shutdown", false, false, false},
        {"reboot", false, true, true},     {"reboot", true, false, true},   {"cancel", true, true, false},
        {"open", false, true, false},      {"Poweroff", true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoPowerActionPermitted(QString::fromUtf8(c.action), c.loopback, c.dialogOpen), c.expected)
            << c.action << " loopback " << c.loopback << " open " << c.dialogOpen;
    }
}

TEST(PowerAction, DialogSourceIsTheTrimmedNameElseRemote) {
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"cname":" Handy ","source":"x"})")), "Handy");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"source":"Tablet"})")), "Tablet");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"cname":"  "})")), "Remote");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({})")), "Remote");
}

TEST(PowerCountdown, SecondsLeftRoundUpAndNeverGoBelowZero) {
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 0), 30);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 29'001), 1);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 30'000), 0);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 31'000), 0);
}
