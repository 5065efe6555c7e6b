/*
 * Checks the rules that decide how the stage's list of extra tracks looks and reacts: how high the
 * section is, how many rows fit, which buttons work, what each row shows and which presses count
 * as taps. Most tests are tables of plain values run through free functions, with no window or
 * page. Rows come from a list of entries plus one set of inputs, and each call works out all rows
 * anew. The last test goes through KvoStageExtraTrackRules, which takes the view's maps and
 * millisecond numbers and must agree with the typed functions.
 */
#include "stage/kvo_stage_extra_track_rules.h"
#include "stage/kvo_wide_play_tap_filter.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Layout = KvoStageExtraTrackLayout;

TEST(StageExtraTrackSection, KeepsTheHeightOfThreeRowsPerLayout) {
    struct Case {
        Layout layout;
        double heights[6]; // 0 .. 5 tracks
    };
    // Each height is a fixed part plus one step per row, up to three rows: portrait 43 + 66n,
    // landscape 48 + 64n, short landscape 35 + 47n. Three portrait rows give 43 + 198 = 241, and a
    // fourth or fifth track adds nothing. Without tracks the section takes no height, not even the
    // fixed part.
    const Case table[] = {
        {Layout::portrait, {0, 109, 175, 241, 241, 241}},
        {Layout::landscape, {0, 112, 176, 240, 240, 240}},
        {Layout::shortLandscape, {0, 82, 129, 176, 176, 176}},
    };
    for (const Case& c : table) {
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(kvoStageExtraTrackSectionHeight(c.layout, n), c.heights[n])
                << static_cast<int>(c.layout) << " with " << n;
        }
    }
    // The second flag matters only together with the first: (false, true) is still portrait.
    EXPECT_EQ(kvoStageExtraTrackLayout(false, true), Layout::portrait);
    EXPECT_EQ(kvoStageExtraTrackLayout(true, false), Layout::landscape);
    EXPECT_EQ(kvoStageExtraTrackLayout(true, true), Layout::shortLandscape);
}

TEST(StageExtraTrackSection, ShowsTheRowsItsRoomHolds) {
    const double infinity = std::numeric_limits<double>::infinity();
    // A row counts only if it fits whole. By the heights above three short landscape rows need
    // 176, so a room of 175 leaves two, which need 129. With at least one track the result stays
    // between one and three, even if the room is too small for one row, and never exceeds the
    // number of tracks.
    const struct {
        const char* name;
        Layout layout;
        int tracks;
        double room;
        qsizetype shown;
    } cases[] = {
        {"room for three", Layout::shortLandscape, 3, 176, 3},
        {"a pixel short of three", Layout::shortLandscape, 3, 175, 2},
        {"room for two of five", Layout::shortLandscape, 5, 129, 2},
        {"never below one row", Layout::shortLandscape, 3, 10, 1},
        {"no limit", Layout::landscape, 4, infinity, 3},
        {"a room of NaN is no limit", Layout::landscape, 2, std::numeric_limits<double>::quiet_NaN(), 2},
        {"fewer tracks than the room holds", Layout::landscape, 1, 500, 1},
        {"no tracks", Layout::shortLandscape, 0, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoStageExtraTrackShownRows(c.layout, c.tracks, c.room), c.shown);
    }
}

TEST(StageExtraTrackSection, FiltersOutPressesThatScroll) {
    struct Case {
        double dx, dy;
        bool taps;
    };
    // The limits differ by direction: straight up or down 8 still taps and 9 does not, while
    // sideways 18 still taps and 18.5 does not. The limits themselves count as taps, in both
    // directions of an axis.
    const Case table[] = {
        {0, 9, false}, {0, -9, false}, {12, 14, false}, {18.5, 0, false}, {0, 8, true},
        {0, -8, true}, {18, 0, true},  {-18, 0, true},  {16, 8, true},
    };
    for (const Case& c : table) {
        KvoWidePlayTapFilter filter;
        // The press starts away from the origin, so the table also shows that movement is measured
        // from the press: a move to (58, 20) is 18 sideways and still a tap.
        filter.pointerDown(40, 20);
        filter.pointerMove(40 + c.dx, 20 + c.dy);
        EXPECT_EQ(filter.acceptsTap(), c.taps) << c.dx << ", " << c.dy;
    }
    // Moving back does not undo a scroll; only the next press clears it.
    KvoWidePlayTapFilter filter;
    filter.pointerDown(0, 0);
    filter.pointerMove(0, 30);
    filter.pointerMove(0, 0);
    EXPECT_FALSE(filter.acceptsTap());
    filter.pointerDown(5, 5);
    EXPECT_TRUE(filter.acceptsTap());
    // A move without a press first decides nothing.
    KvoWidePlayTapFilter fresh;
    fresh.pointerMove(100, 100);
    EXPECT_TRUE(fresh.acceptsTap());
}

