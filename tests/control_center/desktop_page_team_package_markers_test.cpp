// Team packages from a device whose clock runs far ahead (or whose file says so): their markers
// come in as the receiving host's now, so that edits made here afterwards still count as newer.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_team_packages.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team.h"
#include "model/kvo_team_modified_marker.h"
#include "store/kvo_team_library.h"
#include "util/kvo_json.h"

#include <gtest/gtest.h>

namespace {

constexpr double markersYear3000 = 32'503'680'000.0;

KvoJson markersCut(const char* syncId, const char* name, double modifiedAt) {
    return KvoJson{{"name", name},     {"start", 0.0},     {"end", 2.0},
                   {"syncId", syncId}, {"revision", "r1"}, {"modifiedAt", modifiedAt}};
}

} // namespace

TEST(TeamPackageMarkers, MarkersFarAheadComeInAsNowAndLaterEditsHereWin) {
    KvoTestPage t;
    t.clock.setWallMicros(1'765'000'000'000'000);
    const double before = kvoNowMarker(t.clock);
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(
        KvoJson{{"id", "t1"}, {"name", "Sparks"}, {"teamModified", before - 60}, {"seasonEpoch", 5.0}})});
    t.page->teamLibrary().setCurrentId(QStringLiteral("t1"));
    t.clock.advance(1000);
    const double now = kvoNowMarker(t.clock);

    // As a standalone copy or another host uploads it: team markers, a field marker, the season
    // and a cut in the year 3000; a second team without a marker of its own takes the package's.
    const QString zip = t.root.path() + QStringLiteral("/in.zip");
    const KvoJson state{
        {"teams_ts", markersYear3000},
        {"teams",
         {{{"id", "t1"},
           {"name", "Sparks 3000"},
           {"teamModified", markersYear3000},
           {"seasonEpoch", markersYear3000},
           {"fieldMarkers", {{"volMain", {{"at", markersYear3000}, {"by", "kvo-far"}}}}},
           {"activeProgramId", "p1"},
           {"mainPrograms",
            {{{"id", "p1"}, {"name", "Kür"}, {"segments", {markersCut("s1", "Intro", markersYear3000)}}}}}},
          {{"id", "t2"}, {"name", "Jets"}}}}};
    kvoWriteZipFile(zip, {{QStringLiteral("studio_config.json"), kvoJsonIndented(state)}});
    const KvoJson answer = kvoWaitWhileIdling(
        t.page->_teamPackages->_importTeamZipBytes(zip, QStringLiteral("Tablet"), false),
        [&]() { t.clock.advance(50); }, 2000);
    ASSERT_EQ(answer["ok"], true) << answer;

    const KvoTeamList teams = t.page->teamLibrary().teams();
    ASSERT_EQ(teams.size(), 2);
    const KvoTeam& sparks = teams[0];
    EXPECT_EQ(sparks.name(), QStringLiteral("Sparks 3000")) << "the package's team is taken";
    const auto atNow = [&](std::optional<double> marker) {
        return marker && *marker >= now && !kvoMarkerBeyondLead(*marker, kvoNowMarker(t.clock));
    };
    EXPECT_TRUE(atNow(sparks.teamModified())) << sparks.teamModified().value_or(-1);
    EXPECT_TRUE(atNow(sparks.seasonEpoch()));
    const std::optional<KvoFieldMarker> volume = sparks.fieldMarkers().marker(kvoFieldKeyVolMain());
    EXPECT_TRUE(volume && atNow(volume->at));
    EXPECT_TRUE(atNow(sparks.segments().at(0).modifiedAt()));
    EXPECT_TRUE(atNow(teams[1].teamModified())) << "the package's own marker as well";

    // A volume set here a minute later carries a marker of its minute, not one after the year 3000.
    t.clock.advance(60'000);
    t.page->hostPlayback()._setMainVolume(33);
    const std::optional<KvoFieldMarker> edited =
        t.page->teamLibrary().teams()[0].fieldMarkers().marker(kvoFieldKeyVolMain());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->at, kvoNowMarker(t.clock));
}
