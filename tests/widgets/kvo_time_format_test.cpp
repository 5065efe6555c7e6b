/*
 * Pins down how times are read from text, validated, shown and edited with the picker. The parsing
 * and validation rules run as parameterised tables, where each row becomes a test of its own,
 * while the formatters and the picker loop over local tables or compare single calls. Text goes in
 * as UTF-8 and comes back as a duration, as seconds in a double, or as an issue that has its own
 * German notice. The picker tests follow the values from the card's texts to wheel positions and
 * back to texts.
 */
#include "widgets/kvo_time_format.h"
#include "widgets/kvo_time_range_picker.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kvo;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

struct GrammarCase {
    const char* text;
    // Without a value the text must be refused. That differs from 0, which is a valid time.
    std::optional<std::int64_t> seconds;
};

class TimeGrammar : public ::testing::TestWithParam<GrammarCase> {};

// Runs each text through both parsers, which must accept and refuse the same input and differ only
// in their result type: a Duration or a double in seconds.
TEST_P(TimeGrammar, ParsesWholeSecondsOrNothing) {
    const GrammarCase& c = GetParam();
    const auto parsed = parseMainDeckSeekTime(QString::fromUtf8(c.text));
    const auto cut = parseCutTimeInput(QString::fromUtf8(c.text));
    // Asks whether a value is present, not whether it is non-zero, so the row "0" takes the
    // accepting branch.
    if (c.seconds) {
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, Duration(seconds(*c.seconds))) << c.text;
        ASSERT_TRUE(cut.has_value());
        // Exact comparison is fine for these doubles: the largest row, 9223372036854, is below
        // 2^53, so whole seconds are represented without rounding.
        EXPECT_EQ(*cut, static_cast<double>(*c.seconds));
    } else {
        EXPECT_FALSE(parsed.has_value()) << c.text;
        EXPECT_FALSE(cut.has_value()) << c.text;
    }
}

// Only the leading field may pass 59: "61:00" is 3660 s, but "1:60" and "1:60:00" are refused.
// Blanks are accepted around the text but not inside it, and signs and non-ASCII digits are
// refused. In the last row the hours alone make 9223372036854777600 s, more than a signed 64-bit
// integer holds, so multiplying the fields must not wrap around into a plausible time.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeGrammar,
    ::testing::Values(GrammarCase{"1:30", 90}, GrammarCase{"90", 90}, GrammarCase{"0:01:30", 90},
                      GrammarCase{"  1:30\t", 90}, GrammarCase{"0:59:59", 3599}, GrammarCase{"61:00", 3660},
                      GrammarCase{"100:00", 6000}, GrammarCase{"2:05:00", 7500}, GrammarCase{"0", 0},
                      GrammarCase{"1:60", {}}, GrammarCase{"1:60:00", {}}, GrammarCase{"1:2:3:4", {}},
                      GrammarCase{"1:", {}}, GrammarCase{":5", {}}, GrammarCase{"-5", {}},
                      GrammarCase{"1:-5", {}}, GrammarCase{"+5", {}}, GrammarCase{"1 :30", {}},
                      GrammarCase{"abc", {}}, GrammarCase{"1.5", {}}, GrammarCase{"", {}},
                      GrammarCase{"   ", {}}, GrammarCase{"١٢", {}},
                      // The largest whole-second count a duration holds, and one beyond it.
                      GrammarCase{"9223372036854", 9223372036854}, GrammarCase{"9223372036855", {}},
                      GrammarCase{"99999999999999999999", {}}, GrammarCase{"3074457345618258:00", {}},
                      GrammarCase{"2562047788015216:00:00", {}}));

struct ValidationCase {
    // Also serves as the suffix of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* text;
    double currentStart;
    std::optional<double> currentEnd;
    // Chooses the rules: an end is compared with currentStart and may be left empty, while a start
    // is compared with currentEnd, if there is one, and may not be empty.
    bool isEnd;
    // Zero or a negative length means the length is unknown and switches the track check off, so
    // "99:00" passes as 5940 s.
    std::int64_t trackMs;
    CutTimeInputValidation expected;
};

class CutTimeValidation : public ::testing::TestWithParam<ValidationCase> {};

// The order is format, track, then the other cut time. "3:30" as a start is 210 s, beyond both the
// 180 s track and the end at 20 s, and the result is outsideTrack.
TEST_P(CutTimeValidation, StopsAtTheFirstFinding) {
    const ValidationCase& c = GetParam();
    EXPECT_EQ(validateCutTimeInput(QString::fromUtf8(c.text), c.currentStart, c.currentEnd, c.isEnd,
                                   Duration(milliseconds(c.trackMs))),
              c.expected);
}

