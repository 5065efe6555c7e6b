/*
 * Pins the rules behind the team library's list: short category codes and pill colours, where a
 * dragged row lands, how far the list scrolls, and how wide pills and chip rows become. The
 * functions are called with plain numbers and strings, so no QML scene is needed. Most cases sit
 * on a boundary, such as an exact fit, an empty text or a value beyond the end.
 */
#include "main/kvo_library_rules.h"

#include <gtest/gtest.h>

namespace {

// A non-blank parenthesised part wins and is upper-cased whole. Next comes a code-like word such
// as u12, and otherwise the first characters of at most four words: "Senior Coed Level 5" gives
// SCL5, while "junior all girl level 3" gives JAGL and loses the 3. In these rows the group
// follows the first letter of the code, which is why "Senior (Coed Elite 7)" is "other".
TEST(LibraryRules, CategoryCodeAndGroup) {
    struct Row {
        const char* category;
        const char* code;
        const char* group;
    };
    const Row rows[] = {
        {"Junior Level 2 (J2)", "J2", "junior"},
        {"u12", "U12", "other"},
        {"Senior Coed Level 5", "SCL5", "senior"},
        {"Mini", "M", "mini"},
        {"junior all girl level 3", "JAGL", "junior"},
        {"   ", "-", "other"},
        {"", "-", "other"},
        {"Senior (Coed Elite 7)", "COED ELITE 7", "other"},
        {"Youth", "Y", "youth"},
        {"Peewee Level 1", "PL1", "primary"},
        {"Open ( ) Level", "O()L", "other"}, // an empty parenthesised part does not count
        {"ABCDE1 Team", "AT", "other"},      // five letters before the digit is not code-like
    };
    for (const Row& row : rows) {
        const QString category = QString::fromUtf8(row.category);
        EXPECT_EQ(kvoCategoryCode(category), QString::fromUtf8(row.code)) << row.category;
        EXPECT_EQ(kvoCategoryGroup(category), QString::fromUtf8(row.group)) << row.category;
    }
}

TEST(LibraryRules, PillColoursByGroup) {
    const KvoPillColors youth = kvoCategoryPillColors(QStringLiteral("Youth"));
    // The colours are written alpha first. Fill and border share the same RGB value here and
    // differ only in opacity, 0x33 against 0x73.
    EXPECT_EQ(youth.fill, QColor::fromRgba(0x330EA5E9));
    EXPECT_EQ(youth.border, QColor::fromRgba(0x730EA5E9));
    EXPECT_EQ(youth.textColor, QColor::fromRgba(0xF2BAE6FD));
    const KvoPillColors junior = kvoCategoryPillColors(QStringLiteral("Junior"));
    EXPECT_EQ(junior.border, QColor::fromRgba(0x8CF59E0B));
    const KvoPillColors senior = kvoCategoryPillColors(QStringLiteral("Senior"));
    EXPECT_EQ(senior.fill, QColor::fromRgba(0x3814B8A6));
    EXPECT_EQ(kvoCategoryPillColors(QStringLiteral("   ")).fill, QColor::fromRgba(0x3394A3B8));

    KvoLibraryRules rules;
    // Only a truly empty category gets a replacement text, chosen by the second argument. Blanks
    // come back unchanged, although the pill colour above does accept a blank category.
    EXPECT_EQ(rules.categoryTooltip(QStringLiteral("   "), true), QStringLiteral("   "));
    EXPECT_EQ(rules.categoryTooltip(QString(), true), QStringLiteral("Kategorie bearbeiten"));
    EXPECT_EQ(rules.categoryTooltip(QString(), false), QStringLiteral("Kategorie fehlt"));
}

TEST(LibraryRules, ReorderTargetIsTheIndexAfterTheMove) {
    // Four rows of 44 with 8 between them.
    const QList<double> tops{0, 52, 104, 156};
    // The row centres are 22, 74, 126 and 178. Each expected index is the number of other rows
    // whose centre lies strictly above the dragged one: row 3 at 100 has passed 22 and 74, so it
    // lands at 2. The dragged row's own centre is left out of the count.
    const QList<double> heights{44, 44, 44, 44};
    struct Row {
        int dragged;
        double centre;
        int target;
    };
    const Row rows[] = {
        {0, 22, 0},  // not moved
        {0, 80, 1},  // just past the second row's centre
        {0, 500, 3}, // below the end: last
        {3, -40, 0}, // above the top: first
        {3, 100, 2}, // between the second and third rows' centres
        {1, 22, 0},  // exactly on the first row's centre: it has not passed below it
    };
    for (const Row& row : rows) {
        EXPECT_EQ(kvoReorderTargetIndex(tops, heights, row.dragged, row.centre), row.target)
            << row.dragged << " at " << row.centre;
    }
}

// The new offset puts the row's bottom at the lower edge: 560 - 300 = 260. No value means the list
// stays where it is. The last case would need 950 - 300 = 650 and is held at the largest offset,
// 600.
TEST(LibraryRules, RevealScrollsOnlyForwardToTheRowsBottom) {
    // A list 300 high scrolled to 100, content up to 900.
    EXPECT_EQ(kvoRevealScrollTarget(500, 560, 100, 300, 600), std::optional<double>(260));
    EXPECT_EQ(kvoRevealScrollTarget(150, 200, 100, 300, 600), std::nullopt); // fully visible
    EXPECT_EQ(kvoRevealScrollTarget(20, 70, 100, 300, 600), std::nullopt);   // above the visible part
    EXPECT_EQ(kvoRevealScrollTarget(880, 950, 100, 300, 600), std::optional<double>(600)); // at most the end
}

TEST(LibraryRules, ProgramRowsOnlyForTheSelectedRowWithTwoOrMore) {
    const QVariantList one{QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}}};
    const QVariantList three{QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}},
                             QVariantMap{{QStringLiteral("id"), QStringLiteral("b")}},
                             QVariantMap{{QStringLiteral("id"), QStringLiteral("c")}}};
    EXPECT_TRUE(kvoTeamRowPrograms(true, false, one).isEmpty());
    // Three programs give two entries. Only the number is pinned here, not which programs they
    // are.
    EXPECT_EQ(kvoTeamRowPrograms(true, false, three).size(), 2);
    EXPECT_TRUE(kvoTeamRowPrograms(false, false, three).isEmpty());
    EXPECT_TRUE(kvoTeamRowPrograms(true, true, three).isEmpty());
}

