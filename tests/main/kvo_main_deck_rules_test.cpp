/*
 * Pins what the main deck shows and allows: progress and remaining time, title, ready line, badge,
 * buttons, seek targets and display size. Most checks call free functions; a few go through
 * KvoMainDeckRules, which takes the view map or text a QML view has and must reach the same
 * decision. Positions and durations are in milliseconds, except in the ready line, which takes
 * microseconds. The last test compares the short map for a list row with the full view map of the
 * same team.
 */
#include "main/kvo_main_deck_rules.h"

#include "model/kvo_main_program.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a team through the JSON reader, so a test writes only the keys it cares about and the
// reader settles the rest.
KvoTeam teamFromJson(const char* json) {
    return KvoTeam::fromJson(KvoJson::parse(json));
}

// Without a duration both results are 0, which avoids a division by zero. Progress is held between
// 0 and 1. Remaining stops at 0 but has no upper limit, so position -10 of 100 leaves 110.
TEST(MainDeckRules, ProgressAndRemaining) {
    struct Row {
        std::int64_t position, duration;
        double progress;
        std::int64_t remaining;
    };
    const Row rows[] = {
        {0, 0, 0.0, 0},   // no duration yet
        {500, 0, 0.0, 0}, // position without duration
        {45'000, 180'000, 0.25, 135'000},
        {200'000, 180'000, 1.0, 0}, // beyond the end
        {-10, 100, 0.0, 110},       // clamped below
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(kvoMainDeckProgress(row.position, row.duration), row.progress) << row.position;
        EXPECT_EQ(kvoMainDeckRemainingMs(row.position, row.duration), row.remaining) << row.position;
    }
}

TEST(MainDeckRules, TitleFollowsTrackAndPrograms) {
    // The second program has no track, so the team has just one, and the deck shows the team's
    // name instead of the program's. With two tracks, as in the next team, the active program's
    // name is shown. Both are trimmed.
    const KvoTeam oneTrack = teamFromJson(R"({"id":"a","name":" Sparks ","track":"a.mp3",
        "mainPrograms":[{"id":"p1","name":"Kür","track":"a.mp3"},{"id":"p2","name":"Show","track":""}],
        "activeProgramId":"p1"})");
    const KvoTeam twoTracks = teamFromJson(R"({"id":"b","name":"Blitz","track":"b2.mp3",
        "mainPrograms":[{"id":"p1","name":"Kür","track":"b1.mp3"},{"id":"p2","name":" Show ","track":"b2.mp3"}],
        "activeProgramId":"p2"})");
    // A track of blanks counts as no track, so this team gets the same prompt as no team at all.
    const KvoTeam noTrack = teamFromJson(R"({"id":"c","name":"Comets","track":"  "})");
    const KvoTeam unnamed = teamFromJson(R"({"id":"d","name":"  ","track":"d.mp3"})");

    EXPECT_EQ(kvoMainDeckTitle(oneTrack, false), QStringLiteral("Sparks"));
    EXPECT_EQ(kvoMainDeckTitle(twoTracks, false), QStringLiteral("Show"));
    EXPECT_EQ(kvoMainDeckTitle(noTrack, false), QStringLiteral("BITTE WÄHLEN"));
    EXPECT_EQ(kvoMainDeckTitle(std::nullopt, true), QStringLiteral("PLEASE SELECT"));
    EXPECT_EQ(kvoMainDeckTitle(unnamed, false), QStringLiteral("Hauptlied"));
    EXPECT_EQ(kvoMainDeckTitle(unnamed, true), QStringLiteral("Main track"));

    // The views get the same decision through the team's view map.
    KvoMainDeckRules rules;
    EXPECT_EQ(rules.title(kvoTeamViewMap(twoTracks), false), QStringLiteral("Show"));
    EXPECT_EQ(rules.title(kvoTeamViewMap(noTrack), true), QStringLiteral("PLEASE SELECT"));
    // An invalid QVariant is how a view says that no team is selected.
    EXPECT_EQ(rules.title(QVariant(), false), QStringLiteral("BITTE WÄHLEN"));
}

TEST(MainDeckRules, ReadyLine) {
    EXPECT_EQ(kvoMainDeckReadyLine(0, false), QStringLiteral("Bereit"));
    // The length is in microseconds, and part seconds are cut off, not rounded: 61'500'000 below
    // is 61.5 s and reads 1:01. A length of 0 leaves the time out.
    EXPECT_EQ(kvoMainDeckReadyLine(180'000'000, false), QStringLiteral("Bereit · 3:00"));
    EXPECT_EQ(kvoMainDeckReadyLine(61'500'000, true), QStringLiteral("Ready · 1:01"));
    // A track that cannot be played shows why, whatever length is known.
    const QString error = QStringLiteral("Main-Track konnte nicht vorbereitet werden: leer.mp3");
    EXPECT_EQ(kvoMainDeckReadyLine(30'000'000, false, error), error);
    // The error text is trimmed before it is shown, and one made only of blanks, as in the next
    // check, counts as no error.
    EXPECT_EQ(kvoMainDeckReadyLine(0, true, QStringLiteral(" ") + error + QStringLiteral(" ")), error);
    EXPECT_EQ(kvoMainDeckReadyLine(30'000'000, false, QStringLiteral("  ")), QStringLiteral("Bereit · 0:30"));
}

