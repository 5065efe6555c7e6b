/*
 * Pins the value rules behind the competition menu and the team sheet: how steppers and switches
 * hold a value, and how the sheet and its cards get their sizes. A stepper puts its starting value
 * onto the grid of its range; after that a step or a request answers with the new value or with
 * nothing, and an input that is merely sent again is told apart from a new one. The layout tests
 * go from a viewport or an available width to plain numbers, with table rows on both sides of each
 * limit they pin.
 */
#include "stage/kvo_competition_menu_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Steps are counted from the minimum of the range, not from zero. With {2, 50, 10} the grid is 2,
// 12, 22 and so on: 17 lies (17 - 2) / 10 = 1.5 steps up, which becomes 2 steps and gives 22, not
// 20.
TEST(CompetitionMenuRules, NormalizesOntoTheGridOfTheRange) {
    struct Case {
        int value;
        KvoCompetitionStepperRange range;
        int result;
    };
    const auto percent = kvoCompetitionPlayedPercentRange;
    const Case table[] = {
        {47, percent, 45},
        {48, percent, 50},
        {0, percent, 5},
        {60, percent, 50},
        {7, percent, 5},       // 0.4 steps rounds down
        {8, percent, 10},      // 0.6 steps rounds up
        {12, {0, 10, 5}, 10},  // 2.4 steps rounds down
        {13, {1, 10, 4}, 9},   // clamped to 10, then onto the grid 1, 5, 9
        {17, {2, 50, 10}, 22}, // 1.5 steps: halves go up
        {0, kvoCompetitionFadeOutRange, 1},
        {11, kvoCompetitionFadeOutRange, 10},
        {3, {1, 10, 0}, 3}, // a step below 1 counts as 1
    };
    for (const Case& c : table) {
        EXPECT_EQ(kvoCompetitionStepperNormalize(c.value, c.range), c.result) << c.value;
    }
}

// The constructor normalizes as well, so 47 starts at 45 and one step of 5 reaches the maximum of
// 50. An empty optional means that the value did not move, so a caller can pass on each filled
// result as a real change.
TEST(CompetitionMenuRules, StepsWithinTheRangeAndReportsOnlyChanges) {
    KvoCompetitionStepperValue percent(kvoCompetitionPlayedPercentRange, 47);
    EXPECT_EQ(percent.value(), 45);
    EXPECT_EQ(percent.increase(), std::optional<int>(50));
    EXPECT_FALSE(percent.canIncrease());
    EXPECT_TRUE(percent.canDecrease());
    // A request beyond the maximum is clamped to the value it has: nothing to report.
    EXPECT_EQ(percent.increase(), std::nullopt);
    EXPECT_EQ(percent.request(80), std::nullopt);
    EXPECT_EQ(percent.value(), 50);

    KvoCompetitionStepperValue fade(kvoCompetitionFadeOutRange, 1);
    EXPECT_FALSE(fade.canDecrease());
    EXPECT_EQ(fade.decrease(), std::nullopt);
    // Clamped to the minimum of 1, the value it already has, so nothing is reported at this end
    // either.
    EXPECT_EQ(fade.request(-4), std::nullopt);
    EXPECT_EQ(fade.request(10), std::optional<int>(10));
    EXPECT_FALSE(fade.canIncrease());

    KvoCompetitionStepperValue minutes(kvoCompetitionPlayedMinutesRange, 0);
    EXPECT_EQ(minutes.value(), 1);
    EXPECT_FALSE(minutes.canDecrease());
}

