/*
 * Checks the arithmetic and the yes/no rules behind the tiles: how many fit in a row and how wide
 * they get, how much progress shows, which title appears and which drops count. Each test hands
 * literal values to plain functions, so the tests share no state and need no order. The longer
 * tables run through one loop that prints the input or a row name on failure.
 */
#include "cut_studio/kvo_cut_studio_tile_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtraTrackTiles, TilesPerRowAndWidthFromTheSectionWidth) {
    // The rows fit a 12 px gap and a 260 px minimum: 532 gives (532 - 12) / 2 = 260, while 531
    // falls back to one full-width tile. Four is the ceiling, so 1600 stretches them to (1600 -
    // 36) / 4 = 391. Width 0 still yields one tile.
    const struct {
        double width;
        KvoExtraTrackTileRow row;
    } rows[] = {
        {544, {2, 266}}, {1100, {4, 266}}, {260, {1, 260}}, {531, {1, 531}},
        {532, {2, 260}}, {1600, {4, 391}}, {0, {1, 0}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kvoExtraTrackTileRow(row.width), row.row) << row.width;
    }
}

TEST(ExtraTrackTiles, ProgressOnlyForTheActiveTrackOutsideReorderMode) {
    // A duration of 0 must give 0, not a division by zero, and a position past the end stays at 1.
    const struct {
        const char* name;
        bool reorderMode, active;
        std::int64_t positionMs, durationMs;
        double progress;
    } rows[] = {
        {"active", false, true, 30'000, 120'000, 0.25},       {"inactive", false, false, 30'000, 120'000, 0},
        {"reorder mode", true, true, 30'000, 120'000, 0},     {"unknown duration", false, true, 30'000, 0, 0},
        {"beyond the end", false, true, 130'000, 120'000, 1}, {"one millisecond", false, true, 1, 1, 1},
    };
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(
            kvoExtraTrackTileProgress(row.reorderMode, row.active, row.positionMs, row.durationMs),
            row.progress)
            << row.name;
    }
}

TEST(ExtraTrackTiles, DragOnlyInReorderModeWithTwoTracksAndBlankNamesGetTheDefault) {
    EXPECT_FALSE(kvoExtraTrackTileDraggable(true, 1));
    EXPECT_TRUE(kvoExtraTrackTileDraggable(true, 2));
    EXPECT_FALSE(kvoExtraTrackTileDraggable(false, 4));
    EXPECT_EQ(kvoExtraTrackCardTitle(QStringLiteral("  Intro  "), false), QStringLiteral("Intro"));
    EXPECT_EQ(kvoExtraTrackCardTitle(QStringLiteral("   "), false), QStringLiteral("Einspieler"));
    EXPECT_EQ(kvoExtraTrackCardTitle(QString(), true), QStringLiteral("Extra track"));
}

TEST(ReorderTiles, DropsAcceptedOnlyFromTheSameListWithAnotherIndex) {
    const QString cuts = QStringLiteral("cut");
    const QString extras = QStringLiteral("extra-track");
    EXPECT_TRUE(kvoReorderDropAccepted(cuts, 0, cuts, 2));
    EXPECT_FALSE(kvoReorderDropAccepted(cuts, 2, cuts, 2));
    EXPECT_FALSE(kvoReorderDropAccepted(extras, 0, cuts, 1));
    EXPECT_FALSE(kvoReorderDropAccepted(cuts, 0, extras, 1));
    // Equal list names are not enough: two null names are refused even though the indices differ.
    EXPECT_FALSE(kvoReorderDropAccepted(QString(), 0, QString(), 1));
}

} // namespace