// The first call meets all the conditions. Each later one changes a single argument, so a failure
// points to the condition that was lost.
TEST(MainDeckRules, BadgeNeedsTwoAnchorsATrackADurationAndNoSeekBar) {
    EXPECT_TRUE(kvoMainDeckBadgeShown(true, false, true, 1000, 2));
    EXPECT_FALSE(kvoMainDeckBadgeShown(true, false, true, 1000, 1));
    EXPECT_FALSE(kvoMainDeckBadgeShown(true, true, true, 1000, 2));
    EXPECT_FALSE(kvoMainDeckBadgeShown(false, false, true, 1000, 2));
    EXPECT_FALSE(kvoMainDeckBadgeShown(true, false, false, 1000, 2));
    EXPECT_FALSE(kvoMainDeckBadgeShown(true, false, true, 0, 2));
}

// Reset needs both flags off and a third value above 0. Play needs its first flag on and the other
// two off. For pause the second flag alone is enough.
TEST(MainDeckRules, ButtonRules) {
    EXPECT_TRUE(kvoMainDeckResetPossible(false, false, 1));
    EXPECT_FALSE(kvoMainDeckResetPossible(false, false, 0));
    EXPECT_FALSE(kvoMainDeckResetPossible(true, false, 5000));
    EXPECT_FALSE(kvoMainDeckResetPossible(false, true, 5000));
    EXPECT_TRUE(kvoMainDeckPlayEnabled(true, false, false));
    EXPECT_FALSE(kvoMainDeckPlayEnabled(true, true, false));
    EXPECT_FALSE(kvoMainDeckPlayEnabled(true, false, true));
    EXPECT_FALSE(kvoMainDeckPauseEnabled(false, false));
    EXPECT_TRUE(kvoMainDeckPauseEnabled(false, true));
}

TEST(MainDeckRules, SeekTargets) {
    EXPECT_EQ(kvoScrubberTargetMs(200'000, 0.5), 100'000);
    EXPECT_EQ(kvoScrubberTargetMs(3, 0.5), 2); // 1.5 rounds away from zero
    // A fraction above 1 is held at the end of the track, so a drag past the scrubber's edge seeks
    // no further than the duration.
    EXPECT_EQ(kvoScrubberTargetMs(1000, 1.7), 1000);
    EXPECT_EQ(kvoSeekFieldTargetMs(540'000, 180'000), 180'000);
    // The target is capped at the duration, so with no duration yet it can only be 0.
    EXPECT_EQ(kvoSeekFieldTargetMs(90'000, 0), 0);
    KvoMainDeckRules rules;
    EXPECT_EQ(rules.seekFieldTargetMs(QStringLiteral("1:30"), 180'000).toDouble(), 90'000);
    // Seconds above 59 are refused with an invalid value, not carried over into minutes, so the
    // caller can tell a bad entry from a seek to 0.
    EXPECT_FALSE(rules.seekFieldTargetMs(QStringLiteral("1:75"), 180'000).isValid());
    // Only digits and colons stay, which leaves "1:30:45:678". That is then cut to eight
    // characters, so the third colon is kept and 678 is lost.
    EXPECT_EQ(kvoSeekFieldFilter(QStringLiteral("1a:3 0x:45:678")), QStringLiteral("1:30:45:"));
}

// The scale is the smaller of (height - 28) / content and (width - 28) / 300, held between 1 and
// 2. For the tablet these are about 6.2 and 2.4, so the upper limit applies. For the phone they
// are about 2.4 and 1.07, so the width decides. Zero content or a height that is not a number
// gives 1.
TEST(MainDeckRules, DisplayGrowsIntoTheHeightItIsGiven) {
    const struct {
        const char* name;
        double width, height, content;
        double scale;
    } cases[] = {
        {"its own height: no growth", 780, 122, 94, 1.0},
        {"less than its own height", 780, 100, 94, 1.0},
        {"half as high again", 780, 28 + 141, 94, 1.5},
        {"an upright tablet's room: at most twice", 752, 609, 94, 2.0},
        {"a phone: held back by the width", 350, 254, 94, (350 - 28) / 300.0},
        {"narrower than the content's width", 250, 600, 94, 1.0},
        {"no content yet", 780, 600, 0, 1.0},
        {"not a number", 780, std::numeric_limits<double>::quiet_NaN(), 94, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(kvoMainDeckDisplayScale(c.width, c.height, c.content), c.scale) << c.name;
    }
}

TEST(MainDeckRules, TheTeamListsRowsCarryWhatARowShowsAndNoCuts) {
    const KvoTeam team = teamFromJson(R"({"id":"b","name":"Blitz","category":"Senior","track":"b2.mp3",
        "mainPrograms":[{"id":"p1","name":"Kür","track":"b1.mp3"},{"id":"p2","name":"Show","track":"b2.mp3"}],
        "activeProgramId":"p2","segments":[{"name":"Intro","start":0,"end":8,"syncId":"c0"}],
        "extraTracks":[{"id":"x1","name":"Jingle","track":"x.mp3"}]})");
    const QVariantMap row = kvoTeamListViewMap(team);
    const QVariantMap full = kvoTeamViewMap(team);
    // A QVariantMap returns its keys sorted, so the expected list has to be in alphabetical order.
    // Any key added to the row map must be added here too.
    EXPECT_EQ(row.keys(), (QStringList{"activeProgramId", "category", "id", "name", "programs"}));
    for (const QString& key : row.keys()) {
        // The short map has to agree with the full one, so that a view can read these keys from
        // either.
        EXPECT_EQ(row.value(key), full.value(key)) << key.toStdString();
    }
    EXPECT_EQ(row.value("programs").toList().size(), 2);
}

} // namespace
