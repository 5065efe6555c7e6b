/*
 * Checks the rules for switching off or restarting the machine: the system command behind an
 * action name, who may confirm it and when, the name shown as the dialog's source, and the
 * rounding of the seconds left. Time, caller and dialog state are passed in as plain values, so
 * each verdict can be checked without waiting and without running a command.
 */
#include "kvo_fake_clock.h"
#include "server/kvo_power_action.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// "poweroff" and "shutdown" are two names for the same command. Program and arguments stay apart,
// so no shell has to split or quote them.
TEST(PowerAction, CommandsAreArgumentListsForTheSystem) {
    EXPECT_EQ(kvoPowerCommandFor(QStringLiteral("reboot")).arguments, QStringList{QStringLiteral("reboot")});
    for (const char* action : {"poweroff", "shutdown"}) {
        const KvoPowerCommand command = kvoPowerCommandFor(QString::fromUtf8(action));
        EXPECT_EQ(command.program, QStringLiteral("systemctl"));
        EXPECT_EQ(command.arguments, QStringList{QStringLiteral("poweroff")}) << action;
    }
}

// The action name is checked first and exactly, so "Poweroff" and "cancel" are no power actions
// even from loopback. A loopback caller then needs no dialog at all. A network caller needs an
// open dialog that it opened itself, with both id and peer address matching, and the delay must
// have passed.
TEST(PowerAction, NetworkCallersConfirmOnlyTheirOwnDialogAfterTheDelay) {
    const QHostAddress phone(QStringLiteral("192.168.1.30"));
    // Shown at 10'000, the dialog can be confirmed from 13'000 on: the delay is 3'000 ms, and
    // 12'999 is still too early.
    const KvoPowerDialogOpener opener{
        .callerId = QStringLiteral("r1"), .peer = phone, .shownSinceMs = 10'000};
    // The delay has not begun while no shown time is set, so this opener gets tooEarly even at
    // 20'000.
    const KvoPowerDialogOpener hidden{.callerId = QStringLiteral("r1"), .peer = phone, .shownSinceMs = {}};
    struct Case {
        const char* action;
        bool loopback;
        bool dialogOpen;
        // Null means that no network opener is recorded. If the dialog is open all the same, a
        // network caller counts as another caller.
        const KvoPowerDialogOpener* opener;
        const char* callerId;
        const char* peer;
        std::int64_t nowMs;
        KvoPowerVerdict expected;
    };
    using V = KvoPowerVerdict;
    const Case cases[] = {
        {"poweroff", false, false, nullptr, "r1", "192.168.1.30", 20'000, V::dialogClosed},
        {"poweroff", false, true, &opener, "r1", "192.168.1.30", 13'000, V::run},
        {"reboot", false, true, &opener, "r1", "::ffff:192.168.1.30", 13'000, V::run},
        {"shutdown", false, true, &opener, "r1", "192.168.1.30", 12'999, V::tooEarly},
        {"poweroff", false, true, &opener, "r2", "192.168.1.30", 20'000, V::otherCaller},
        {"poweroff", false, true, &opener, "r1", "192.168.1.31", 20'000, V::otherCaller},
        {"poweroff", false, true, nullptr, "r1", "192.168.1.30", 20'000, V::otherCaller},
        {"poweroff", false, true, &hidden, "r1", "192.168.1.30", 20'000, V::tooEarly},
        {"reboot", true, false, nullptr, "", "127.0.0.1", 0, V::run},
        {"cancel", true, true, nullptr, "", "127.0.0.1", 0, V::notPowerAction},
        {"open", false, true, &opener, "r1", "192.168.1.30", 0, V::notPowerAction},
        {"Poweroff", true, true, nullptr, "", "127.0.0.1", 0, V::notPowerAction},
    };
    for (const Case& c : cases) {
        const std::optional<KvoPowerDialogOpener> given =
            c.opener ? std::optional<KvoPowerDialogOpener>(*c.opener) : std::nullopt;
        EXPECT_EQ(kvoPowerActionVerdict(QString::fromUtf8(c.action), c.loopback, c.dialogOpen, given,
                                        QString::fromUtf8(c.callerId),
                                        QHostAddress(QString::fromUtf8(c.peer)), c.nowMs),
                  c.expected)
            << c.action << " loopback " << c.loopback << " open " << c.dialogOpen << " caller " << c.callerId
            << " at " << c.peer << " now " << c.nowMs;
    }
    EXPECT_STREQ(kvoPowerVerdictError(V::otherCaller), "power_dialog_other_caller");
    EXPECT_STREQ(kvoPowerVerdictError(V::run), "");
}

// "cname" goes before "source", and a name of blanks counts as none.
TEST(PowerAction, DialogSourceIsTheTrimmedNameElseRemote) {
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"cname":" Handy ","source":"x"})")), "Handy");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"source":"Tablet"})")), "Tablet");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({"cname":"  "})")), "Remote");
    EXPECT_EQ(kvoPowerDialogSource(KvoJson::parse(R"({})")), "Remote");
}

// At 29'001 there are 999 ms left, which round up to 1, so 0 appears only when the time is really
// over.
TEST(PowerCountdown, SecondsLeftRoundUpAndNeverGoBelowZero) {
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 0), 30);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 29'001), 1);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 30'000), 0);
    EXPECT_EQ(kvoPowerSecondsLeft(30'000, 31'000), 0);
}
