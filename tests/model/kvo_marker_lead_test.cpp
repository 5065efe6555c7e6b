// Markers from another device's clock: at most a day ahead of this host's, else taken as now.
#include "model/kvo_marker_lead.h"
#include "model/kvo_team.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The half second is exactly representable as a double, so the replaced markers can be compared
// for equality.
constexpr double leadNow = 1'765'000'000.5;
constexpr double leadDay = 24.0 * 60 * 60;
constexpr double year3000 = 32'503'680'000.0;

// A failed parse is reported by EXPECT because the fatal ASSERT macros need a function returning
// void; the caller then goes on with a null value.
KvoJson leadParse(const char* text) {
    const KvoJsonResult result = kvoParseJson(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text;
    return result.value.value_or(KvoJson());
}

} // namespace

// The limit is tested one second to either side of 86400 s, leaving the exact edge open. NaN needs
// care, because a plain greater-than comparison with it is false and would let it through.
TEST(KvoMarkerLead, ADayAheadIsTheLimit) {
    EXPECT_FALSE(kvoMarkerBeyondLead(leadNow, leadNow));
    EXPECT_FALSE(kvoMarkerBeyondLead(0.0, leadNow));
    EXPECT_FALSE(kvoMarkerBeyondLead(leadNow + leadDay - 1, leadNow));
    EXPECT_TRUE(kvoMarkerBeyondLead(leadNow + leadDay + 1, leadNow));
    EXPECT_TRUE(kvoMarkerBeyondLead(std::numeric_limits<double>::infinity(), leadNow));
    EXPECT_TRUE(kvoMarkerBeyondLead(std::numeric_limits<double>::quiet_NaN(), leadNow));
    EXPECT_EQ(kvoMarkerWithinLead(leadNow + 3600, leadNow), leadNow + 3600);
    // A marker too far ahead falls back to now itself, not to the latest time allowed.
    EXPECT_EQ(kvoMarkerWithinLead(year3000, leadNow), leadNow);
}

// Every marker of a team from another device that lies beyond the limit becomes now; markers
// within it, values that are no markers and everything else stay as they came.
TEST(KvoMarkerLead, ATeamFromAClockFarAheadIsTakenAsNow) {
    // Markers come here as numbers, as text and as objects with an at value. Text with a decimal
    // comma counts for a cut's modifiedAt, and its replacement is a number. The cut at 1765000100
    // is 99.5 s ahead and stays, and so does morgen, which is no number.
    KvoJson team = leadParse(R"({
        "id": "t1", "name": "Sparks", "volMain": 40,
        "teamModified": 32503680000, "_ts": "32503680000.5", "seasonEpoch": 32503680000,
        "fieldMarkers": {"others": 32503680000, "volMain": {"at": 32503680000, "by": "kvo-x"},
                         "volCz": {"at": 1765000000, "by": "kvo-y"}, "meta": {"at": "morgen"}},
        "segments": [{"name": "A", "syncId": "s1", "modifiedAt": 32503680000},
                     {"name": "B", "syncId": "s2", "modifiedAt": "32503680000,5"},
                     {"name": "C", "syncId": "s3", "modifiedAt": 1765000100}],
        "mainPrograms": [{"id": "p1", "segments": [{"name": "A", "syncId": "s1", "modifiedAt": 32503680000},
                                                    {"name": "D", "syncId": "s4"}]}],
        "extraTracks": [{"id": "x1", "name": "Einmarsch", "track": "x.mp3"}]
    })");
    const KvoJson brought = kvoTeamMapWithinLead(team, leadNow);

    // Starting from a copy of the input makes the comparison also catch a change to a value that
    // had to stay.
    KvoJson expected = team;
    expected["teamModified"] = leadNow;
    expected["_ts"] = leadNow;
    expected["seasonEpoch"] = leadNow;
    expected["fieldMarkers"]["others"] = leadNow;
    expected["fieldMarkers"]["volMain"]["at"] = leadNow;
    expected["segments"][0]["modifiedAt"] = leadNow;
    expected["segments"][1]["modifiedAt"] = leadNow;
    expected["mainPrograms"][0]["segments"][0]["modifiedAt"] = leadNow;
    EXPECT_EQ(brought, expected);

    const KvoTeam read = KvoTeam::fromJson(brought);
    EXPECT_EQ(read.teamModified(), leadNow);
    EXPECT_EQ(read.seasonEpoch(), leadNow);
    // Replacing the time leaves the author of the marker in place.
    EXPECT_EQ(read.fieldMarkers().marker(kvoFieldKeyVolMain()), (KvoFieldMarker{leadNow, "kvo-x"}));
    EXPECT_EQ(read.fieldMarkers().marker(kvoFieldKeyVolCz()), (KvoFieldMarker{1765000000, "kvo-y"}));

    // 1765003600 is 3599.5 s ahead of leadNow, well inside the day.
    const KvoJson fine = leadParse(R"({"id": "t2", "teamModified": 1765003600, "seasonEpoch": 5})");
    EXPECT_EQ(kvoTeamMapWithinLead(fine, leadNow), fine);
    EXPECT_EQ(kvoTeamMapWithinLead(KvoJson(3), leadNow), KvoJson(3));
}

TEST(KvoMarkerLead, AStateFromAClockFarAheadIsTakenAsNow) {
    const KvoJson state = leadParse(R"({
        "teams_ts": 32503680000, "server_ts": 1765000000, "teamsModified": "32503680000",
        "teams": [{"id": "t1", "teamModified": 32503680000}, 7],
        "currentId": "t1"
    })");
    // Both the state's own markers and those inside its teams are brought back. The entry 7 is no
    // team and passes through, and server_ts lies half a second in the past, so it keeps its
    // value.
    KvoJson expected = state;
    expected["teams_ts"] = leadNow;
    expected["teamsModified"] = leadNow;
    expected["teams"][0]["teamModified"] = leadNow;
    EXPECT_EQ(kvoStateMapWithinLead(state, leadNow), expected);
    EXPECT_EQ(kvoStateMapWithinLead(KvoJson::array(), leadNow), KvoJson::array());
}
