/*
 * Checks how a state map, as read from the state file or received from a server, turns into the
 * page's teams, volumes, settings and sync lists. The first four tests call the readers and rules
 * directly with values. The others hand whole maps to a test page, mostly through
 * applyStateData(), and read the result back from the library, the playback, the host server and
 * the sync part. Saves are requested during an apply and written later, so a test must settle them
 * before it looks at the state file. Time comes from the page's test clock, which the tests set
 * and advance themselves.
 */
#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "audio/kvo_host_playback.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "model/kvo_team_modified_marker.h"
#include "server/kvo_host_server.h"
#include "server/kvo_read_command_int.h"
#include "store/kvo_state_apply.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The name becomes "Team a" for the id "a"; a later test searches the state file for that text.
KvoJson teamWithVolumes(const char* id, int volMain, int volCz) {
    KvoJson team = kvoTeamMap(QString::fromLatin1(id), QStringLiteral("Team ") + QLatin1String(id));
    team["volMain"] = volMain;
    team["volCz"] = volCz;
    return team;
}

// Every team gets the volumes 80 and 70, so a test can put other volumes at the top of the map and
// see which ones win.
KvoJson mapWithTeams(std::initializer_list<const char*> ids) {
    KvoJson teams = KvoJson::array();
    for (const char* id : ids) {
        teams.push_back(teamWithVolumes(id, 80, 70));
    }
    return KvoJson::object({{"teams", teams}});
}

} // namespace

TEST(KvoStateApply, TeamListDropsDebugLightningAndNonMapEntries) {
    KvoJson map = mapWithTeams({"a", "debug-lightning", "b"});
    // Entries that are not maps are dropped one by one and do not spoil the list: of five entries,
    // "a" and "b" remain.
    map["teams"].push_back(42);
    map["teams"].push_back("c");
    const auto teams = kvoReadAppliedTeamList(map);
    ASSERT_TRUE(teams.has_value());
    ASSERT_EQ(teams->size(), 2);
    EXPECT_EQ(teams->at(1).id(), QStringLiteral("b"));
    // A wrong type gives no list at all, which is not the same as an empty list: an empty one
    // takes the place of the teams and unsets the current team, while without one the teams stay.
    EXPECT_FALSE(kvoReadAppliedTeamList(KvoJson::object({{"teams", "a"}})).has_value());
    EXPECT_FALSE(kvoReadAppliedTeamList(KvoJson::array()).has_value());
}

TEST(KvoStateApply, IncomingCurrentIdAgainstAPendingLocalSelection) {
    const std::int64_t selectedAt = 50'000'000;
    KvoTeamList teams;
    for (const char* id : {"A", "B"}) {
        teams.append(KvoTeam::fromJson(kvoTeamMap(QString::fromLatin1(id), QStringLiteral("x"))));
    }
    // In order: the current id, the last id taken over from an incoming state, the id chosen
    // locally and not yet confirmed, and the time of that choice. An ignored incoming id leaves
    // all four as they were.
    const KvoTeamSelectionFields pendingB{QStringLiteral("B"), std::nullopt, QStringLiteral("B"), selectedAt};
    struct Case {
        const char* what;
        KvoTeamSelectionFields before;
        const char* incoming;
        std::int64_t afterMicros;
        KvoTeamSelectionFields expected;
    };
    // The hold ends at exactly 4'000'000 microseconds: one less still ignores A. When A wins, the
    // pending B and its time stay in place; only an incoming B clears them. For an unknown id such
    // as Z the second field keeps Z as received, while the current id falls back to the first
    // team. An empty text counts as no incoming id.
    const Case cases[] = {
        {"1 s after selecting B, A is ignored", pendingB, "A", 1'000'000, pendingB},
        {"just under 4 s it still is", pendingB, "A", 3'999'999, pendingB},
        {"after 4 s A wins",
         pendingB,
         "A",
         4'000'000,
         {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), selectedAt}},
        {"B confirms the selection",
         pendingB,
         "B",
         1'000'000,
         {QStringLiteral("B"), QStringLiteral("B"), {}, {}}},
        {"no incoming id keeps B", pendingB, "", 1'000'000, pendingB},
        {"unknown id falls back to the first team",
         {},
         "Z",
         0,
         {QStringLiteral("A"), QStringLiteral("Z"), {}, {}}},
        {"no id and no current: first team", {}, "", 0, {QStringLiteral("A"), {}, {}, {}}},
        {"current that is gone: first team",
         {QStringLiteral("gone"), {}, {}, {}},
         "",
         0,
         {QStringLiteral("A"), {}, {}, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoApplyIncomingCurrentId(c.before, QString::fromLatin1(c.incoming), teams,
                                            selectedAt + c.afterMicros),
                  c.expected)
            << c.what;
    }
    // Even an existing current id cannot stay here, as there is no first team to fall back to.
    EXPECT_EQ(kvoApplyIncomingCurrentId({QStringLiteral("A"), {}, {}, {}}, QString(), {}, 0).currentId,
              std::nullopt)
        << "an empty team list unsets the current team";
}

