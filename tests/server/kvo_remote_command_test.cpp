/*
 * Checks how remote commands are read from JSON and who may send them. The readers turn loosely
 * typed values into numbers, flags, an action and a caller id; the master rule then compares that
 * action and id with the current master. Bad input leads to a fallback or a limit, not to an
 * error.
 */
#include "server/kvo_read_command_int.h"
#include "server/kvo_remote_command.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace {

KvoJson parse(const char* text) {
    return KvoJson::parse(text);
}

} // namespace

TEST(RemoteCommandReaders, IntDoubleAndBoolFollowTheirFallbacks) {
    struct IntCase {
        const char* value;
        int fallback;
        int expected;
    };
    // Numbers round half away from zero and are clamped to the int range, so 1e300 gives the
    // maximum. Text is stricter: after trimming it must be a whole number that fits, so "3.5" and
    // the twenty-digit text give the fallback instead of a rounded or clamped value.
    const IntCase ints[] = {
        {"2.5", 0, 3},
        {"-2.5", 0, -3},
        {"\"3.5\"", 9, 9},
        {"\" 7 \"", 0, 7},
        {"null", 4, 4},
        {"\"-12\"", 0, -12},
        {"true", 5, 5},
        {"1e300", 0, std::numeric_limits<int>::max()},
        {"-1e300", 0, std::numeric_limits<int>::min()},
        {"\"99999999999999999999\"", 6, 6},
        {"\"NaN\"", 8, 8},
        {"\"Infinity\"", 8, 8},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(kvoReadCommandInt(parse(c.value), c.fallback), c.expected) << c.value;
    }

    struct DoubleCase {
        const char* value;
        double expected;
    };
    // Only finite results count. The text "1e400" is too large for a double and would become
    // infinity, so it falls back just as "Infinity" does.
    const DoubleCase doubles[] = {
        {"12.5", 12.5},         {"\" 3.25 \"", 3.25}, {"\"abc\"", -1.0},   {"null", -1.0}, {"\"NaN\"", -1.0},
        {"\"Infinity\"", -1.0}, {"\"-inf\"", -1.0},   {"\"1e400\"", -1.0}, {"[1]", -1.0},
    };
    for (const DoubleCase& c : doubles) {
        EXPECT_EQ(kvoReadCommandDouble(parse(c.value), -1.0), c.expected) << c.value;
    }

    // Any number other than zero is true, but of the texts tried only "yes", "true" and "1" are,
    // after trimming and without regard to case. So the number 2 is true and the text "2" is
    // false.
    const char* trueValues[] = {"true", "2", "-0.5", "\"yes\"", "\" YES \"", "\"True\"", "\"1\""};
    for (const char* value : trueValues) {
        EXPECT_TRUE(kvoReadCommandBool(parse(value))) << value;
    }
    const char* falseValues[] = {"false", "0", "0.0", "\"no\"", "\"on\"", "\"2\"", "null", "\"\"", "{}"};
    for (const char* value : falseValues) {
        EXPECT_FALSE(kvoReadCommandBool(parse(value))) << value;
    }
}

// A null "action" counts as missing and lets "type" take over, and a number is turned into text.
// The caller id is trimmed although the action is not.
TEST(RemoteCommandReaders, ActionAndCallerId) {
    EXPECT_EQ(kvoRemoteCommandAction(parse(R"({"action":"play_main","type":"x"})")), "play_main");
    EXPECT_EQ(kvoRemoteCommandAction(parse(R"({"action":null,"type":"pause_main"})")), "pause_main");
    EXPECT_EQ(kvoRemoteCommandAction(parse(R"({"action":" play_main "})")), " play_main ") << "not trimmed";
    EXPECT_EQ(kvoRemoteCommandAction(parse(R"({"action":12})")), "12");
    EXPECT_EQ(kvoRemoteCommandAction(parse(R"({})")), "");
    EXPECT_EQ(kvoRemoteCommandCallerId(parse(R"({"cid":"  m1 ","id":"x"})")), "m1");
    EXPECT_EQ(kvoRemoteCommandCallerId(parse(R"({"id":"t9"})")), "t9");
}

// Without a master everyone may send everything. With one, an action on the master-only list needs
// a caller id equal to the master's, case included. The command's id is trimmed but the stored
// master is not, so " m1" matches no one. An unknown action passes, since this rule stops only the
// listed names.
TEST(RemoteCommandMasterRule, DecidesByMasterActionAndCaller) {
    struct Case {
        const char* command;
        const char* master;
        bool allowed;
    };
    const Case cases[] = {
        {R"({"action":"play_main"})", "", true},
        {R"({"action":"play_main"})", "m1", false},
        {R"({"action":"play_main","cid":"m2"})", "m1", false},
        {R"({"action":"play_main","cid":" m1 "})", "m1", true},
        {R"({"action":"play_main","cid":"M1"})", "m1", false},
        {R"({"type":"seek_main","id":"m1"})", "m1", true},
        {R"({"type":"seek_main","cid":"x"})", "m1", false},
        {R"({"action":"play_main","cid":"m1"})", " m1", false},
        {R"({"action":"open_control_center"})", "m1", true},
        {R"({"action":"special_select","cid":"other"})", "m1", true},
        {R"({"action":"reorder_extra_track"})", "m1", true},
        {R"({"action":"no_such_action"})", "m1", true},
        {R"({"action":"set_remote_deck_split","cid":""})", "m1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoRemoteCommandAllowed(parse(c.command), QString::fromUtf8(c.master)), c.allowed)
            << c.command << " master " << c.master;
    }
}

// The set drops duplicates, so a size of 40 also proves that no name is listed twice.
TEST(RemoteCommandMasterRule, TheFortyNamesAreDistinctAndExcludeTheFreeSeven) {
    const std::set<std::string_view> names(kvoMasterOnlyRemoteActions.begin(),
                                           kvoMasterOnlyRemoteActions.end());
    EXPECT_EQ(names.size(), 40u);
    for (const char* free :
         {"open_control_center", "close_control_center", "exit_brimlo", "toggle_fullscreen",
          "reorder_extra_track", "toggle_pause_reset_mode", "special_select"}) {
        EXPECT_FALSE(kvoIsMasterOnlyRemoteAction(QString::fromUtf8(free))) << free;
    }
    EXPECT_TRUE(kvoIsMasterOnlyRemoteAction(QStringLiteral("set_remote_deck_split")));
    EXPECT_FALSE(kvoIsMasterOnlyRemoteAction(QStringLiteral("Play_main")));
}

// 12.3456 s is 12345.6 ms and becomes 12346; 0.0005 s is half a millisecond and becomes 1. Huge
// values are capped before they become an integer, as converting a double that does not fit is
// undefined. The cap lies below 2^53, so a double holds it exactly.
TEST(RemoteCommandSeek, SecondsBecomeWholeMillisecondsHalfAwayFromZero) {
    EXPECT_EQ(kvoSeekMillisFromSeconds(12.3456), 12346);
    EXPECT_EQ(kvoSeekMillisFromSeconds(0.0005), 1);
    EXPECT_EQ(kvoSeekMillisFromSeconds(-0.0005), -1);
    EXPECT_EQ(kvoSeekMillisFromSeconds(1e300), 9'000'000'000'000'000);
}
