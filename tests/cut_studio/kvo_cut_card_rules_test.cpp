// The cut cards' decisions: number colours, the share filled, and the two forms of a time field.
#include "cut_studio/kvo_cut_card_rules.h"

#include <gtest/gtest.h>

#include <limits>

TEST(KvoCutCardRules, NumbersAlternateBlueAndGreenFromBlue) {
    const QColor blue(0xFF2196D3u);
    const QColor green(0xFF2DBF6Cu);
    // Odd numbers are blue and even ones green; 10 and 11 show that the parity rule holds past one
    // digit. The first pair fixes the element type, and the later braces convert to it.
    for (const auto& [number, colour] :
         {std::pair{1, blue}, {2, green}, {3, blue}, {10, green}, {11, blue}}) {
        EXPECT_EQ(kvoCutNumberColor(number), colour) << number;
    }
}

TEST(KvoCutCardRules, ProgressIsClampedToTheCard) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values outside 0 to 1 go to the nearer end, infinities included. NaN has no nearer end and
    // fails every ordered comparison, so a clamp built on comparisons alone could pass it through;
    // it must give 0.
    const struct {
        double value;
        double shown;
    } rows[] = {{-0.2, 0.0}, {0.0, 0.0}, {0.5, 0.5},
                {1.0, 1.0},  {1.7, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0},
                {inf, 1.0},  {-inf, 0.0}};
    for (const auto& row : rows) {
        EXPECT_EQ(kvoCutCardProgress(row.value), row.shown) << row.value;
    }
}

// Typed in place needs a shortest side of at least 700 and a handler for the typed text.
TEST(KvoCutCardRules, TimeFieldForms) {
    // 699 stands once as the width and once as the height, so a check of one side alone would fail
    // a row. 700 itself is enough, and the last row shows that size does not make up for a missing
    // handler.
    const struct {
        double width;
        double height;
        bool handler;
        bool inPlace;
    } rows[] = {{699, 1200, true, false},
                {1200, 699, true, false},
                {700, 700, true, true},
                {1920, 1080, true, true},
                {1920, 1080, false, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(kvoTimeFieldTypedInPlace(row.width, row.height, row.handler), row.inPlace)
            << row.width << "x" << row.height;
    }
    EXPECT_EQ(kvoTimeFieldInlineValue(QStringLiteral("--:--")), QString());
    EXPECT_EQ(kvoTimeFieldInlineValue(QStringLiteral("1:30")), QStringLiteral("1:30"));
    // The hint depends on the field's label, matched without regard to case: the end field reads
    // "Ohne Ende", the start field keeps the dashes.
    EXPECT_EQ(kvoTimeFieldHint(QStringLiteral("Ende")), QStringLiteral("Ohne Ende"));
    EXPECT_EQ(kvoTimeFieldHint(QStringLiteral("ENDE")), QStringLiteral("Ohne Ende"));
    EXPECT_EQ(kvoTimeFieldHint(QStringLiteral("Start")), QStringLiteral("--:--"));
    // The box text gets no label, so unset dashes turn into "Ohne Ende" here and a set time passes
    // through unchanged.
    EXPECT_EQ(kvoTimeFieldBoxText(QStringLiteral("--:--")), QStringLiteral("Ohne Ende"));
    EXPECT_EQ(kvoTimeFieldBoxText(QStringLiteral("0:05")), QStringLiteral("0:05"));
}

TEST(KvoCutCardRules, Tooltips) {
    EXPECT_EQ(kvoCutDeleteTooltip(true), QStringLiteral("Cut löschen"));
    EXPECT_EQ(kvoCutDeleteTooltip(false), QStringLiteral("Während der Wiedergabe nicht verfügbar"));
    // The first flag picks between closing and starting the marking, the second picks English.
    EXPECT_EQ(kvoCutMarkModeTooltip(true, false), QStringLiteral("Cut-Markierung schließen"));
    EXPECT_EQ(kvoCutMarkModeTooltip(false, false), QStringLiteral("Cut markieren"));
    EXPECT_EQ(kvoCutMarkModeTooltip(true, true), QStringLiteral("Close cut marking"));
    EXPECT_EQ(kvoCutMarkModeTooltip(false, true), QStringLiteral("Mark cut"));
}
