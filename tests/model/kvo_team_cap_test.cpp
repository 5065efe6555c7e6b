/*
 * Checks the cap of 300 teams on a change of the team count and on a JSON list of teams from
 * another device.
 */
#include "model/kvo_team_cap.h"

#include <gtest/gtest.h>

// A library already over the cap may stay as it is or shrink, so 305 to 304 passes while 305 to
// 306 is refused.
TEST(TeamCap, RefusesOnlyChangesThatAddTeamsPastTheCap) {
    const struct {
        qsizetype before;
        qsizetype after;
        bool refused;
    } cases[] = {
        {0, 300, false},  {299, 300, false}, {300, 300, false}, {300, 301, true},  {0, 301, true},
        {299, 301, true}, {305, 305, false}, {305, 306, true},  {305, 304, false}, {1, 3001, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoTeamCapRefuses(c.before, c.after), c.refused) << c.before << " -> " << c.after;
    }
}

TEST(TeamCap, AListFromAnotherDeviceHoldsWhatALibraryHolds) {
    KvoJson teams = KvoJson::array();
    for (qsizetype i = 0; i < kvoTeamsMax; ++i) {
        teams.push_back(KvoJson::object());
    }
    EXPECT_FALSE(kvoTooManyIncomingTeams(teams));
    teams.push_back(KvoJson::object());
    EXPECT_TRUE(kvoTooManyIncomingTeams(teams));
    // An object is not a list of teams, so it does not count as too many.
    EXPECT_FALSE(kvoTooManyIncomingTeams(KvoJson::object()));
    EXPECT_EQ(kvoTooManyTeamsText(301), QStringLiteral("zu viele Teams (301, höchstens 300)"));
}