// Valid without seconds is a result of its own: it is what an empty end gives, meaning that the
// end is cleared.
constexpr auto valid = [](std::optional<double> s) { return CutTimeInputValidation{true, s, std::nullopt}; };
constexpr auto refused = [](CutTimeInputIssue issue) {
    return CutTimeInputValidation{false, std::nullopt, issue};
};

// The track limit differs by one step between the two fields: at 180 s, "3:00" is accepted as an
// end but refused as a start. Equal start and end are refused from either side. The lambda at the
// end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, CutTimeValidation,
    ::testing::Values(
        ValidationCase{"emptyEndClears", "  ", 10, 20.0, true, 180000, valid(std::nullopt)},
        ValidationCase{"emptyStart", "", 10, 20.0, false, 180000, refused(CutTimeInputIssue::invalidFormat)},
        ValidationCase{"badText", "1:75", 0, {}, true, 180000, refused(CutTimeInputIssue::invalidFormat)},
        ValidationCase{
            "startAtTrackEnd", "3:00", 0, {}, false, 180000, refused(CutTimeInputIssue::outsideTrack)},
        ValidationCase{"endAtTrackEnd", "3:00", 10, {}, true, 180000, valid(180.0)},
        ValidationCase{
            "endBeyondTrack", "3:01", 10, {}, true, 180000, refused(CutTimeInputIssue::outsideTrack)},
        ValidationCase{"noTrackLength", "99:00", 10, {}, true, 0, valid(5940.0)},
        ValidationCase{"negativeTrackLength", "99:00", 0, {}, false, -5, valid(5940.0)},
        ValidationCase{
            "endEqualsStart", "0:10", 10, {}, true, 180000, refused(CutTimeInputIssue::endNotAfterStart)},
        ValidationCase{
            "endBeforeStart", "0:05", 10, {}, true, 180000, refused(CutTimeInputIssue::endNotAfterStart)},
        ValidationCase{"startEqualsEnd", "0:20", 0, 20.0, false, 180000,
                       refused(CutTimeInputIssue::startNotBeforeEnd)},
        ValidationCase{"startWithoutEnd", "2:59", 0, {}, false, 180000, valid(179.0)},
        ValidationCase{"trackCheckComesFirst", "3:30", 0, 20.0, false, 180000,
                       refused(CutTimeInputIssue::outsideTrack)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutTimeIssue, EachIssueHasItsNotice) {
    EXPECT_EQ(cutTimeInputIssueMessage(CutTimeInputIssue::invalidFormat),
              QStringLiteral("Zeit bitte als Min:Sek eingeben, zum Beispiel 1:30."));
    EXPECT_EQ(cutTimeInputIssueMessage(CutTimeInputIssue::outsideTrack),
              QStringLiteral("Die Cut-Zeit liegt außerhalb des Liedes."));
    EXPECT_EQ(cutTimeInputIssueMessage(CutTimeInputIssue::endNotAfterStart),
              QStringLiteral("Das Cut-Ende muss nach dem Start liegen."));
    EXPECT_EQ(cutTimeInputIssueMessage(CutTimeInputIssue::startNotBeforeEnd),
              QStringLiteral("Der Cut-Start muss vor dem Ende liegen."));
}

// Minutes simply run on past 59, and fractions are cut off, so 59999 ms stays "0:59". For negative
// values the minutes are truncated towards zero while the seconds wrap upwards: -65 s gives minute
// -1 and second 55.
TEST(TimeFormatters, FormatTimeHasNoHourField) {
    const std::vector<std::pair<Duration, const char*>> table{
        {Duration(0), "0:00"},
        {Duration(seconds(5)), "0:05"},
        {Duration(seconds(754)), "12:34"},
        {Duration(seconds(3725)), "62:05"},
        {Duration(milliseconds(59999)), "0:59"},
        // Seconds modulo 60 stay non-negative.
        {Duration(seconds(-5)), "0:55"},
        {Duration(seconds(-65)), "-1:55"},
    };
    for (const auto& [duration, text] : table) {
        EXPECT_EQ(_formatTime(duration), QString::fromLatin1(text)) << duration.count();
    }
}

// Rounding happens in milliseconds before the seconds are cut: 59.9996 becomes 60000 ms and shows
// "1:00", while 59.9994 becomes 59999 ms and shows "0:59". Missing, non-finite and far too large
// values give the placeholder.
TEST(TimeFormatters, FormatSecondsRoundsToWholeMilliseconds) {
    const std::vector<std::pair<std::optional<double>, const char*>> table{
        {std::nullopt, "--:--"},
        {0.0, "0:00"},
        {59.9996, "1:00"},
        {59.9994, "0:59"},
        {754.2, "12:34"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {1e300, "--:--"},
    };
    for (const auto& [value, text] : table) {
        EXPECT_EQ(_formatSeconds(value), QString::fromLatin1(text));
    }
}

// Seconds are dropped, not rounded, so 7:05:59 stays "07:05". Both a plain time and a date with
// time are accepted.
TEST(TimeFormatters, FormatClockPadsHourAndMinute) {
    EXPECT_EQ(_formatClock(QTime(7, 5, 59)), QStringLiteral("07:05"));
    EXPECT_EQ(_formatClock(QTime(23, 59)), QStringLiteral("23:59"));
    EXPECT_EQ(_formatClock(QDateTime(QDate(2025, 1, 2), QTime(0, 0))), QStringLiteral("00:00"));
}

// The expected values are the limit in seconds, the highest minute, then start and end as minute
// and second. 150 s gives 150 / 60 = 2 as the highest minute. An end that cannot be read takes
// over the start, and clamping 120 minutes to 2 leaves the 7 seconds untouched.
TEST(TimeRangePicker, SetupTakesTheCardsTimesAndTheTrackLimit) {
    // 150 s: minutes reach 2.
    EXPECT_EQ(
        kvoTimeRangePickerSetup(QStringLiteral("2:05"), QStringLiteral("--:--"), Duration(seconds(150))),
        (KvoTimeRangePickerSetup{150, 2, 2, 5, 2, 5}));
    // No length, or one below 1 µs: 3599 s, minutes to 59.
    EXPECT_EQ(kvoTimeRangePickerSetup(QStringLiteral("0:10"), QStringLiteral("1:00"), std::nullopt),
              (KvoTimeRangePickerSetup{3599, 59, 0, 10, 1, 0}));
    EXPECT_EQ(kvoTimeRangePickerSetup(QStringLiteral("0:10"), QStringLiteral("1:00"), Duration(0)).maxSeconds,
              3599);
    // A start beyond the wheels is clamped to the highest minute; hours are unbounded in the text.
    EXPECT_EQ(kvoTimeRangePickerSetup(QStringLiteral("2:00:07"), QStringLiteral("x"), Duration(seconds(150))),
              (KvoTimeRangePickerSetup{150, 2, 2, 7, 2, 7}));
}

// The start is limited to one second before the maximum, then the end to at least one second after
// the start. With 150 s, 2:59 is 179 s and becomes 149, or "2:29", and the end of 0:10 is raised
// to 150, or "2:30". A maximum of 0 leaves no room for that gap, so both become "0:00".
TEST(TimeRangePicker, ApplyKeepsTheStartBelowTheTrackEndAndTheEndAfterIt) {
    struct Case {
        int max, sm, ss, em, es;
        const char* start;
        const char* end;
    };
    const Case table[] = {
        {150, 2, 59, 0, 10, "2:29", "2:30"}, {3599, 59, 59, 59, 59, "59:58", "59:59"},
        {3599, 1, 5, 2, 10, "1:05", "2:10"}, {3599, 2, 0, 1, 0, "2:00", "2:01"},
        {0, 0, 30, 0, 10, "0:00", "0:00"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(kvoTimeRangePickerApply(c.max, c.sm, c.ss, c.em, c.es),
                  (KvoTimeRangeResult{QString::fromLatin1(c.start), QString::fromLatin1(c.end)}))
            << c.max << " " << c.sm << ":" << c.ss;
    }
}

// Size alone does not decide: 800 by 400 and 400 by 800 share the shortest side, but only the wide
// one uses the dialog. For the height, 800 loses 48, whereas 280 gives 260 and not 232.
TEST(TimeRangePicker, PresentationFollowsTheScreen) {
    EXPECT_TRUE(kvoTimeRangePickerUsesDialog(800, 400));
    EXPECT_FALSE(kvoTimeRangePickerUsesDialog(1280, 720)); // shortest side 720
    EXPECT_FALSE(kvoTimeRangePickerUsesDialog(400, 800));
    EXPECT_EQ(kvoTimeRangePickerMaxHeight(800), 752);
    EXPECT_EQ(kvoTimeRangePickerMaxHeight(280), 260);
}

} // namespace