TEST(KvoStateApply, ReadersAndNormalisers) {
    EXPECT_TRUE(kvoReadStateBool(KvoJson(2), false)) << "a number is true unless 0";
    EXPECT_FALSE(kvoReadStateBool(KvoJson(0.0), true));
    EXPECT_TRUE(kvoReadStateBool(KvoJson(" YES "), false));
    // Text that is no known word for yes or no gives the default, so both defaults are tried.
    EXPECT_TRUE(kvoReadStateBool(KvoJson("maybe"), true));
    EXPECT_FALSE(kvoReadStateBool(KvoJson("maybe"), false));
    // A count cannot be negative, so -3 becomes 0 and not the default 5; the default is only for
    // values that cannot be read.
    EXPECT_EQ(kvoReadStateCount(KvoJson(-3), 5), 0);
    EXPECT_EQ(kvoReadStateCount(KvoJson(2.5), 0), 3);
    EXPECT_EQ(kvoReadStateCount(KvoJson("x"), 4), 4);
    // Halves round away from zero: -2.5 gives -3, where cutting off would give -2. Unlike a count,
    // a command number may be negative. A bool is not taken as a number and gives the default.
    EXPECT_EQ(kvoReadCommandInt(KvoJson(-2.5), 0), -3);
    EXPECT_EQ(kvoReadCommandInt(KvoJson(" 12 "), 0), 12);
    EXPECT_EQ(kvoReadCommandInt(KvoJson(nullptr), 9), 9);
    EXPECT_EQ(kvoReadCommandInt(KvoJson(true), 9), 9);
    // The result is text: "Infinity" or a number from 1 to 5. Null means endless, while unreadable
    // text means once. Numbers are brought into the range, so -4 gives "1" and 9 gives "5".
    const std::pair<KvoJson, const char*> repeats[] = {{nullptr, "Infinity"},
                                                       {"∞", "Infinity"},
                                                       {"INFINITY", "Infinity"},
                                                       {"abc", "1"},
                                                       {0, "1"},
                                                       {-4, "1"},
                                                       {9, "5"},
                                                       {"3", "3"}};
    for (const auto& [value, expected] : repeats) {
        EXPECT_EQ(kvoNormalizeCzRepeat(value), QString::fromUtf8(expected)) << value.dump();
    }
    // The value goes to the nearest multiple of 5 and stays within 5 to 50: 7 gives 5 and 8 gives
    // 10, while 0 is raised to 5 and 99 lowered to 50.
    const std::pair<int, int> thresholds[] = {{7, 5}, {8, 10}, {47, 45}, {48, 50}, {0, 5}, {99, 50}};
    for (const auto& [in, out] : thresholds) {
        EXPECT_EQ(kvoNormalizeExtraTrackPlayedThresholdPercent(in), out) << in;
    }
}

