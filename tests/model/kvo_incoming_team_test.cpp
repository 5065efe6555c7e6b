// Teams from other devices: texts cleaned and bounded, cuts and extra tracks capped.
#include "model/kvo_incoming_team.h"
#include "model/kvo_team.h"

#include <gtest/gtest.h>

namespace {

// The index is part of id and name, so a surviving entry tells which position it had before the
// list was capped.
KvoJson incomingNamedList(const char* prefix, int count) {
    KvoJson list = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"id", prefix + std::to_string(i)}, {"name", prefix + std::to_string(i)}});
    }
    return list;
}

TEST(IncomingTeam, TextsAreCleanedAndListsCapped) {
    const std::string huge(3 * 1024 * 1024, 'n');
    // The space after \x07 also ends the hex escape; without it the B of Blau would be read as a
    // further hex digit. The input mixes control and direction characters, line breaks, a number,
    // a null and an entry that is no object.
    KvoJson team{{"id", "t1"},
                 {"name", "\x07 Blau\u202e" + huge},
                 {"category", "Senior\nElite"},
                 {"club", 17},
                 {"seasonLabel", "  Saison 2026  "},
                 {"musicSetup", "compact"},
                 {"segments", incomingNamedList("s", 3000)},
                 {"extraTracks", incomingNamedList("x", 250)},
                 {"mainPrograms",
                  {{{"id", "p1"}, {"name", "Kür\u2028" + huge}, {"segments", incomingNamedList("c", 501)}},
                   {{"id", "p2"}, {"name", nullptr}, {"segments", incomingNamedList("d", 2)}},
                   "not a program"}}};
    team["segments"][0]["name"] = "\u200fIntro\r\n" + huge;
    kvoCleanIncomingTeamJson(team);

    // The control characters and the leading space go before the length is cut: 4 letters of Blau
    // plus 116 n make 120.
    EXPECT_EQ(team["name"], "Blau" + std::string(116, 'n'));
    EXPECT_EQ(team["category"], "Senior Elite");
    EXPECT_EQ(team["club"], "17");
    EXPECT_EQ(team["seasonLabel"], "Saison 2026");
    EXPECT_EQ(team["musicSetup"], "compact");
    EXPECT_EQ(static_cast<qsizetype>(team["segments"].size()), kvoCutsPerProgramMax);
    // The direction mark vanishes, but the CR LF pair becomes a single space, so 6 characters plus
    // 114 n again give 120.
    EXPECT_EQ(team["segments"][0]["name"], "Intro " + std::string(114, 'n'));
    EXPECT_EQ(team["segments"][499]["id"], "s499");
    EXPECT_EQ(static_cast<qsizetype>(team["extraTracks"].size()), kvoExtraTracksPerTeamMax);
    EXPECT_EQ(team["extraTracks"][99]["name"], "x99");
    const KvoJson& programs = team["mainPrograms"];
    // The limit counts characters, not UTF-8 bytes: ü takes two bytes, yet 116 n still fit after
    // the four characters.
    EXPECT_EQ(programs[0]["name"], "Kür " + std::string(116, 'n'));
    EXPECT_EQ(static_cast<qsizetype>(programs[0]["segments"].size()), kvoCutsPerProgramMax);
    EXPECT_TRUE(programs[1]["name"].is_null()) << "an absent value stays absent";
    EXPECT_EQ(programs[1]["segments"].size(), 2u);
    // An entry that is no object keeps its place, so the positions of the other programs do not
    // shift.
    EXPECT_EQ(programs[2], "not a program");

    // What is read from it afterwards is bounded as well.
    const KvoTeam read = KvoTeam::fromJson(team);
    EXPECT_EQ(read.name().size(), kvoTeamTextMaxLength);
    EXPECT_LE(read.resolvedMainPrograms().first().segments().size(), kvoCutsPerProgramMax);

    KvoJson notATeam = KvoJson::array({1, 2});
    kvoCleanIncomingTeamJson(notATeam);
    EXPECT_EQ(notATeam, KvoJson::array({1, 2}));
}

TEST(IncomingTeam, ACutKeepsEverythingButItsNameCleaned) {
    // Revision and syncId must come through untouched, since the merge recognises versions of a
    // cut by their revision. The control characters in the name leave no space behind.
    const KvoSegment cut = KvoSegment::fromJson(KvoJson{
        {"name", "\u202eSprung\x01"}, {"start", 4.0}, {"end", 9.0}, {"syncId", "s2"}, {"revision", "r2"}});
    const KvoSegment cleaned = kvoCleanIncomingCut(cut);
    EXPECT_EQ(cleaned.name(), QStringLiteral("Sprung"));
    EXPECT_EQ(cleaned.syncId(), QStringLiteral("s2"));
    EXPECT_EQ(cleaned.revision(), QStringLiteral("r2"));
    EXPECT_EQ(cleaned.start(), 4.0);
    EXPECT_EQ(cleaned.end(), 9.0);
}

} // namespace