// At 1280 x 720 the list is 208 wide: "Open Elite" (80) with the pill "COED ELITE 7" (101).
TEST(LibraryRules, TheTeamNameKeepsItsWidthAndThePillShrinksFirst) {
    struct Row {
        const char* what;
        double rowWidth, leadWidth, nameWidth, pillWidth, expected;
    };
    // The pill gets what is left after the lead, the name and a fixed 40: 208 - 36 - 80 - 40 = 52.
    // That is raised to the least width of 32 if needed, and then capped at the pill's own width,
    // so a pill of 20 stays at 20.
    const Row rows[] = {
        {"room for both", 300, 0, 80, 101, 101},
        {"the pill gives way to the name", 208, 0, 80, 101, 88},
        {"in the sort list the drag sign takes room too", 208, 36, 80, 101, 52},
        {"a very long name leaves the pill its least width", 208, 36, 400, 101, 32},
        {"a short pill never grows", 400, 0, 10, 24, 24},
        {"a pill under the least width keeps its own", 100, 0, 400, 20, 20},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(kvoTeamRowPillWidth(r.rowWidth, r.leadWidth, r.nameWidth, r.pillWidth, 32),
                         r.expected)
            << r.what;
    }
}

// A row of n chips needs n * 96 + (n - 1) * 8. Two need 200 and three need 304, so a width of 288
// holds two. The result is the width of the chips that fit, not the width on offer.
TEST(LibraryRules, ChipRowsTakeAsManyChipsAsFitPerRow) {
    EXPECT_DOUBLE_EQ(kvoChipRowsWidth(288, 96, 8, 4), 200) << "two 96-wide chips per row in the menu";
    EXPECT_DOUBLE_EQ(kvoChipRowsWidth(304, 96, 8, 4), 304) << "three fit exactly";
    EXPECT_DOUBLE_EQ(kvoChipRowsWidth(1000, 96, 8, 4), 408) << "never more than there are chips";
    EXPECT_DOUBLE_EQ(kvoChipRowsWidth(50, 96, 8, 4), 96) << "at least one per row";
    // With no chips the width is 0; the rule of at least one per row does not apply.
    EXPECT_DOUBLE_EQ(kvoChipRowsWidth(288, 96, 8, 0), 0);
}

} // namespace
