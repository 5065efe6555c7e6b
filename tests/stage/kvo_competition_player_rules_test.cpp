/*
 * Pins the rules by which the competition player decides what its controls offer and how its view
 * is laid out. The decisions are functions of one set of inputs about team, track and playback;
 * the QML side reaches them through a getter map built from a team's view map and a position in
 * milliseconds, and the tests take both ways. The layout tests map a screen size to a layout with
 * its insets, and a team name to a font size by the characters a reader sees.
 */
#include "main/kvo_main_deck_rules.h"
#include "model/kvo_team.h"
#include "stage/kvo_competition_player_rules.h"
#include "stage/kvo_competition_rules_qml.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The base for the decision tests: all that is needed to play is there and nothing is playing. A
// row changes one or two inputs, so a different result can be traced to that change.
KvoCompetitionPlayerInputs readyTeam() {
    KvoCompetitionPlayerInputs in;
    in.hasTeam = true;
    in.track = QStringLiteral("teams/sparkles/show.mp3");
    in.extraTrackCount = 2;
    in.trackReady = true;
    return in;
}

TEST(CompetitionPlayerRules, DecidesWhatThePlayButtonAndTheControlRowOffer) {
    struct Case {
        const char* name;
        KvoCompetitionPlayerInputs in;
        bool hasTrack, hasExtras, canPlay, mainPlayEnabled, mainPlaying, programSelect;
    };
    // Hands the change a copy of the base by reference. The parameters are auto, so each row can
    // pass its own lambda, and no row sees the changes of another.
    auto with = [](auto change) {
        KvoCompetitionPlayerInputs in = readyTeam();
        change(in);
        return in;
    };
    // Playing needs a team, a track, a prepared track, and silence from both this player and the
    // other one. Without a team there are no extra tracks either, although the count is still 2.
    // An extra track that is only armed blocks nothing; once playback runs, it decides that the
    // main track is not the one playing. The program choice is blocked by playback here or by the
    // lock, but not by the count track, and the lock leaves the play button alone.
    const Case table[] = {
        {"ready", readyTeam(), true, true, true, true, false, true},
        {"no team", with([](auto& in) { in.hasTeam = false; }), false, false, false, false, false, true},
        {"no track", with([](auto& in) { in.track.clear(); }), false, true, false, false, false, true},
        {"no extra tracks", with([](auto& in) { in.extraTrackCount = 0; }), true, false, true, true, false,
         true},
        {"not prepared", with([](auto& in) { in.trackReady = false; }), true, true, false, false, false,
         true},
        {"count track plays", with([](auto& in) { in.otherPlaying = true; }), true, true, false, false, false,
         true},
        {"main plays", with([](auto& in) { in.playing = true; }), true, true, false, false, true, false},
        {"extra track plays", with([](auto& in) {
             in.playing = true;
             in.activeExtraTrackId = QStringLiteral("x1");
         }),
         true, true, false, false, false, false},
        {"extra track armed, nothing plays",
         with([](auto& in) { in.activeExtraTrackId = QStringLiteral("x1"); }), true, true, true, true, false,
         true},
        {"locked", with([](auto& in) { in.locked = true; }), true, true, true, true, false, false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(kvoCompetitionHasTrack(c.in), c.hasTrack) << c.name;
        EXPECT_EQ(kvoCompetitionHasExtraTracks(c.in), c.hasExtras) << c.name;
        EXPECT_EQ(kvoCompetitionCanPlay(c.in), c.canPlay) << c.name;
        EXPECT_EQ(kvoCompetitionMainPlayEnabled(c.in), c.mainPlayEnabled) << c.name;
        EXPECT_EQ(kvoCompetitionMainPlaying(c.in), c.mainPlaying) << c.name;
        EXPECT_EQ(kvoCompetitionProgramSelectEnabled(c.in), c.programSelect) << c.name;
    }
}

TEST(CompetitionPlayerRules, ResetNeedsATrackNothingPlayingAndMoreThanAThirdOfASecond) {
    struct Case {
        std::chrono::microseconds position;
        bool playing;
        bool hasTrack;
        bool canReset;
    };
    // The limit is exclusive and kept in microseconds: exactly 0.3 s is still the start, one
    // microsecond more can be reset. While playing, even 90 s gives no reset.
    const Case table[] = {
        {300'000us, false, true, false}, {300'001us, false, true, true}, {301'000us, false, true, true},
        {0us, false, true, false},       {90s, true, true, false},       {90s, false, false, false},
    };
    for (const Case& c : table) {
        KvoCompetitionPlayerInputs in = readyTeam();
        in.position = c.position;
        in.playing = c.playing;
        if (!c.hasTrack) {
            in.track.clear();
        }
        EXPECT_EQ(kvoCompetitionCanReset(in), c.canReset) << c.position.count() << " playing " << c.playing;
    }
    // The views give milliseconds: 300 is not above 0.3 s, 301 is.
    KvoCompetitionRules rules;
    // A track is all the map needs for this rule; the missing name and id do not matter.
    const QVariantMap team{{QStringLiteral("track"), QStringLiteral("a.mp3")}};
    EXPECT_FALSE(
        rules.getters(team, 300, false, false, false, true, {}).value(QStringLiteral("canReset")).toBool());
    EXPECT_TRUE(
        rules.getters(team, 301, false, false, false, true, {}).value(QStringLiteral("canReset")).toBool());
}

// The host hands the view its team as the team's view map; the extra tracks travel in it.
TEST(CompetitionPlayerRules, ReadsTrackAndExtraTracksFromTheTeamViewMap) {
    KvoTeam::Fields fields;
    fields.id = QStringLiteral("t1");
    fields.name = QStringLiteral("Sparkles");
    fields.track = QStringLiteral("teams/t1/show.mp3");
    // Built before the extra track is added to the fields, so the same fields give one team
    // without extra tracks and one with them.
    const KvoTeam bare(fields);
    fields.extraTracks = {
        KvoExtraTrack(QStringLiteral("x1"), QStringLiteral("Einmarsch"), QStringLiteral("a.mp3"))};
    const KvoTeam withExtras(fields);

    KvoCompetitionRules rules;
    const QVariantMap map = kvoTeamViewMap(withExtras);
    const QVariantList extras = map.value(QStringLiteral("extraTracks")).toList();
    // An assertion, not an expectation, because first() below must not be called on an empty list.
    ASSERT_EQ(extras.size(), 1);
    EXPECT_EQ(extras.first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("x1"));
    EXPECT_EQ(extras.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Einmarsch"));
    const QVariantMap getters = rules.getters(map, 0, false, false, false, true, {});
    EXPECT_TRUE(getters.value(QStringLiteral("hasExtraTracks")).toBool());
    EXPECT_TRUE(getters.value(QStringLiteral("canPlay")).toBool());
    EXPECT_FALSE(rules.getters(kvoTeamViewMap(bare), 0, false, false, false, true, {})
                     .value(QStringLiteral("hasExtraTracks"))
                     .toBool());
    // An invalid variant stands for no team and has to give false, not an error.
    EXPECT_FALSE(rules.getters(QVariant(), 0, false, false, false, true, {})
                     .value(QStringLiteral("hasTrack"))
                     .toBool());
}

TEST(CompetitionPlayerRules, ChoosesTheLayoutAndItsSizesFromTheScreen) {
    struct Case {
        double width, height, bottomPadding;
        KvoCompetitionLayout layout;
        double top, horizontal, bottom, panelPadding, panelRadius, leftFlex, gap, rightFlex, rightMax,
            extrasMax;
    };
    using L = KvoCompetitionLayout;
    // A square screen counts as portrait, and landscape becomes short below a height of 520.
    // Bottom padding counts in full only in portrait, where 34 gives 34 and 0 falls back to 16; 40
    // gives 22 in landscape and 11.2 in short landscape. Flex and gap are 0 in portrait, which has
    // no columns, and -1 stands for no maximum width.
    const Case table[] = {
        {1000, 500, 0, L::shortLandscape, 2, 6, 6, 10, 24, 50, 18, 50, -1, -1},
        {1000, 520, 0, L::landscape, 6, 16, 8, 14, 24, 44, 28, 56, 900, 660},
        {1920, 1080, 40, L::landscape, 6, 16, 22, 14, 24, 44, 28, 56, 900, 660},
        {900, 500, 40, L::shortLandscape, 2, 6, 11.2, 10, 24, 50, 18, 50, -1, -1},
        {600, 900, 0, L::portrait, 16, 16, 16, 20, 28, 0, 0, 0, -1, -1},
        {600, 900, 34, L::portrait, 16, 16, 34, 20, 28, 0, 0, 0, -1, -1},
        {700, 700, 0, L::portrait, 16, 16, 16, 20, 28, 0, 0, 0, -1, -1},
    };
    for (const Case& c : table) {
        const KvoCompetitionViewMetrics m =
            kvoCompetitionViewMetrics(KvoViewport::fromSize(c.width, c.height), c.bottomPadding);
        // Names the screen in a failure message, since the checks run for all rows in one test.
        const std::string at = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height));
        EXPECT_EQ(m.layout, c.layout) << at;
        EXPECT_DOUBLE_EQ(m.topInset, c.top) << at;
        EXPECT_DOUBLE_EQ(m.horizontalInset, c.horizontal) << at;
        EXPECT_DOUBLE_EQ(m.bottomInset, c.bottom) << at;
        EXPECT_EQ(m.panelPadding, c.panelPadding) << at;
        EXPECT_EQ(m.panelRadius, c.panelRadius) << at;
        EXPECT_EQ(m.leftFlex, c.leftFlex) << at;
        EXPECT_EQ(m.columnGap, c.gap) << at;
        EXPECT_EQ(m.rightFlex, c.rightFlex) << at;
        EXPECT_EQ(m.rightMaxWidth, c.rightMax) << at;
        EXPECT_EQ(m.extraTracksMaxWidth, c.extrasMax) << at;
    }
}

TEST(CompetitionPlayerRules, SetsTheTeamNameByUserPerceivedCharacters) {
    const QString thirty = QStringLiteral("Sparkling Stars Senior Elite X");
    // Guards the premise of the first two rows: 30 characters lie above the limit of 24 and below
    // that of 35.
    ASSERT_EQ(thirty.size(), 30);
    struct Case {
        QString text;
        int maxLines; // 1 portrait, 2 landscape
        double size;
    };
    const QString e = QStringLiteral("e\u0301"); // e and a combining acute: one character
    // Up to 24 characters get the largest size, 30 on one line and 31 on two. From 25 on it is 24
    // or 27, and with two lines it drops again to 23 from 35 on. Counted in code units, the
    // accented name would be 25 long and get 24 instead of 30.
    const Case table[] = {
        {thirty, 1, 24},
        {thirty, 2, 27},
        {QString(24, QLatin1Char('a')), 1, 30},
        {QString(25, QLatin1Char('a')), 1, 24},
        {QString(24, QLatin1Char('a')), 2, 31},
        {QString(25, QLatin1Char('a')), 2, 27},
        {QString(34, QLatin1Char('a')), 2, 27},
        {QString(35, QLatin1Char('a')), 2, 23},
        // 23 letters and an accented one: 25 code units, 24 characters.
        {QString(23, QLatin1Char('a')) + e, 1, 30},
        {QString(23, QLatin1Char('a')) + e, 2, 31},
    };
    for (const Case& c : table) {
        EXPECT_EQ(kvoCompetitionTeamSelectFontSize(c.text, c.maxLines), c.size) << c.text.toStdString();
    }
    // Six code units for three characters: each accented e takes two, and so does the emoji as a
    // surrogate pair.
    EXPECT_EQ(kvoGraphemeCount(e + e + QStringLiteral("\U0001F3C6")), 3);
    EXPECT_EQ(kvoGraphemeCount(QString()), 0);

    EXPECT_EQ(kvoCompetitionTeamSelectText(true, QStringLiteral("Sparkles"), false),
              QStringLiteral("Sparkles"));
    // A team with an empty name gets the same text as no team, so the field is not left blank.
    // Without a team the given name is ignored, as the next check shows with "x".
    EXPECT_EQ(kvoCompetitionTeamSelectText(true, QString(), false), QStringLiteral("Kein Team ausgewählt"));
    EXPECT_EQ(kvoCompetitionTeamSelectText(false, QStringLiteral("x"), true),
              QStringLiteral("No team selected"));
}

// The result is an index into the list, so -1 is kept for an empty list, where even the first
// entry does not exist. An unknown id falls back to 0, and of two equal ids the first one wins.
TEST(CompetitionPlayerRules, ShowsTheActiveProgramElseTheFirst) {
    const QList<QString> ids{QStringLiteral("t:main"), QStringLiteral("p2")};
    EXPECT_EQ(kvoCompetitionShownProgramIndex(ids, QStringLiteral("p2")), 1);
    EXPECT_EQ(kvoCompetitionShownProgramIndex(ids, QStringLiteral("gone")), 0);
    EXPECT_EQ(
        kvoCompetitionShownProgramIndex({QStringLiteral("a"), QStringLiteral("a")}, QStringLiteral("a")), 0);
    EXPECT_EQ(kvoCompetitionShownProgramIndex({}, QStringLiteral("a")), -1);
}

} // namespace