// The open menu keeps the values of its opening: when it is built again with them, the stepper
// must keep the value the user stepped to, and the next step must go on from there.
TEST(CompetitionMenuRules, ARebuildWithTheOpeningValueKeepsTheSteppedValue) {
    // The input is compared with the last input, not with the current value. After two steps the
    // value is 5 while the last input is still 3, so another 3 changes nothing; comparing it with
    // the value would throw the user's steps away.
    KvoCompetitionStepperValue fade(kvoCompetitionFadeOutRange, 3);
    EXPECT_EQ(fade.increase(), std::optional<int>(4));
    EXPECT_EQ(fade.increase(), std::optional<int>(5));
    EXPECT_FALSE(fade.syncInput(3)); // the rebuild
    EXPECT_EQ(fade.value(), 5);
    EXPECT_EQ(fade.increase(), std::optional<int>(6));

    // A new input is taken.
    EXPECT_TRUE(fade.syncInput(9));
    EXPECT_EQ(fade.value(), 9);
    // An accepted input becomes the one to compare with: after 9, a 6 is new again.
    EXPECT_TRUE(fade.syncInput(6));
    EXPECT_EQ(fade.value(), 6);
}

// Follows the same rule as the stepper: set() changes the value but not the remembered input, so
// the opening value may arrive again without undoing the user's choice.
TEST(CompetitionMenuRules, ASwitchTakesOnlyANewInput) {
    KvoCompetitionSwitchValue startup(false);
    startup.set(true);
    EXPECT_FALSE(startup.syncInput(false)); // the rebuild with the opening value
    EXPECT_TRUE(startup.value());

    KvoCompetitionSwitchValue volume(true);
    EXPECT_TRUE(volume.syncInput(false)); // a new input
    EXPECT_FALSE(volume.value());
}

TEST(CompetitionMenuRules, UsesTheCompactLandscapeMenuBelow900High) {
    struct Case {
        double width, height;
        bool compact;
        double factor;
    };
    // Two limits meet here. From a height of 900 the menu is no longer compact, and a compact menu
    // takes 0.68 of the height from 600 upwards but 0.94 below that, where 0.68 of 599 would leave
    // only about 407.
    const Case table[] = {
        {1000, 599, true, 0.94},  {1000, 600, true, 0.68}, {1600, 899, true, 0.68},
        {1600, 900, false, 0.94}, {600, 900, false, 0.94}, {400, 300, true, 0.94},
    };
    for (const Case& c : table) {
        const KvoCompetitionMenuLayout layout =
            kvoCompetitionMenuLayout(KvoViewport::fromSize(c.width, c.height));
        EXPECT_EQ(layout.compact, c.compact) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.heightFactor, c.factor) << c.width << "x" << c.height;
    }
}

// The width is the viewport's less 12 on each side, at most 1000: 600 gives 576, and 1920 gives
// 1000 with (1920 - 1000) / 2 = 460 to the left. The height is the factor times the full viewport
// height. Without a factor the landscape rows use 0.92 (720 gives 662.4) and the 600 x 900 row
// 0.78 (702).
TEST(CompetitionMenuRules, PlacesTheSheetFrameAtTheBottomInsideTheMargins) {
    KvoInsets safe;
    safe.bottom = 20;
    // Safe area and keyboard do not add up below the sheet. The larger one counts: 12 + 300 = 312,
    // not 332, which leaves 900 - 12 - 312 = 576 although 0.94 asks for 846.
    KvoInsets keyboard;
    keyboard.bottom = 300;
    struct Case {
        KvoViewport viewport;
        std::optional<double> factor;
        double x, y, width, height;
    };
    const Case table[] = {
        // A wide screen: the sheet stops at its maximum width, centred.
        {KvoViewport::fromSize(1920, 1080), 0.94, 460, 1080 - 12 - 1015.2, 1000, 1015.2},
        {KvoViewport::fromSize(1280, 720), std::nullopt, 140, 720 - 12 - 662.4, 1000, 662.4},
        {KvoViewport::fromSize(1024, 600), std::nullopt, 12, 600 - 12 - 552, 1000, 552},
        {KvoViewport::fromSize(600, 900), std::nullopt, 12, 900 - 12 - 702, 576, 702},
        {KvoViewport::fromSize(600, 900, safe), 0.5, 12, 900 - 32 - 450, 576, 450},
        // Never beyond the top margin: the keyboard inset pushes the bottom up.
        {KvoViewport::fromSize(600, 900, safe, keyboard), 0.94, 12, 12, 576, 900 - 12 - 312},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.viewport.width());
        const KvoCompetitionSheetFrame frame = kvoCompetitionSheetFrame(c.viewport, c.factor);
        EXPECT_DOUBLE_EQ(frame.x, c.x);
        EXPECT_NEAR(frame.y, c.y, 1e-9);
        EXPECT_DOUBLE_EQ(frame.width, c.width);
        EXPECT_NEAR(frame.height, c.height, 1e-9);
    }
    EXPECT_EQ(kvoCompetitionSheetHeaderSize(false), 32);
    EXPECT_EQ(kvoCompetitionSheetHeaderSize(true), 24);
}

