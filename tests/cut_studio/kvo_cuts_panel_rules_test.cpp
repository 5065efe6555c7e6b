// The cuts panel's decisions: grid, header switches, card inputs, the active cut's progress, the
// drag auto-scroll and where a cut dropped beside the cards lands.
#include "cut_studio/kvo_cuts_panel_rules.h"
#include "model/kvo_team.h"

#include <gtest/gtest.h>

namespace {

// Parses a team from JSON, so a test spells out just the fields its case depends on. Keep the
// result in a variable: the rules take the team by pointer.
KvoTeam teamFrom(const char* json) {
    return KvoTeam::fromJson(KvoJson::parse(json));
}

// Fields left out stay unset, which is how the cases below get a cut without a name, start or end.
KvoSegment cutFrom(const char* json) {
    return KvoSegment::fromJson(KvoJson::parse(json));
}

} // namespace

TEST(CutsPanelRules, GridColumnsAndCardWidth) {
    struct Row {
        double body;
        int columns;
        double cardWidth;
    };
    // The usable width W is the body less 40: 654 leaves 614, two cards of 300 and a gap of 14. At
    // 5000 more than six cards would fit, but the columns stop at six and the cards grow instead.
    // A body under 40 still gives one column, of width 0 and not negative.
    const Row rows[] = {
        {654, 2, 300}, // W = 614 holds exactly two cards and their gap
        {653, 1, 613}, {340, 1, 300}, {5000, 6, (4960.0 - 5 * 14) / 6}, {30, 1, 0}, {0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        const KvoCutsPanelGrid grid = kvoCutsPanelGrid(row.body);
        EXPECT_EQ(grid.columns, row.columns);
        EXPECT_DOUBLE_EQ(grid.cardWidth, row.cardWidth);
    }
}

TEST(CutsPanelRules, WhatTheTeamAllows) {
    // A track of blanks counts as no track, so this team cannot mark cuts.
    const KvoTeam bare = teamFrom(R"({"id":"a","name":"A","track":"  "})");
    const KvoTeam oneCutOneExtra = teamFrom(R"({"id":"b","name":"B","track":"b.wav","segments":[{"start":1}],
        "extraTracks":[{"id":"x","name":"X","track":"x.wav"}]})");
    const KvoTeam twoCuts =
        teamFrom(R"({"id":"c","name":"C","track":"c.wav","segments":[{"start":1},{"start":2}]})");
    // Has neither cuts nor a main track; two extra tracks alone are enough to reorder.
    const KvoTeam twoExtras = teamFrom(R"({"id":"d","name":"D","musicSetup":"extended",
        "extraTracks":[{"id":"x","track":"x.wav"},{"id":"y","track":"y.wav"}]})");
    // The extended setup shows the extra tracks section even while it is empty; without that setup
    // a single extra track is enough.
    const KvoTeam extendedEmpty = teamFrom(R"({"id":"e","name":"E","musicSetup":"extended"})");

    EXPECT_FALSE(kvoCutsPanelCanMarkCuts(nullptr));
    EXPECT_FALSE(kvoCutsPanelCanMarkCuts(&bare));
    EXPECT_TRUE(kvoCutsPanelCanMarkCuts(&oneCutOneExtra));

    EXPECT_FALSE(kvoCutsPanelCanToggleReorder(nullptr));
    // One cut and one extra track do not add up to two: reordering needs two of the same kind.
    EXPECT_FALSE(kvoCutsPanelCanToggleReorder(&oneCutOneExtra));
    EXPECT_TRUE(kvoCutsPanelCanToggleReorder(&twoCuts));
    EXPECT_TRUE(kvoCutsPanelCanToggleReorder(&twoExtras));

    EXPECT_FALSE(kvoCutsPanelShowsExtraTracks(nullptr));
    EXPECT_FALSE(kvoCutsPanelShowsExtraTracks(&twoCuts));
    EXPECT_TRUE(kvoCutsPanelShowsExtraTracks(&oneCutOneExtra));
    EXPECT_TRUE(kvoCutsPanelShowsExtraTracks(&extendedEmpty));

    // A phone on its side is compact even at a width of 900; on the desktop the width decides,
    // with 560 as the first roomy value.
    EXPECT_TRUE(kvoCutsPanelCompact(KvoLayoutClass::phoneLandscape, 900));
    EXPECT_TRUE(kvoCutsPanelCompact(KvoLayoutClass::desktop, 559));
    EXPECT_FALSE(kvoCutsPanelCompact(KvoLayoutClass::desktop, 560));
}