TEST(KvoStateApply, FollowUpsOnlyForANonEmptyListAndNoWarmUpDuringTheIntro) {
    const KvoTeamList one{KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A")))};
    // No list and an empty list lead to the same result, the default set of follow-ups. With a
    // team, a running intro turns off the first flag alone, the warm-up.
    EXPECT_EQ(kvoApplyFollowUps(std::nullopt, false), KvoApplyFollowUps{});
    EXPECT_EQ(kvoApplyFollowUps(KvoTeamList{}, false), KvoApplyFollowUps{});
    EXPECT_EQ(kvoApplyFollowUps(one, false), (KvoApplyFollowUps{true, true, true, true}));
    EXPECT_EQ(kvoApplyFollowUps(one, true), (KvoApplyFollowUps{false, true, true, true}));
}

TEST(DesktopPageApplyState, AppliesTeamsStatusAndVolumesOfTheCurrentTeam) {
    KvoTestPage t;
    auto& page = *t.page;
    KvoJson map = mapWithTeams({"a", "debug-lightning", "b"});
    // No team has this id, so the first team becomes the current one. The volume of 10 below must
    // lose against that team's own 80.
    map["currentId"] = "nobody";
    map["volMain"] = 10;
    page.teamLibrary().applyStateData(map, QStringLiteral("Lokal"));
    EXPECT_EQ(page.teamLibrary().teams().size(), 2);
    EXPECT_EQ(page.teamLibrary().currentId(), QStringLiteral("a"));
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("Lokal: 2 Teams geladen"));
    EXPECT_EQ(std::make_pair(page.hostPlayback().state()._volMain, page.hostPlayback().state()._volCz),
              std::make_pair(80, 70))
        << "the team's own volumes";
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile())) << "a non-empty list is saved";

    // Without teams there is no team to supply volumes, so those of the map count: 120 is capped
    // at 100, and the text "40" is read as a number.
    page.teamLibrary().applyStateData(
        KvoJson::object({{"teams", KvoJson::array()}, {"volMain", 120}, {"volCz", "40"}}),
        QStringLiteral("Server"));
    EXPECT_FALSE(page.teamLibrary().currentId().has_value());
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("Keine Teams gefunden"));
    EXPECT_EQ(std::make_pair(page.hostPlayback().state()._volMain, page.hostPlayback().state()._volCz),
              std::make_pair(100, 40));
    // Settling gives a save, had one been requested, the chance to reach the file. The file must
    // still hold the teams of the first apply.
    kvoSettle();
    EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains("Team a")) << "an empty list starts no save";
}

TEST(DesktopPageApplyState, SettingsPowerDialogAndPellarLists) {
    KvoTestPage t;
    auto& page = *t.page;
    // Each field gets a value first, so that the checks can tell apart what an apply clears, keeps
    // or replaces. Only the snooze time is cleared when its key is missing.
    page._pellar->_pellarNoticeSnoozedUntil = 5;
    page._pellar->_pellarOutbox = {KvoJson::object({{"id", "keep"}})};
    page._pellar->_pellarSeenEventIds.insert(QStringLiteral("old"));
    page._pellar->_pellarLastNotice = KvoJson::object({{"n", 1}});
    // Most values here are out of range or of another type than usual: 9 repeats become "5", 0
    // minutes become 1 and the text "48" becomes 50. The dialog is opened without a source, which
    // then reads "Remote".
    page.teamLibrary().applyStateData(
        KvoJson::object(
            {{"hostName", "  Halle 2 "},
             {"czRepeat", 9},
             {"extraTrackPlayedVisibleMinutes", 0},
             {"extraTrackPlayedThresholdPercent", "48"},
             {"powerDialogOpen", "yes"},
             {"remoteOnlineCount", 3},
             {"pellarDeferredEvents", KvoJson::array({KvoJson::object({{"id", "e"}}), 5, "x"})},
             // Ids only: a map or an over-long text is no event id.
             {"pellarSeenEventIds",
              KvoJson::array({"n1", 7, KvoJson::object({{"big", "value"}}), std::string(129, 'x')})},
             {"pellarSongDecisions", KvoJson::object({{"v1", KvoJson::object({{"d", 1}})}, {"v2", 3}})},
             {"pellarLastNotice", "not a map"}}),
        QStringLiteral("Server"));
    EXPECT_EQ(page.hostServer().hostName(), QStringLiteral("Halle 2"));
    EXPECT_EQ(page.hostPlayback().state()._czRepeat, QStringLiteral("5"));
    EXPECT_EQ(page.hostPlayback().state()._extraTrackPlayedVisibleMinutes, 1);
    EXPECT_EQ(page.hostPlayback().state()._extraTrackPlayedThresholdPercent, 50);
    EXPECT_TRUE(page.hostServer().powerDialogOpen());
    EXPECT_EQ(page.hostServer().powerDialogSource(), QStringLiteral("Remote"));
    EXPECT_EQ(page.hostServer().remoteOnlineCount(), 3);
    EXPECT_FALSE(page._pellar->_pellarNoticeSnoozedUntil.has_value()) << "a missing snooze time clears it";
    EXPECT_EQ(page._pellar->_pellarOutbox.size(), 1u) << "a missing list stays";
    // Entries that are not maps are left out, and the rest of the list is still taken.
    EXPECT_EQ(page._pellar->_pellarDeferredEvents, std::vector<KvoJson>{KvoJson::object({{"id", "e"}})});
    // The incoming list replaces the old one, so "old" is gone. The number 7 is kept as the text
    // "7", and the ids stay in the order they came in.
    EXPECT_EQ(page._pellar->_pellarSeenEventIds.values(), QStringList({"n1", "7"}));
    // A decision that is not a map keeps its key but becomes an empty map.
    EXPECT_EQ(page._pellar->_pellarSongDecisions,
              KvoJson::object({{"v1", KvoJson::object({{"d", 1}})}, {"v2", KvoJson::object()}}));
    // Unlike a missing snooze time, a notice of the wrong type changes nothing.
    EXPECT_EQ(page._pellar->_pellarLastNotice, KvoJson::object({{"n", 1}}));
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("Keine Teams gefunden"))
        << "rewritten even without a team list";
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "no team list, no save";

    // From here on the page counts its own settings as loaded. That shields the host name from
    // incoming states, but not the other values: 99 minutes still arrive and are capped at 20.
    page._desktopSettingsLoaded = true;
    page.teamLibrary().applyStateData(
        KvoJson::object({{"hostName", "Anders"},
                         {"powerDialogOpen", "maybe"},
                         {"powerDialogSource", "Tablet"},
                         {"extraTrackPlayedVisibleMinutes", 99},
                         {"pellarNoticeSnoozedUntil", "2025-03-14T07:05:09.250"}}),
        QStringLiteral("Server"));
    EXPECT_EQ(page.hostServer().hostName(), QStringLiteral("Halle 2"))
        << "loaded settings keep the host name";
    EXPECT_TRUE(page.hostServer().powerDialogOpen()) << "\"maybe\" keeps the current value";
    EXPECT_EQ(page.hostServer().powerDialogSource(), QStringLiteral("Tablet"));
    EXPECT_EQ(page.hostPlayback().state()._extraTrackPlayedVisibleMinutes, 20);
    EXPECT_TRUE(page._pellar->_pellarNoticeSnoozedUntil.has_value());
}