TEST(CompetitionTeamSheetRules, LaysOutTheCardsByTheAvailableWidth) {
    struct Case {
        double width;
        bool landscape;
        int columns;
        double cardWidth;
    };
    // Landscape changes to two columns at 560 and to three at 900; portrait stays at one even at
    // 1400. The gaps come off before the division: (560 - 10) / 2 = 275 and (900 - 2 * 10) / 3 =
    // 293.33.
    const Case table[] = {
        {559, true, 1, 559},    {560, true, 2, 275}, {899, true, 2, 444.5}, {900, true, 3, 293.3333333333333},
        {1400, false, 1, 1400},
    };
    for (const Case& c : table) {
        const int columns = kvoCompetitionTeamSheetColumns(c.width, c.landscape);
        EXPECT_EQ(columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(
            kvoCompetitionTeamCardWidth(c.width, columns, kvoCompetitionTeamSheetGap(c.landscape)),
            c.cardWidth)
            << c.width;
    }
    EXPECT_EQ(kvoCompetitionTeamSheetGap(true), 10);
    EXPECT_EQ(kvoCompetitionTeamSheetGap(false), 9);
}

TEST(CompetitionTeamSheetRules, NamesAndSizesTheCards) {
    // Two code units that the reader sees as one character; a count by size() would push the 24
    // character name into the next smaller font.
    const QString e = QStringLiteral("e\u0301");
    struct Case {
        QString name;
        double size, gridSize;
    };
    const Case table[] = {
        {QString(24, QLatin1Char('a')), 23, 19},
        {QString(25, QLatin1Char('a')), 20, 17},
        {QString(34, QLatin1Char('a')), 20, 17},
        {QString(35, QLatin1Char('a')), 18, 15},
        {QString(23, QLatin1Char('a')) + e, 23, 19}, // 25 code units, 24 characters
        {QStringLiteral("  ") + QString(24, QLatin1Char('a')) + QStringLiteral("  "), 23, 19},
    };
    for (const Case& c : table) {
        // The size is taken from the shown name, so blanks at its ends must be gone by then: 24
        // letters with four blanks around them would otherwise count as 28 and get 20 instead of
        // 23.
        const QString shown = kvoCompetitionTeamCardName(c.name, false);
        EXPECT_EQ(kvoCompetitionTeamCardFontSize(shown, false), c.size) << c.name.toStdString();
        EXPECT_EQ(kvoCompetitionTeamCardFontSize(shown, true), c.gridSize) << c.name.toStdString();
    }
    EXPECT_EQ(kvoCompetitionTeamCardName(QStringLiteral("  \t "), false), QStringLiteral("Unbenannt"));
    EXPECT_EQ(kvoCompetitionTeamCardName(QString(), true), QStringLiteral("Unnamed"));
    EXPECT_EQ(kvoCompetitionTeamCardName(QStringLiteral(" Sparkles "), true), QStringLiteral("Sparkles"));
    EXPECT_EQ(kvoCompetitionTeamCardMinHeight(false), 82);
    EXPECT_EQ(kvoCompetitionTeamCardMinHeight(true), 72);
}

} // namespace
