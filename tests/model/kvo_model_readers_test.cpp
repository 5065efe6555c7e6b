/*
 * Pins down how loosely typed JSON values become volumes, counts, setup names, seconds, markers
 * and anchor lists. Most tests run a table of values through one reader and expect a fallback,
 * zero, an absent value or a skipped entry where the input does not fit. The readers deliberately
 * differ in what they accept: numbers may be fractional where text may not, and a decimal comma is
 * valid for seconds but not for markers. The last test takes its time from a fake clock, so the
 * expected marker is exact.
 */
#include "model/kvo_eight_count_anchors.h"
#include "model/kvo_model_readers.h"
#include "model/kvo_team_modified_marker.h"

#include "kvo_fake_clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(KvoModelReaders, VolumesAreRoundedClampedOrFallBack) {
    struct Case {
        KvoJson value;
        int fallback;
        int expected;
    };
    // Numbers are rounded and then clamped to 0 to 100, so 49.5 gives 50 and 1e300 gives 100,
    // while infinity and NaN take the fallback. Text must be a whole number: 80.5 as text falls
    // back, and so does the twenty-digit text, which exceeds 64 bits. The fallback is clamped too,
    // turning 150 into 100.
    const Case cases[] = {
        {KvoJson(150), 100, 100},       {KvoJson(-3), 100, 0},
        {KvoJson(49.5), 100, 50},       {KvoJson(-0.5), 100, 0},
        {KvoJson("80"), 100, 80},       {KvoJson(" 80 "), 100, 80},
        {KvoJson("80.5"), 100, 100},    {KvoJson(true), 100, 100},
        {KvoJson(nullptr), 40, 40},     {KvoJson("-20"), 100, 0},
        {KvoJson("250"), 100, 100},     {KvoJson("99999999999999999999"), 30, 30},
        {KvoJson(1e300), 40, 100},      {KvoJson(-1e300), 40, 0},
        {KvoJson(notANumber), 40, 40},  {KvoJson(infinity), 40, 40},
        {KvoJson("Infinity"), 40, 40},  {KvoJson("NaN"), 40, 40},
        {KvoJson::array({50}), 40, 40}, {KvoJson(nullptr), 150, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadVolumeValue(c.value, c.fallback), c.expected)
            << c.value.dump() << " fallback " << c.fallback;
    }
}