// The order matters: the tests below address the rows by index and by position in a string. The
// first name needs trimming and the third is blank, which calls for the fallback name.
QList<KvoStageExtraTrackEntry> fourTracks() {
    return {{QStringLiteral("entry"), QStringLiteral("  Einmarsch ")},
            {QStringLiteral("cheer"), QStringLiteral("Cheer")},
            {QStringLiteral("blank"), QStringLiteral("   ")},
            {QStringLiteral("exit"), QStringLiteral("Auszug")}};
}

TEST(StageExtraTrackSection, EnablesPlayOnlyWhileNothingPlaysAndFadeOnlyOnThePlayingRow) {
    struct Case {
        const char* name;
        std::optional<QString> active;
        bool playing;
        bool blocked;
        bool handlers;
        // The character at position n belongs to row n of fourTracks(), so "0100" means that only
        // "cheer" can be faded.
        const char* playEnabled; // per row, "1" or "0"
        const char* fadeEnabled;
    };
    // Play needs that nothing is playing, fade needs a row that is both active and playing. An
    // active track alone is merely armed, and playing without an active id means the main track;
    // neither allows a fade. Blocking or missing handlers switch off both buttons on every row.
    const Case table[] = {
        {"idle", {}, false, false, true, "1111", "0000"},
        {"an armed, paused track", QStringLiteral("cheer"), false, false, true, "1111", "0000"},
        {"the main track plays", {}, true, false, true, "0000", "0000"},
        {"an extra track plays", QStringLiteral("cheer"), true, false, true, "0000", "0100"},
        {"blocked while an extra track plays", QStringLiteral("cheer"), true, true, true, "0000", "0000"},
        {"blocked while idle", {}, false, true, true, "0000", "0000"},
        {"no handlers", QStringLiteral("cheer"), true, false, false, "0000", "0000"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        KvoStageExtraTrackInputs inputs;
        inputs.activeExtraTrackId = c.active;
        inputs.playing = c.playing;
        inputs.blocked = c.blocked;
        inputs.hasPlayHandler = c.handlers;
        inputs.hasFadeHandler = c.handlers;
        const QList<KvoStageExtraTrackRow> rows = kvoStageExtraTrackRows(fourTracks(), inputs);
        ASSERT_EQ(rows.size(), 4);
        QString play;
        QString fade;
        for (const KvoStageExtraTrackRow& row : rows) {
            play += row.playEnabled ? QLatin1Char('1') : QLatin1Char('0');
            fade += row.fadeEnabled ? QLatin1Char('1') : QLatin1Char('0');
        }
        EXPECT_EQ(play, QLatin1String(c.playEnabled));
        EXPECT_EQ(fade, QLatin1String(c.fadeEnabled));
    }
}

TEST(StageExtraTrackSection, ShowsProgressBadgeAndNamesPerRow) {
    KvoStageExtraTrackInputs inputs;
    inputs.activeExtraTrackId = QStringLiteral("cheer");
    inputs.playing = true;
    // 30 s of 120 s give the progress of 0.25 expected below.
    inputs.extraPosition = 30s;
    inputs.extraDuration = 120s;
    inputs.playedExtraTracks = {QStringLiteral("entry"), QStringLiteral("cheer")};
    QList<KvoStageExtraTrackRow> rows = kvoStageExtraTrackRows(fourTracks(), inputs);
    EXPECT_EQ(rows[0].name, QStringLiteral("Einmarsch"));
    EXPECT_EQ(rows[2].name, QStringLiteral("Einspieler"));
    // Played and not active: badge; played and active again: no badge while it is active.
    EXPECT_TRUE(rows[0].showsPlayedBadge);
    EXPECT_TRUE(rows[1].played);
    EXPECT_FALSE(rows[1].showsPlayedBadge);
    EXPECT_FALSE(rows[3].showsPlayedBadge);
    // Progress only on the active row, stronger while it plays.
    EXPECT_DOUBLE_EQ(rows[1].progress, 0.25);
    EXPECT_DOUBLE_EQ(rows[1].progressOpacity, 0.34);
    EXPECT_EQ(rows[0].progress, 0.0);
    EXPECT_EQ(rows[0].progressOpacity, 0.0);

    // A paused track stays active, so its bar stays, only fainter. The position now lies past the
    // end: 150 / 120 would be 1.25 and is capped at 1.
    inputs.playing = false;
    inputs.extraPosition = 150s;
    rows = kvoStageExtraTrackRows(fourTracks(), inputs);
    EXPECT_DOUBLE_EQ(rows[1].progress, 1.0);
    EXPECT_DOUBLE_EQ(rows[1].progressOpacity, 0.22);

    // A duration of zero, such as one not known yet, must not be divided by. The progress is then
    // 0, not the cap of 1, although the position is still 150 s.
    inputs.extraDuration = 0s;
    rows = kvoStageExtraTrackRows(fourTracks(), inputs);
    EXPECT_EQ(rows[1].progress, 0.0);

    inputs.english = true;
    rows = kvoStageExtraTrackRows(fourTracks(), inputs);
    EXPECT_EQ(rows[2].name, QStringLiteral("Extra track"));
}

TEST(StageExtraTrackSection, SpeaksBothLanguages) {
    EXPECT_EQ(kvoStageExtraTracksTitle(true), QStringLiteral("Extra tracks"));
    EXPECT_EQ(kvoStageExtraTracksFadeLabel(3, true), QStringLiteral("Fade 3s"));
    EXPECT_EQ(kvoStageExtraTracksTitle(false), QStringLiteral("Einspieler"));
    EXPECT_EQ(kvoStageExtraTracksFadeLabel(8, false), QStringLiteral("Ausbl. 8s"));
}

TEST(StageExtraTrackSection, ReadsTheViewsMaps) {
    const KvoStageExtraTrackRules rules;
    const QVariantList tracks{
        QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("name"), QString()}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("b")},
                    {QStringLiteral("name"), QStringLiteral("B")}}};
    // The position loses its fraction: 1500.9 becomes 1500 ms, and 1500 / 3000 is exactly 0.5.
    // With the fraction kept, the comparison below would fail.
    const QVariantList rows = rules.rows(tracks, QStringLiteral("b"), true, 1500.9, 3000, false,
                                         QVariantList{QStringLiteral("a")}, true, true, true);
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap first = rows[0].toMap();
    const QVariantMap second = rows[1].toMap();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("Extra track"));
    EXPECT_TRUE(first.value(QStringLiteral("showsPlayedBadge")).toBool());
    EXPECT_FALSE(first.value(QStringLiteral("playEnabled")).toBool());
    EXPECT_TRUE(second.value(QStringLiteral("fadeEnabled")).toBool());
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("progress")).toDouble(), 0.5);
    // No armed track: null from the view.
    const QVariantList idle =
        rules.rows(tracks, QVariant::fromValue(nullptr), false, 0, 0, false, {}, true, false, false);
    EXPECT_FALSE(idle[1].toMap().value(QStringLiteral("active")).toBool());
    EXPECT_TRUE(idle[1].toMap().value(QStringLiteral("playEnabled")).toBool());
    // The height follows the whole rows that fit, not the room itself: a room of 150 holds two
    // rows, so the section is 35 + 2 * 47 = 129 high. shownRows() must give the same two, or the
    // rows would not match the height.
    EXPECT_EQ(rules.sectionHeight(4, true, true, std::numeric_limits<double>::infinity()), 176);
    EXPECT_EQ(rules.sectionHeight(4, true, true, 150), 129);
    EXPECT_EQ(rules.shownRows(4, true, true, 150), 2);
}

} // namespace
