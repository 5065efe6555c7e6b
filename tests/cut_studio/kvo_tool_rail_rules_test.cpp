/*
 * Checks the rules behind the tool rail: when its body turns compact, which texts it shows for a
 * capture and for the eight-count anchors, when a press or tap sets a mark, and whether the
 * eight-count control shows its expanded form or its summary. The layout and text rules are plain
 * functions, tested with tables of inputs and results. The tap and the expansion are objects that
 * remember earlier calls, so the order of calls in their tests matters.
 */
#include "cut_studio/kvo_eight_count_expansion.h"
#include "cut_studio/kvo_eight_count_mark_tap.h"
#include "cut_studio/kvo_tool_rail_rules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;

// Keeps the values in the order given, without sorting them or dropping duplicates.
KvoAnchorList anchorsMs(std::initializer_list<int> values) {
    KvoAnchorList anchors;
    for (const int value : values) {
        anchors.append(milliseconds(value));
    }
    return anchors;
}

// The usable width is the width less the left margin and 12 on the right. An inset of 20 gives a
// left margin of 22, so 184 leaves exactly 150 and stays full, while 183 leaves 149 and turns
// compact. Either limit alone is enough: 299 high is compact however wide the rail is.
TEST(ToolRailLayout, BodyTurnsCompactBelow150UsableWidthOr300Height) {
    const struct {
        double width, height;
        std::optional<double> inset;
        bool compact;
    } rows[] = {
        {174, 600, std::nullopt, false}, // 174 - 12 - 12 = 150
        {173, 600, std::nullopt, true},  {400, 299, std::nullopt, true},
        {400, 300, std::nullopt, false}, {176, 600, 0.0, false}, // left margin 14 with an inset of 0
        {175, 600, 0.0, true},           {183, 600, 20.0, true}, // left margin 22
        {184, 600, 20.0, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoToolRailBodyCompact(row.width, row.height, row.inset), row.compact)
            << row.width << " x " << row.height;
    }
    // No inset is a case of its own, with a margin of 12; an inset of 0 gives 14.
    EXPECT_EQ(kvoToolRailBodyLeftMargin(std::nullopt), 12.0);
    EXPECT_EQ(kvoToolRailHeaderLeadingInset(std::nullopt), std::nullopt);
    // The three results fit half the inset held between 16 and 28: 10 would give 5 and is raised
    // to 16, 44 gives 22, and 80 would give 40 and is lowered to 28.
    EXPECT_EQ(kvoToolRailHeaderLeadingInset(10.0), 16.0);
    EXPECT_EQ(kvoToolRailHeaderLeadingInset(44.0), 22.0);
    EXPECT_EQ(kvoToolRailHeaderLeadingInset(80.0), 28.0);
}

// The arguments are whether a capture is running, its start in microseconds and whether the texts
// are English; 65'000'000 is 65 s, shown as 1:05.
TEST(ToolRailTexts, CaptureAt65SecondsInBothLanguages) {
    const KvoCaptureTexts german = kvoCaptureTexts(true, 65'000'000, false);
    EXPECT_EQ(german.sideStatus, QStringLiteral("Start 1:05 gesetzt"));
    EXPECT_EQ(german.barSubtitle, QStringLiteral("Startpunkt 1:05"));
    EXPECT_EQ(german.sideButton, QStringLiteral("ENDPUNKT"));
    EXPECT_EQ(german.barButton, QStringLiteral("Endpunkt setzen"));
    EXPECT_EQ(german.compactTitle, QStringLiteral("CUT ENDE"));
    const KvoCaptureTexts english = kvoCaptureTexts(true, 65'000'000, true);
    EXPECT_EQ(english.sideStatus, QStringLiteral("Start 1:05 set"));
    EXPECT_EQ(english.barSubtitle, QStringLiteral("Start point 1:05"));
    EXPECT_EQ(english.sideButton, QStringLiteral("END POINT"));
    // The compact tile has German texts only.
    EXPECT_EQ(english.compactAccessibleName, QStringLiteral("Cut-Endpunkt setzen"));

    // Without a running capture the start passed in is ignored.
    const KvoCaptureTexts idle = kvoCaptureTexts(false, 65'000'000, false);
    EXPECT_EQ(idle.sideStatus, QStringLiteral("Bereit zum Markieren"));
    EXPECT_EQ(idle.barSubtitle, QStringLiteral("Position im Hauptlied wählen oder Wiedergabe starten"));
    EXPECT_EQ(idle.sideButton, QStringLiteral("STARTPUNKT"));
    // A running capture with no start still reads as ready, since there is no time to show.
    EXPECT_EQ(kvoCaptureTexts(true, std::nullopt, true).sideStatus, QStringLiteral("Ready to mark"));
}