TEST(KvoModelReaders, NonNegativeCounts) {
    struct Case {
        KvoJson value;
        int expected;
    };
    // There is no fallback here, so an unusable value gives 0. 3.6 is rounded to 4 as a number but
    // rejected as text. 99999999999 as text fits into 64 bits but not into an int, so it ends at
    // INT_MAX instead of wrapping.
    const Case cases[] = {
        {KvoJson("-2"), 0},       {KvoJson(3.6), 4},         {KvoJson("3.6"), 0},
        {KvoJson(nullptr), 0},    {KvoJson(7), 7},           {KvoJson(" 7 "), 7},
        {KvoJson(-4), 0},         {KvoJson(true), 0},        {KvoJson(notANumber), 0},
        {KvoJson("Infinity"), 0}, {KvoJson(1e300), INT_MAX}, {KvoJson("99999999999"), INT_MAX},
        {KvoJson::object(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadNonNegativeInt(c.value), c.expected) << c.value.dump();
    }
}

TEST(KvoModelReaders, MusicSetupIsExtendedOnlyForThatWord) {
    struct Case {
        KvoJson value;
        const char* expected;
    };
    // Case and surrounding spaces are ignored, but the whole word must match; extend is not
    // enough, and any other kind of value gives compact as well.
    const Case cases[] = {
        {KvoJson("  Extended "), "extended"}, {KvoJson("EXTENDED"), "extended"},
        {KvoJson("extended"), "extended"},    {KvoJson("compact"), "compact"},
        {KvoJson("extend"), "compact"},       {KvoJson(2), "compact"},
        {KvoJson(nullptr), "compact"},        {KvoJson(true), "compact"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoNormalizeTeamMusicSetup(c.value), QString::fromLatin1(c.expected)) << c.value.dump();
    }
}

TEST(KvoModelReaders, SecondsTakeADecimalCommaMarkersDoNot) {
    struct Case {
        KvoJson value;
        std::optional<double> seconds;
        std::optional<double> marker;
    };
    // The comma is a decimal sign, not a thousands separator, so 1,000.5 is rejected by both
    // readers. 1e400 is too large for a double and gives no value rather than infinity.
    const Case cases[] = {
        {KvoJson("12,5"), 12.5, std::nullopt},
        {KvoJson("12.5"), 12.5, 12.5},
        {KvoJson(12), 12.0, 12.0},
        {KvoJson(0.0), 0.0, 0.0},
        {KvoJson(" 3 "), 3.0, 3.0},
        {KvoJson("1,000.5"), std::nullopt, std::nullopt},
        {KvoJson("abc"), std::nullopt, std::nullopt},
        {KvoJson("NaN"), std::nullopt, std::nullopt},
        {KvoJson("-Infinity"), std::nullopt, std::nullopt},
        {KvoJson("1e400"), std::nullopt, std::nullopt},
        {KvoJson("1e400,5"), std::nullopt, std::nullopt},
        {KvoJson(infinity), std::nullopt, std::nullopt},
        {KvoJson(true), std::nullopt, std::nullopt},
        {KvoJson(nullptr), std::nullopt, std::nullopt},
        {KvoJson::array({1}), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadSeconds(c.value), c.seconds) << c.value.dump();
        EXPECT_EQ(kvoReadMarkerValue(c.value), c.marker) << c.value.dump();
    }
}

TEST(KvoModelReaders, EightCountAnchorsAreWholeSortedUniqueMilliseconds) {
    using std::chrono::milliseconds;
    // The text 3 and the negative number are dropped. 0.5004 s becomes 500 ms and coincides with
    // 0.5 s, so one entry remains, and sorting puts it before 2500 ms.
    const KvoAnchorList read = kvoReadEightCountAnchors(KvoJson::array({2.5, "3", -1, 0.5004, 0.5}));
    EXPECT_EQ(read, KvoAnchorList({milliseconds(500), milliseconds(2500)}));
    EXPECT_EQ(kvoJsonCompact(kvoWriteEightCountAnchors(read)), QByteArray("[0.5,2.5]"));

    // 0.0025 s is 2.5 ms and becomes 3; rounding halves to even would give 2. 1e300 is finite but
    // still skipped.
    EXPECT_EQ(kvoReadEightCountAnchors(
                  KvoJson::array({0.0015, 0.0025, 3, 1e300, notANumber, infinity, nullptr, true})),
              KvoAnchorList({milliseconds(2), milliseconds(3), milliseconds(3000)}))
        << "halves away from zero, whole seconds as integers, unfit numbers skipped";
    EXPECT_TRUE(kvoReadEightCountAnchors(KvoJson("1.5")).isEmpty());
    EXPECT_TRUE(kvoReadEightCountAnchors(KvoJson::object({{"a", 1}})).isEmpty());
    // Writing does not sort, so a list in the wrong order stays that way until it is read again.
    EXPECT_EQ(
        kvoJsonCompact(kvoWriteEightCountAnchors({milliseconds(1000), milliseconds(0), milliseconds(1234)})),
        QByteArray("[1.0,0.0,1.234]"))
        << "always reals, order kept";
}

TEST(KvoModelReaders, TeamModifiedMarkerTakesTheFirstPresentKey) {
    struct Case {
        const char* label;
        KvoJson map;
        std::optional<double> expected;
    };
    // A null lets the search go on to the next key, but any other value decides alone, even an
    // unusable one. So true under teamModified gives no marker although modified holds 3.
    const Case cases[] = {
        {"number", {{"teamModified", 5}}, 5.0},
        {"text of a later key", {{"modified", "7.5"}}, 7.5},
        {"null is skipped", {{"teamModified", nullptr}, {"modified", 3}}, 3.0},
        {"order of keys, not of the map", {{"_ts", 9}, {"_modified", 4}}, 4.0},
        {"wrong kind stops the search", {{"teamModified", true}, {"modified", 3}}, std::nullopt},
        {"unparsable text stops the search", {{"_modified", "x"}, {"_ts", 2}}, std::nullopt},
        {"comma is no decimal point here", {{"teamModified", "1,5"}}, std::nullopt},
        {"not finite", {{"teamModified", "Infinity"}, {"modified", 3}}, std::nullopt},
        {"none of the keys", {{"other", 1}}, std::nullopt},
        {"not a map", KvoJson::array({1}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoReadTeamModifiedMarker(c.map), c.expected) << c.label;
    }
}

TEST(KvoModelReaders, NowMarkerIsWholeMillisecondsRoundedDown) {
    // The last 999 microseconds are cut off; rounding to nearest would give .124.
    KvoFakeClock clock(1'760'000'000'123'999);
    EXPECT_EQ(kvoNowMarker(clock), 1760000000.123);
    clock.setWallMicros(-1);
    // One microsecond before the epoch goes down to -1 ms; truncation toward zero would give 0.
    EXPECT_EQ(kvoNowMarker(clock), -0.001);
}