TEST(DesktopPageApplyState, PendingSelectionHoldsForFourSecondsOnThePage) {
    KvoTestPage t;
    auto& page = *t.page;
    // The map names no current id, so A, the first team, becomes the current one before B is
    // chosen.
    page.teamLibrary().applyStateData(mapWithTeams({"A", "B"}), QStringLiteral("Lokal"));
    page.teamLibrary().setCurrentId(QStringLiteral("B"));
    // The pending entry with its time is what holds B against the server; the time must come from
    // the same clock that the apply reads.
    page.teamLibrary().setPendingTeamSelection(QStringLiteral("B"), t.clock.nowMicros());
    t.clock.advance(1000);
    // The map carries no team list, so the teams of the first apply stay and A can still be found.
    page.teamLibrary().applyStateData(KvoJson::object({{"currentId", "A"}}), QStringLiteral("Server"));
    EXPECT_EQ(page.teamLibrary().currentId(), QStringLiteral("B"));
    // advance() takes milliseconds: 1000 + 3000 make exactly 4 s since the choice, the first
    // moment at which A wins.
    t.clock.advance(3000);
    page.teamLibrary().applyStateData(KvoJson::object({{"currentId", "A"}}), QStringLiteral("Server"));
    EXPECT_EQ(page.teamLibrary().currentId(), QStringLiteral("A"));
}

TEST(DesktopPageApplyState, PlayedMarksArePrunedWithTheNewVisibleTime) {
    KvoTestPage t;
    auto& page = *t.page;
    const auto now = t.clock.nowMicros();
    // One minute is 60'000'000 microseconds. The two marks lie on both sides of the limit: that
    // age stays, one microsecond more is removed. The minute arrives in the same map, so it must
    // be stored before the marks are pruned.
    page.hostPlayback().state()._playedExtraTracks.insertOrAssign(QStringLiteral("edge"), now - 60'000'000);
    page.hostPlayback().state()._playedExtraTracks.insertOrAssign(QStringLiteral("old"), now - 60'000'001);
    page.teamLibrary().applyStateData(KvoJson::object({{"extraTrackPlayedVisibleMinutes", 1}}),
                                      QStringLiteral("Server"));
    EXPECT_TRUE(page.hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("edge")))
        << "a mark exactly at the limit stays";
    EXPECT_FALSE(page.hostPlayback().state()._playedExtraTracks.contains(QStringLiteral("old")));
}