// Rounding comes before the split into minutes and seconds, so 3'599.6 s becomes 3'600 s and reads
// 60:00, not 59:60. Minutes run on past 59 with no hours field.
TEST(ToolRailTexts, CaptureTimeRoundsHalvesAwayFromZero) {
    const struct {
        std::int64_t micros;
        const char* text;
    } rows[] = {{65'000'000, "1:05"},
                {64'500'000, "1:05"},
                {64'499'999, "1:04"},
                {0, "0:00"},
                {3'599'600'000, "60:00"}};
    for (const auto& row : rows) {
        EXPECT_EQ(kvoFormatCaptureTime(row.micros), QString::fromUtf8(row.text)) << row.micros;
    }
}

// The interval needs two anchors, so it first appears in the last row: 7520 - 4000 = 3520 ms,
// written with a decimal comma as 3,52 s. The compact status leaves it out because the compact
// summary already has it.
TEST(ToolRailTexts, EightCountLinesByAnchorCount) {
    const struct {
        KvoAnchorList anchors;
        const char *sideSummary, *sideMark, *sideStatus, *compactSummary, *compactMark, *compactStatus;
    } rows[] = {
        {{}, "0 Einsen gespeichert", "SETZEN", "Noch kein Raster", "0 Einsen · ÄNDERN", "8ER SETZEN", ""},
        {anchorsMs({4000}), "1 Einsen gespeichert", "NÄCHSTE 1", "1 gespeichert", "1 Einsen · ÄNDERN",
         "NÄCHSTE 1", "1 gespeichert"},
        {anchorsMs({4000, 7520, 11040}), "3 Einsen · 3,52 s", "NÄCHSTE 1", "3 gespeichert · 3,52 s",
         "3× 1 · 3,52 s", "NÄCHSTE 1", "3 gespeichert"},
    };
    for (const auto& row : rows) {
        const KvoEightCountTexts texts = kvoEightCountTexts(row.anchors);
        EXPECT_EQ(texts.sideSummary, QString::fromUtf8(row.sideSummary));
        EXPECT_EQ(texts.sideMarkLabel, QString::fromUtf8(row.sideMark));
        EXPECT_EQ(texts.sideStatus, QString::fromUtf8(row.sideStatus));
        EXPECT_EQ(texts.compactSummary, QString::fromUtf8(row.compactSummary));
        EXPECT_EQ(texts.compactMarkLabel, QString::fromUtf8(row.compactMark));
        EXPECT_EQ(texts.compactStatus, QString::fromUtf8(row.compactStatus));
    }
    EXPECT_EQ(kvoEightCountTexts({}).markAccessible, QStringLiteral("Erste 1 des 8ers setzen"));
    EXPECT_EQ(kvoEightCountTexts(anchorsMs({1})).markAccessible, QStringLiteral("Nächste 1 des 8ers setzen"));
    EXPECT_EQ(kvoAudioSyncTooltip(0), QStringLiteral("Audio-Synchronisierung · 0 ms"));
    EXPECT_EQ(kvoAudioSyncTooltip(150), QStringLiteral("Audio-Synchronisierung · 150 ms"));
}

// A press marks at once and is remembered, so the tap that completes it only clears that memory. A
// tap that finds no remembered press marks by itself.
TEST(EightCountMarkTap, MarksOnceAtThePressAndOnceForATapWithoutPress) {
    KvoEightCountMarkTap tap;
    tap.setEnabled(true);
    QSignalSpy marks(&tap, &KvoEightCountMarkTap::markRequested);

    // Press and release: the mark comes with the press.
    tap.pointerDown();
    EXPECT_EQ(marks.count(), 1);
    EXPECT_TRUE(tap.pointerMarked());
    tap.tapCompleted();
    EXPECT_EQ(marks.count(), 1);
    EXPECT_FALSE(tap.pointerMarked());

    // A press that slides off: marked at the press, the cancel only forgets it.
    tap.pointerDown();
    tap.tapCancelled();
    EXPECT_EQ(marks.count(), 2);
    EXPECT_FALSE(tap.pointerMarked());

    // A second pointer down during the same press does not mark again.
    tap.pointerDown();
    tap.pointerDown();
    EXPECT_EQ(marks.count(), 3);
    // Ends the press; were it still remembered, the tap below would be taken as its end and would
    // not mark.
    tap.tapCompleted();

    // Keyboard or accessibility activation: a tap without a press marks.
    tap.tapCompleted();
    EXPECT_EQ(marks.count(), 4);
}

// The tap object starts disabled, so leaving out setEnabled is the whole setup here.
TEST(EightCountMarkTap, DisabledIgnoresPressesAndTaps) {
    KvoEightCountMarkTap tap;
    QSignalSpy marks(&tap, &KvoEightCountMarkTap::markRequested);
    tap.pointerDown();
    tap.tapCompleted();
    EXPECT_EQ(marks.count(), 0);
    EXPECT_FALSE(tap.pointerMarked());
}

TEST(EightCountExpansion, StartsCollapsesAndReopensByTheAnchors) {
    // Created with fewer than two anchors: expanded; with two or more: the summary.
    const struct {
        int anchors;
        bool expanded;
    } starts[] = {{0, true}, {1, true}, {2, false}, {5, false}};
    for (const auto& row : starts) {
        KvoEightCountExpansion expansion;
        // start() picks the form from the anchor count once; later counts go through
        // setAnchorCount(), which follows other rules.
        expansion.start(row.anchors);
        EXPECT_EQ(expansion.expanded(), row.expanded) << row.anchors;
        EXPECT_EQ(expansion.summaryShown(), !row.expanded) << row.anchors;
    }

    KvoEightCountExpansion expansion;
    expansion.start(0);
    expansion.setAnchorCount(1);
    expansion.setAnchorCount(2);
    EXPECT_TRUE(expansion.expanded()) << "a second anchor does not collapse";
    // With two anchors collapsing is allowed, and a third one leaves the summary in place.
    expansion.collapse();
    EXPECT_TRUE(expansion.summaryShown());
    expansion.setAnchorCount(3);
    EXPECT_TRUE(expansion.summaryShown());
    // Clearing all anchors while the summary shows opens the expanded form again.
    expansion.setAnchorCount(0);
    EXPECT_TRUE(expansion.expanded());
    EXPECT_FALSE(expansion.summaryShown());
    // "Fertig" needs two anchors.
    expansion.setAnchorCount(1);
    // Refused with a single anchor, so the control is still expanded when the second one arrives
    // and has to be collapsed again.
    expansion.collapse();
    EXPECT_TRUE(expansion.expanded());
    expansion.setAnchorCount(2);
    expansion.collapse();
    expansion.expand();
    EXPECT_TRUE(expansion.expanded());
}

// The summary shows only while the control is collapsed and has at least two anchors. Going from 3
// to 1 hides it but keeps the collapsed state, so the return to 2 brings it back without another
// collapse(); dropping to 0 would have ended that state.
TEST(EightCountExpansion, CollapsedWithUndoneAnchorsShowsTheExpandedForm) {
    KvoEightCountExpansion expansion;
    expansion.start(3);
    EXPECT_TRUE(expansion.summaryShown());
    // Down to one anchor the summary cannot show, but the control stays collapsed until reopened.
    expansion.setAnchorCount(1);
    EXPECT_FALSE(expansion.summaryShown());
    expansion.setAnchorCount(2);
    EXPECT_TRUE(expansion.summaryShown());
}

} // namespace