TEST(CutsPanelRules, HeaderSwitches) {
    const KvoTeam noTrack = teamFrom(R"({"id":"a","name":"A","segments":[{"start":1},{"start":2}]})");
    const KvoTeam full =
        teamFrom(R"({"id":"b","name":"B","track":"b.wav","segments":[{"start":1},{"start":2}]})");
    const KvoTeam single = teamFrom(R"({"id":"c","name":"C","track":"c.wav","segments":[{"start":1}]})");
    struct Row {
        const char* what;
        const KvoTeam* team;
        bool busy, reorder, markMode, capture, portrait;
        double width;
        KvoCutsPanelHeader expected;
    };
    // A missing precondition stops a mode from starting but not from ending, so nobody gets stuck
    // in it: marking can end without a track, reordering with one cut. Busy is stricter and locks
    // the reorder switch even inside that mode. The centre pill goes only when the layout is
    // upright and also narrower than 520.
    const Row rows[] = {
        {"idle", &full, false, false, false, false, false, 1280, {true, true, true, true}},
        {"busy", &full, true, false, false, false, false, 1280, {true, false, false, true}},
        {"busy in reorder mode", &full, true, true, false, false, false, 1280, {true, false, false, true}},
        {"no main track: marking cannot start",
         &noTrack,
         false,
         false,
         false,
         false,
         false,
         1280,
         {false, true, true, true}},
        {"no main track: marking can still end",
         &noTrack,
         false,
         false,
         true,
         false,
         false,
         1280,
         {true, true, true, true}},
        {"capture running", &full, false, false, true, true, false, 1280, {false, true, true, true}},
        {"one cut: reorder cannot start",
         &single,
         false,
         false,
         false,
         false,
         false,
         1280,
         {true, false, true, true}},
        {"one cut: reorder can still end",
         &single,
         false,
         true,
         false,
         false,
         false,
         1280,
         {true, true, true, true}},
        {"no team", nullptr, false, false, false, false, false, 1280, {false, false, false, true}},
        {"upright and narrow", &full, false, false, false, false, true, 519, {true, true, true, false}},
        {"upright at 520", &full, false, false, false, false, true, 520, {true, true, true, true}},
        {"landscape and narrow", &full, false, false, false, false, false, 400, {true, true, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const KvoCutsPanelHeader header = kvoCutsPanelHeader(row.team, row.busy, row.reorder, row.markMode,
                                                             row.capture, row.portrait, row.width);
        EXPECT_EQ(header.modeTitleEnabled, row.expected.modeTitleEnabled);
        EXPECT_EQ(header.reorderToggleEnabled, row.expected.reorderToggleEnabled);
        EXPECT_EQ(header.addEnabled, row.expected.addEnabled);
        EXPECT_EQ(header.centrePill, row.expected.centrePill);
    }
}

TEST(CutsPanelRules, CardInputsFollowBusyReorderAndMarkMode) {
    const KvoSegment cut = cutFrom(R"({"name":"Pyramide","start":62.5,"end":90,"syncId":"c1"})");
    struct Row {
        const char* what;
        bool busy, reorder;
        bool dimmed, pause, play, locateMode, locate, del, handle;
    };
    // Busy and reorder each dim the card, but they swap its controls: pause works only while busy
    // outside reorder mode, play only when idle. Reorder mode turns locate mode off, though the
    // locate button stays enabled unless busy. Delete needs reorder mode without busy, while the
    // drag handle stays visible even then.
    const Row rows[] = {
        {"idle", false, false, false, false, true, true, true, false, false},
        {"busy", true, false, true, true, false, true, false, false, false},
        {"reorder", false, true, true, false, false, false, true, true, true},
        {"reorder while busy", true, true, true, false, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KvoCutsPanelFlags flags;
        flags.busy = row.busy;
        flags.reorderMode = row.reorder;
        const KvoCutCardInputs card = kvoCutCardInputs(cut, 0, flags);
        EXPECT_EQ(card.dimmed, row.dimmed);
        EXPECT_EQ(card.pauseEnabled, row.pause);
        EXPECT_EQ(card.playEnabled, row.play);
        EXPECT_EQ(card.locateMode, row.locateMode);
        EXPECT_EQ(card.locateEnabled, row.locate);
        EXPECT_EQ(card.deleteEnabled, row.del);
        EXPECT_EQ(card.showDragHandle, row.handle);
        // 62.5 s reads 1:02: the half second is not rounded up to 1:03.
        EXPECT_EQ(card.startText, QStringLiteral("1:02"));
        EXPECT_EQ(card.endText, QStringLiteral("1:30"));
        EXPECT_FALSE(card.number.has_value());
    }
    KvoCutsPanelFlags marking;
    marking.cutMarkMode = true;
    // The number appears only in mark mode and counts from one, so index 3 shows 4.
    EXPECT_EQ(kvoCutCardInputs(cut, 3, marking).number, 4);

    // Titles: a blank name numbers the cut; a name with blanks around it is shown as stored.
    EXPECT_EQ(kvoCutCardTitle(cutFrom(R"({"name":"  "})"), 2), QStringLiteral("Cut 3"));
    EXPECT_EQ(kvoCutCardTitle(cutFrom(R"({"name":" Intro "})"), 0), QStringLiteral(" Intro "));
    // Unlike the title, the display name drops the blanks around the stored name.
    EXPECT_EQ(kvoCutDisplayName(cutFrom(R"({"name":" Intro "})"), 0), QStringLiteral("Intro"));
    EXPECT_EQ(kvoCutDisplayName(cutFrom(R"({})"), 4), QStringLiteral("Cut 5"));
    EXPECT_EQ(kvoCutCardInputs(cutFrom(R"({})"), 0, {}).startText, QStringLiteral("--:--"));

    // Seek targets: the start rounded to whole milliseconds, 0 when unset.
    EXPECT_EQ(kvoCutSeekTarget(cutFrom(R"({"start":1.2345})")), 1'235'000);
    EXPECT_EQ(kvoCutSeekTarget(cutFrom(R"({})")), 0);
}

TEST(CutsPanelRules, ProgressOfTheActiveCutOnly) {
    KvoCutsPanelFlags flags;
    // The flags carry the active cut's index and bounds, so index 1 gets progress and index 0 gets
    // none, although both calls pass the same segment.
    flags.activeCutIndex = 1;
    flags.activeCutStart = 10;
    flags.activeCutEnd = 20;
    const KvoSegment cut = cutFrom(R"({"start":10,"end":20})");
    struct Row {
        std::int64_t position;
        double expected;
    };
    // The position is cut to whole milliseconds first: 10'000'999 still counts as 10.000 s and
    // gives 0, while 10'001'000 is 1 ms of 10 000 and gives 0.0001. Before the start and after the
    // end the value stays at 0 and 1.
    for (const Row& row : {Row{15'000'000, 0.5}, Row{20'000'000, 1}, Row{25'000'000, 1}, Row{9'999'999, 0},
                           Row{10'000'999, 0}, Row{10'001'000, 0.0001}}) {
        SCOPED_TRACE(row.position);
        flags.position = row.position;
        EXPECT_NEAR(kvoCutCardInputs(cut, 1, flags).progress, row.expected, 1e-12);
        EXPECT_EQ(kvoCutCardInputs(cut, 0, flags).progress, 0);
        EXPECT_TRUE(kvoCutCardInputs(cut, 1, flags).active);
        EXPECT_FALSE(kvoCutCardInputs(cut, 0, flags).active);
    }
    flags.position = 15'000'000;
    flags.reorderMode = true;
    // The position is halfway through the cut, yet reorder mode shows no progress.
    EXPECT_EQ(kvoCutCardInputs(cut, 1, flags).progress, 0);
    EXPECT_EQ(kvoActiveCutProgress(10, std::nullopt, 15'000'000), 0);
    // Start and end are equal, so there is no length to divide by; the answer is 0 even though the
    // position lies past the end.
    EXPECT_EQ(kvoActiveCutProgress(20, 20, 25'000'000), 0);
}

TEST(CutsPanelRules, AutoScrollNearTheTopRunsUntilTheTop) {
    // Negative speeds scroll up, and the bottom edge mirrors the top. 30 px inside the edge gives
    // three quarters of the 18 that a pointer beyond the edge gets.
    EXPECT_DOUBLE_EQ(kvoCutDragAutoScrollSpeed(30, 600), -13.5);
    EXPECT_DOUBLE_EQ(kvoCutDragAutoScrollSpeed(600 - 30, 600), 13.5);
    EXPECT_DOUBLE_EQ(kvoCutDragAutoScrollSpeed(300, 600), 0);
    EXPECT_DOUBLE_EQ(kvoCutDragAutoScrollSpeed(-50, 600), -18);
    // At 118.7 the speed is below the stopping threshold.
    EXPECT_LT(std::abs(kvoCutDragAutoScrollSpeed(118.7, 600)), kvoCutDragAutoScrollMinSpeed);

    double offset = 40;
    std::vector<double> offsets;
    // The loop ends only because a step that cannot move returns nothing. From 40 the offsets are
    // 26.5, 13 and then 0, where -0.5 is clamped; at 0 the next step is empty.
    while (const std::optional<double> next = kvoCutDragAutoScrollStep(offset, -13.5, 0, 900)) {
        offset = *next;
        offsets.push_back(offset);
    }
    EXPECT_EQ(offsets, (std::vector<double>{26.5, 13, 0}));
    // There is room to scroll here, but the speed is below the threshold, which ends the scrolling
    // as well.
    EXPECT_FALSE(kvoCutDragAutoScrollStep(450, 0.19, 0, 900).has_value());
    // 895 plus 13.5 would be 908.5, so the step stops at the largest offset.
    EXPECT_EQ(kvoCutDragAutoScrollStep(895, 13.5, 0, 900), 900);
}

TEST(CutsPanelRules, MissedDropLandsOnTheNearestCard) {
    // Two cards in a row and one below the first, inside a panel at (100, 100) of 700 x 800.
    const QRectF panel(100, 100, 700, 800);
    // The cards sit in key order, and the second starts at 434: 120 plus a width of 300 plus the
    // gap of 14.
    const std::vector<std::pair<int, QRectF>> cards = {
        {0, QRectF(120, 200, 300, 200)}, {1, QRectF(434, 200, 300, 200)}, {2, QRectF(120, 414, 300, 200)}};
    struct Row {
        const char* what;
        QPointF point;
        std::optional<int> expected;
    };
    // A card is first looked for within 8 px around its rectangle, then by the nearest centre. The
    // point (480, 560) is about 215 from the third card's centre and 280 from the second's, so it
    // goes to the third. A point may lie up to 32 px outside the panel; beyond that the drop has
    // no target.
    const Row rows[] = {
        {"inside a card", {500, 300}, 1},
        {"within 8 px of both cards in the 14 px gap: the first key wins", {426, 300}, 0},
        {"5 px left of the second card", {429, 300}, 1},
        {"within 8 px right of the first card", {425.9, 300}, 0},
        {"8 px right of the first card is outside it, 6 px left of the second inside", {428, 250}, 1},
        {"below the first card within 8 px", {200, 407.9}, 0},
        {"beside the last card", {480, 560}, 2},
        {"below the second card, nearer its centre", {600, 500}, 1},
        {"in the panel's padding", {105, 105}, 0},
        {"32 px outside the panel", {68, 150}, 0},
        {"33 px outside the panel", {67, 150}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(kvoCutIndexAtPoint(row.point, panel, cards), row.expected);
    }
    // Equal distances: the first key wins.
    const std::vector<std::pair<int, QRectF>> pair = {{0, QRectF(0, 0, 10, 10)}, {1, QRectF(40, 0, 10, 10)}};
    // Both centres are 20 away from x = 25. Without a panel there is no outer limit to check, so
    // the nearest card is still found.
    EXPECT_EQ(kvoCutIndexAtPoint(QPointF(25, 5), std::nullopt, pair), 0);
    EXPECT_EQ(kvoCutIndexAtPoint(std::nullopt, panel, cards), std::nullopt);
    // With no cards there is nothing to land on, and the answer is empty instead of an index.
    EXPECT_EQ(kvoCutIndexAtPoint(QPointF(10, 10), std::nullopt, {}), std::nullopt);
}