TEST(DesktopPageApplyState, AClosedPageChangesNothingAndStartsNothing) {
    KvoTestPage t;
    auto& page = *t.page;
    // t still holds the page after dispose(), so its parts can be asked. The status must remain
    // the text of a page that has applied nothing yet.
    page.dispose();
    page.teamLibrary().applyStateData(mapWithTeams({"a"}), QStringLiteral("Lokal"));
    EXPECT_TRUE(page.teamLibrary().teams().isEmpty());
    EXPECT_EQ(page.teamLibrary().teamDataStatus(), QStringLiteral("Lade Teamdaten..."));
    EXPECT_FALSE(QFileInfo::exists(t.stateFile()));
}

// Every applied team can be addressed by an id of its own, and markers from a clock far ahead are
// taken as now, whichever door the state came in by (the state file, the own server, an import).
TEST(DesktopPageApplyState, TeamsWithoutIdGetOneAndMarkersFarAheadComeInAsNow) {
    KvoTestPage t;
    // The clock is set before the marker is read and is not moved afterwards, so a marker taken as
    // now must equal it exactly.
    t.clock.setWallMicros(1'765'000'000'000'000);
    const double now = kvoNowMarker(t.clock);
    constexpr double year3000 = 32'503'680'000.0;
    // Three forms of a team: one without an id, one whose id is only a space, and one with an id
    // and a marker slightly in the past that has to come through unchanged.
    KvoJson teams = KvoJson::array({KvoJson{{"name", "Anna"}, {"teamModified", year3000}},
                                    KvoJson{{"id", " "}, {"name", "Berta"}},
                                    KvoJson{{"id", "c"}, {"name", "Clara"}, {"teamModified", now - 5}}});
    // Markers also sit inside a team, on its segments, and follow the same rule there.
    teams[1]["segments"] = KvoJson::array(
        {KvoJson{{"name", "Intro"}, {"start", 0}, {"end", 2}, {"syncId", "s1"}, {"modifiedAt", year3000}}});
    t.page->teamLibrary().applyStateData(KvoJson{{"teams", teams}}, QStringLiteral("Lokal"));

    const KvoTeamList& applied = t.page->teamLibrary().teams();
    ASSERT_EQ(applied.size(), 3);
    QSet<QString> ids;
    for (const KvoTeam& team : applied) {
        EXPECT_FALSE(team.id().trimmed().isEmpty()) << team.name().toStdString();
        // The set drops duplicates, so three ids remain only if all of them differ.
        ids.insert(team.id());
    }
    EXPECT_EQ(ids.size(), 3) << "each an id of its own";
    EXPECT_EQ(applied[2].id(), QStringLiteral("c"));
    // The map names no current id, so the first team is chosen, which works only because it has
    // been given an id by then.
    EXPECT_EQ(t.page->teamLibrary().currentId(), applied[0].id()) << "the first team can be selected";
    EXPECT_EQ(applied[0].teamModified(), now);
    EXPECT_EQ(applied[1].segments().at(0).modifiedAt(), now);
    EXPECT_EQ(applied[2].teamModified(), now - 5) << "a marker within the lead stays";
    // A generated id has to reach the file, or the team could come back under a different id at
    // the next load.
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
    EXPECT_TRUE(kvoReadFileBytes(t.stateFile()).contains(kvoToUtf8(applied[0].id()).c_str()))
        << "the ids are saved";
}

// A team is selected and addressed by its id, and the start keeps only a library with a named team:
// every team of a loaded state file or of a pushed state has an id of its own, a pushed team has a
// name, and they keep both across a restart. The first team of an id keeps it. (A stored team keeps
// its name as stored: the folder of a nameless team is named after its id.)
TEST(DesktopPageApplyState, EveryLoadedOrPushedTeamHasAnIdOfItsOwnAndANameAcrossARestart) {
    using Teams = std::vector<std::pair<std::string, std::string>>; // id, name
    // given is the list as it comes in, kept is the list expected both right after the apply and
    // after a restart, in the same order.
    struct Case {
        const char* name;
        Teams given;
        Teams kept;
        bool pushOnly; // the rule of a push
    };
    // A repeated id gets the first free suffix from 2 upwards. Free means unused in the whole
    // list, including later teams: with "pd", "pd" and "pd-2", the second team skips to "pd-3" and
    // the last one keeps its "pd-2". Ids are compared without the spaces around them, so " pd "
    // counts as a second "pd".
    const Case cases[] = {
        {"two of one id", {{"pd", "Anna"}, {"pd", "Berta"}}, {{"pd", "Anna"}, {"pd-2", "Berta"}}, false},
        {"three of one id",
         {{"pd", "Anna"}, {"pd", "Berta"}, {"pd", "Clara"}},
         {{"pd", "Anna"}, {"pd-2", "Berta"}, {"pd-3", "Clara"}},
         false},
        {"an id that is another's second form",
         {{"pd", "Anna"}, {"pd", "Berta"}, {"pd-2", "Clara"}},
         {{"pd", "Anna"}, {"pd-3", "Berta"}, {"pd-2", "Clara"}},
         false},
        {"one id with spaces around",
         {{"pd", "Anna"}, {" pd ", "Berta"}},
         {{"pd", "Anna"}, {"pd-2", "Berta"}},
         false},
        {"a blank name beside a named team",
         {{"a", "Anna"}, {"x", " "}},
         {{"a", "Anna"}, {"x", "Unbenannt"}},
         true},
        {"the only team with a blank name", {{"x", " "}}, {{"x", "Unbenannt"}}, true},
    };
    for (const Case& c : cases) {
        for (const bool pushed : {false, true}) {
            // A blank name is replaced only on a push, so these cases do not hold for the state
            // file.
            if (c.pushOnly && !pushed) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + (pushed ? ", pushed" : ", from the state file"));
            KvoTestPage t;
            // A library saved before: what the start would fall back to.
            t.page->teamLibrary().setTeams(
                {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("old"), QStringLiteral("Alt")))});
            // The save is awaited, so the older library is on disk before the new state arrives.
            // If the new one were refused or not saved, "old" would turn up in the comparison
            // below.
            kvoWait(t.page->teamLibrary().saveLocalState());
            KvoJson teams = KvoJson::array();
            for (const auto& [id, name] : c.given) {
                teams.push_back({{"id", id}, {"name", name}});
            }
            // The two ways in: a push goes through the host server's handler, while the other way
            // overwrites the state file and lets the library load it.
            if (pushed) {
                kvoWait(t.page->hostServer()._applyNativePushState(KvoJson{{"teams", teams}}));
            } else {
                kvoWriteFileBytes(t.stateFile(), kvoJsonCompact(KvoJson{{"teams", teams}}));
                kvoWait(t.page->teamLibrary().loadLocalState());
            }
            // The restart reads the file again, so the ids and names given during the apply must
            // be written before it.
            ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
            for (const bool restarted : {false, true}) {
                SCOPED_TRACE(restarted ? "after a restart" : "before a restart");
                if (restarted) {
                    // The page is reached through t.page each time, with no reference kept as in
                    // the other tests, so nothing here holds on to the page from before the
                    // restart.
                    t.restart();
                    kvoWait(t.page->teamLibrary().loadLocalState());
                }
                Teams kept;
                for (const KvoTeam& team : t.page->teamLibrary().teams()) {
                    kept.emplace_back(team.id().toStdString(), team.name().toStdString());
                }
                // The lists are compared in order, so teams that swapped places or ids would fail
                // as well.
                EXPECT_EQ(kept, c.kept);
                for (const auto& [id, name] : c.kept) {
                    // If two teams still shared an id, the lookup could reach only one of them. A
                    // missing team reads "(none)", so it is told apart from one with a wrong name.
                    const std::optional<KvoTeam> found =
                        t.page->teamLibrary().teamById(QString::fromStdString(id));
                    EXPECT_EQ(found ? found->name().toStdString() : std::string("(none)"), name)
                        << "addressed by its id " << id;
                }
            }
        }
    }
}
