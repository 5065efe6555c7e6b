/*
 * Pins how loosely typed input is turned into numbers, texts, booleans and fields without
 * exceptions. The number readers answer with an empty optional when a value does not fit, while
 * kvoReadText and kvoReadBool return the fallback the caller passes in. The tables therefore list
 * refused forms next to accepted ones, and a change that accepts more input shows up as clearly as
 * one that accepts less.
 */
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Blanks around the number and a single sign are accepted, and digits may be missing on one side
// of the point but not on both. An exponent needs digits before and after the e. The whole text
// has to be used up, so 12abc does not become 12, and a decimal comma is refused.
TEST(KvoLenient, ParsesRealsAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        // Empty means refused, which keeps a bad text apart from a real 0.
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"12.5", 12.5},
        {" 7 ", 7.0},
        {"-0.25", -0.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12abc", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"+-1", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"NaN", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoParseReal(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Nothing is rounded or clamped: 80.5 is refused, and so is 9223372036854775808, one above the
// largest int64. Exponents are refused even for whole numbers, so 1e2 fails here although
// kvoParseReal accepts that form.
TEST(KvoLenient, ParsesIntegersOnlyInDecimalWholeForm) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"80", 80},
        {" -2 ", -2},
        {"+5", 5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"80.5", std::nullopt},
        {"1e2", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"5 5", std::nullopt},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoParseInteger(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(KvoLenient, ReadsDoublesFromNumbersAndTextsButNeverNonFinite) {
    EXPECT_EQ(kvoReadDouble(KvoJson(3)), 3.0);
    EXPECT_EQ(kvoReadDouble(KvoJson(2.5)), 2.5);
    EXPECT_EQ(kvoReadDouble(KvoJson("2.5")), 2.5);
    // 2^64 - 1 has no exact double; both sides round to 2^64. The case shows that large unsigned
    // values do not turn negative on the way.
    EXPECT_EQ(kvoReadDouble(KvoJson(std::uint64_t{18446744073709551615u})), 18446744073709551615.0);
    // Booleans are not taken as 0 or 1 here, unlike numbers in kvoReadBool, which do count as
    // booleans. Texts that name or overflow to a non-finite number are refused just like the
    // non-finite numbers themselves.
    for (const KvoJson& value :
         {KvoJson(std::numeric_limits<double>::quiet_NaN()), KvoJson(std::numeric_limits<double>::infinity()),
          KvoJson("Infinity"), KvoJson("NaN"), KvoJson("1e400"), KvoJson(true), KvoJson(nullptr),
          KvoJson::array({1}), KvoJson::object()}) {
        EXPECT_FALSE(kvoReadDouble(value).has_value()) << value.dump();
    }
}

// Halves move away from zero on both sides, so -2.5 gives -3, where adding 0.5 and rounding down
// would give -2.
TEST(KvoLenient, RoundsHalvesAwayFromZeroWithinRange) {
    EXPECT_EQ(kvoRoundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(kvoRoundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(kvoRoundHalfAwayFromZero(2.4999), 2);
    EXPECT_EQ(kvoRoundHalfAwayFromZero(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    // This literal is the double 2^63, the first value too large for an int64, while -2^63 above
    // still fits. The range has to be checked before converting, since C++ leaves an out-of-range
    // conversion undefined.
    EXPECT_FALSE(kvoRoundHalfAwayFromZero(9.2233720368547758e18).has_value());
    EXPECT_FALSE(kvoRoundHalfAwayFromZero(1e300).has_value());
    EXPECT_FALSE(kvoRoundHalfAwayFromZero(std::numeric_limits<double>::quiet_NaN()).has_value());
}

// The fallback stands in for null and NaN only among these cases; an empty string stays empty and
// blanks are kept. Reals keep their .0, so 3 and 3.0 give different texts, and an array becomes
// compact JSON.
TEST(KvoLenient, TextFormOfEveryKind) {
    struct Case {
        KvoJson value;
        QString expected;
    };
    const Case cases[] = {
        {KvoJson(nullptr), QStringLiteral("fallback")},
        {KvoJson("  as is "), QStringLiteral("  as is ")},
        {KvoJson(""), QString()},
        {KvoJson("Kür ✓"), QStringLiteral("Kür ✓")},
        {KvoJson(true), QStringLiteral("true")},
        {KvoJson(false), QStringLiteral("false")},
        {KvoJson(3), QStringLiteral("3")},
        {KvoJson(-3), QStringLiteral("-3")},
        {KvoJson(3.0), QStringLiteral("3.0")},
        {KvoJson(12.5), QStringLiteral("12.5")},
        {KvoJson(1e-7), QStringLiteral("1e-7")},
        {KvoJson(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("fallback")},
        {KvoJson::array({1, "a"}), QStringLiteral("[1,\"a\"]")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadText(c.value, QStringLiteral("fallback")), c.expected) << c.value.dump();
    }
}

TEST(KvoLenient, BooleansFromTheirCommonForms) {
    struct Case {
        KvoJson value;
        // For every recognised value the fallback is the opposite of the expected result, so
        // merely returning the fallback would fail. Unrecognised values expect the fallback
        // itself, and 2 is tried with both.
        bool fallback;
        bool expected;
    };
    const Case cases[] = {
        {KvoJson(true), false, true},     {KvoJson(false), true, false},   {KvoJson(1), false, true},
        {KvoJson(0), true, false},        {KvoJson(1.0), false, true},     {KvoJson(2), false, false},
        {KvoJson(2), true, true},         {KvoJson(" YES "), false, true}, {KvoJson("True"), false, true},
        {KvoJson("1"), false, true},      {KvoJson("No"), true, false},    {KvoJson("FALSE"), true, false},
        {KvoJson("0"), true, false},      {KvoJson("maybe"), true, true},  {KvoJson(nullptr), true, true},
        {KvoJson::array(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadBool(c.value, c.fallback), c.expected)
            << c.value.dump() << " fallback " << c.fallback;
    }
}

// A missing key and a key holding null give the same answer, so callers cannot tell them apart
// through kvoField. The library's own at() would throw for a missing key and for a value that is
// not an object.
TEST(KvoLenient, FieldOfAnythingNeverThrows) {
    const KvoJson map = {{"a", 1}, {"n", nullptr}};
    EXPECT_EQ(kvoField(map, "a"), KvoJson(1));
    EXPECT_TRUE(kvoField(map, "n").is_null());
    EXPECT_TRUE(kvoField(map, "missing").is_null());
    for (const KvoJson& notAMap : {KvoJson::array({1, 2}), KvoJson("text"), KvoJson(3), KvoJson(nullptr)}) {
        EXPECT_TRUE(kvoField(notAMap, "a").is_null()) << notAMap.dump();
    }
}
