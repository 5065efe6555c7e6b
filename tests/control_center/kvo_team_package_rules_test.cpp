/*
 * Tests the rules for importing a team package on JSON values alone, without files. The merge
 * takes the package's state and a KvoTeamMergeLocal with the library's teams, matches teams by id
 * or, without one, by name, and lets modification markers decide whose version stays. Helpers
 * around it must agree with it: kvoGivePackageTeamsIds has to hand out the ids the merge stores,
 * and the preview has to call the same teams new or updated. Further tests cover media references
 * and the sender's keys that are removed.
 */
#include "control_center/kvo_team_package_rules.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace {

// Without a modified value the key is left out altogether, not set to 0 or null; the cases about
// teams without a marker rely on that.
KvoJson team(const char* id, const char* name, std::optional<double> modified = std::nullopt) {
    KvoJson map{{"id", id}, {"name", name}};
    if (modified) {
        map["teamModified"] = *modified;
    }
    return map;
}

} // namespace

TEST(TeamPackageRules, FormatsByteSizes) {
    // Units are steps of 1024: 1536 / 1024 gives "1.5 KB". The decimal shown for 1.0, 1.5 and 5.0
    // is gone in the cases from 10 up, and 1023 * 1024 bytes still read as KB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10240, "10 KB"},
        {1024 * 1023, "1023 KB"},
        {5 * 1024 * 1024, "5.0 MB"},
        {20 * 1024 * 1024, "20 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(_formatByteSize(bytes), QString::fromUtf8(text)) << bytes;
    }
}

TEST(TeamPackageRules, RewritesOnlyTrackAndCzTrackValues) {
    const KvoJson state = {{"teams",
                            {{{"track", "a\\b.mp3"},
                              {"name", "a\\b.mp3"},
                              {"czTrack", "c.mp3"},
                              {"extraTracks", {{{"track", "a\\b.mp3"}}}},
                              {"list", {"a\\b.mp3"}}}}}};
    // The new path is given with a backslash and expected back with a slash, so the result is
    // normalised, not just copied. c.mp3 is not in the map and stays.
    const QMap<QString, QString> paths{{QStringLiteral("a\\b.mp3"), QStringLiteral("x\\b.mp3")}};
    const KvoJson out = rewriteTeamPackageMediaReferences(state, paths);
    const KvoJson& t = out["teams"][0];
    EXPECT_EQ(t["track"], "x/b.mp3");
    EXPECT_EQ(t["name"], "a\\b.mp3");
    EXPECT_EQ(t["czTrack"], "c.mp3");
    EXPECT_EQ(t["extraTracks"][0]["track"], "x/b.mp3");
    EXPECT_EQ(t["list"][0], "a\\b.mp3");
    EXPECT_EQ(state["teams"][0]["track"], "a\\b.mp3") << "the input is left alone";
}

TEST(TeamPackageRules, MergesByKeyAndMarkers) {
    struct Case {
        const char* name;
        KvoJson local;
        KvoJson incoming;
        KvoJson stateExtra;
        // Compared with the package's teams_ts when neither team has a marker: 50 against 40
        // replaces, 30 does not, and without teams_ts the local team stays.
        double referenceTime;
        std::vector<std::string> expectedNames; // merged order
    };
    const KvoJson none = KvoJson::object();
    // With markers on both sides the package wins from equality on: 11 and 10 replace a local 10,
    // 9 does not. In the last case the second "a" is not weighed against the first but becomes
    // a-2, which the library holds behind a; its marker 4 beats 1, so it replaces Old 2 and no
    // third team appears.
    const Case cases[] = {
        {"newer replaces in place",
         {team("a", "Old", 10), team("b", "B", 10)},
         {team("a", "New", 11)},
         none,
         0,
         {"New", "B"}},
        {"equal marker replaces", {team("a", "Old", 10)}, {team("a", "New", 10)}, none, 0, {"New"}},
        {"older keeps local", {team("a", "Old", 10)}, {team("a", "New", 9)}, none, 0, {"Old"}},
        {"incoming without marker keeps local", {team("a", "Old", 10)}, {team("a", "New")}, none, 0, {"Old"}},
        {"incoming marker, local none replaces", {team("a", "Old")}, {team("a", "New", 1)}, none, 0, {"New"}},
        {"both none, package marker after local",
         {team("a", "Old")},
         {team("a", "New")},
         {{"teams_ts", 50.0}},
         40,
         {"New"}},
        {"both none, package marker before local",
         {team("a", "Old")},
         {team("a", "New")},
         {{"teams_ts", 30.0}},
         40,
         {"Old"}},
        {"both none, no package marker", {team("a", "Old")}, {team("a", "New")}, none, 40, {"Old"}},
        {"match by lower-case name without id",
         {team("", "Tigers", 1)},
         {team("", " tigers ", 2)},
         none,
         0,
         {" tigers "}},
        {"new team appended", {team("a", "A")}, {team("b", "B")}, none, 0, {"A", "B"}},
        {"second with same id is a team of its own",
         {},
         {team("a", "First", 5), team("a", "Second", 4)},
         none,
         0,
         {"First", "Second"}},
        {"second with same id takes the id made free",
         {team("a", "Old", 1), team("a-2", "Old 2", 1)},
         {team("a", "First", 5), team("a", "Second", 4)},
         none,
         0,
         {"First", "Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoJson state = c.stateExtra;
        state["teams"] = c.incoming;
        KvoTeamMergeLocal local;
        // An empty initializer in a case leaves local as null, so it is turned into an empty list
        // here.
        local.teams = c.local.is_null() ? KvoJson::array() : c.local;
        local.hostName = QStringLiteral("Halle");
        local.referenceTime = c.referenceTime;
        const KvoJson merged = kvoMergeImportedTeamState(state, local);
        std::vector<std::string> names;
        for (const KvoJson& t : merged["teams"]) {
            names.push_back(t["name"].get<std::string>());
        }
        EXPECT_EQ(names, c.expectedNames);
        EXPECT_EQ(merged["hostName"], "Halle");
    }
}

TEST(TeamPackageRules, ReplacingTeamCarriesThePackageMarkerAndCurrentTeamStays) {
    KvoTeamMergeLocal local;
    local.teams = {team("a", "A"), team("b", "B")};
    local.currentId = QStringLiteral("b");
    local.referenceTime = 10;
    // No team here carries a marker, so teams_ts 20 against the reference time 10 makes A2 replace
    // A. A2 and the appended C then take 20 as their own marker.
    const KvoJson state{{"teams_ts", 20.0},
                        {"currentId", "a"},
                        {"teams", {team("a", "A2"), team("c", "C")}},
                        {"volMain", 70}};
    const KvoJson merged = kvoMergeImportedTeamState(state, local);
    EXPECT_EQ(merged["teams"][0]["teamModified"], 20.0);
    EXPECT_EQ(merged["teams"][2]["teamModified"], 20.0);
    EXPECT_EQ(merged["currentId"], "b");
    EXPECT_EQ(merged["volMain"], 70);
    // No merged team has this id, so the choice falls back to the package's currentId.
    local.currentId = QStringLiteral("gone");
    EXPECT_EQ(kvoMergeImportedTeamState(state, local)["currentId"], "a");
}

TEST(TeamPackageRules, DropsTheSendersPellarKeys) {
    const KvoJson state{{"teams", KvoJson::array()},
                        {"pellarOutbox", {{{"id", "x"}}}},
                        {"pellarServerId", "s"},
                        {"pellarSeenEventIds", {"e"}},
                        {"volMain", 3}};
    const KvoJson out = kvoWithoutPellarKeys(state);
    EXPECT_EQ(out, (KvoJson{{"teams", KvoJson::array()}, {"volMain", 3}}));
}

TEST(TeamPackageRules, ClearsReferencesThatLeaveTheLibraryUnlessALocalTeamHoldsThem) {
    KvoJson merged{{"teams",
                    {{{"id", "a"},
                      {"track", "/etc/passwd"},
                      {"czTrack", "../../secret.mp3"},
                      {"extraTracks", {{{"track", "C:\\x.mp3"}}, {{"track", "teams/a/extra/ok.mp3"}}}},
                      {"mainPrograms", {{{"track", "/home/coach/own.mp3"}}}}},
                     {{"id", "b"}, {"track", "teams/b/main/b.mp3"}, {"czTrack", ""}}}}};
    // A local team holds the same absolute path, under another id and as its main track rather
    // than in a program, and that is enough for the merged reference to stay.
    const KvoJson local{{{"id", "z"}, {"track", "/home/coach/own.mp3"}}};
    // merged is changed in place and the result counts the references emptied: the absolute path,
    // the one climbing out with .. and the drive path make 3. The czTrack that was empty already
    // is not counted.
    EXPECT_EQ(kvoClearForeignTrackReferences(merged, local), 3);
    const KvoJson& a = merged["teams"][0];
    EXPECT_EQ(a["track"], "");
    EXPECT_EQ(a["czTrack"], "");
    EXPECT_EQ(a["extraTracks"][0]["track"], "");
    EXPECT_EQ(a["extraTracks"][1]["track"], "teams/a/extra/ok.mp3");
    EXPECT_EQ(a["mainPrograms"][0]["track"], "/home/coach/own.mp3");
    EXPECT_EQ(merged["teams"][1]["track"], "teams/b/main/b.mp3");
}

TEST(TeamPackageRules, PreviewSortsTeamsAndCountsFiles) {
    // The bare 3 is no team: 7 entries give 6 teams, of which the key id:a marks one as updated
    // and leaves five as new.
    const KvoJson teams{team("a", "A"),   team("n1", "N1"), team("n2", ""), team("n3", "N3"),
                        team("n4", "N4"), team("n5", "N5"), KvoJson(3)};
    const KvoTeamImportPreview preview =
        kvoBuildTeamImportPreview(teams, {QStringLiteral("id:a")}, 3, 4096, 1,
                                  {QStringLiteral("t/a.mp3"), QStringLiteral("b.png"), QString()});
    EXPECT_EQ(preview.teamCount, 6);
    EXPECT_EQ(preview.updatedTeamNames, QStringList{QStringLiteral("A")});
    EXPECT_EQ(preview.newTeamNames.size(), 5);
    EXPECT_EQ(preview.newTeamNames[1], QStringLiteral("Unbenannt"));
    // 3 files minus 1 replaced, both taken from the arguments and not from the list of names,
    // whose empty third entry is dropped.
    EXPECT_EQ(preview.newFileCount, 2);
    EXPECT_EQ(preview.replacedFileCount, 1);
    EXPECT_EQ(preview.fileNames, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.png")}));
    EXPECT_EQ(kvoImportPreviewNamesText(QStringLiteral("Neu"), preview.newTeamNames),
              QStringLiteral("Neu: N1, Unbenannt, N3, N4 +1"));
}

TEST(TeamPackageRules, EveryTeamWithoutIdIsNewAndGetsAnIdAndANameOfItsOwn) {
    const KvoJson anonymous{{"name", ""}, {"segments", KvoJson::array()}};
    const KvoJson local = KvoJson::array({team("t1", "Blau"), team("made-1", "Rot")});
    // The id maker gives ids that are taken: the merge makes them unique.
    QStringList made{QStringLiteral("made-1"), QStringLiteral("made-2"), QStringLiteral("made-2"),
                     QStringLiteral("made-3")};
    KvoTeamMergeLocal mergeLocal{local, QStringLiteral("t1"), QStringLiteral("Host"), 0.0, {}, {}};
    // One id is used up per package team, in order: made-1 belongs to Rot and becomes made-1-2,
    // made-2 is free, the next made-2 is taken by then and becomes made-2-2, made-3 is free.
    mergeLocal.newTeamId = [&made]() { return made.isEmpty() ? QString() : made.takeFirst(); };
    const KvoJson state{{"teams", KvoJson::array({anonymous, anonymous, team("", "Ohne Id"), anonymous})}};

    const KvoJson merged = kvoMergeImportedTeamState(state, mergeLocal);
    ASSERT_EQ(kvoMergedTeamCount(merged), 6);
    std::vector<std::string> ids;
    std::vector<std::string> names;
    for (const KvoJson& entry : merged["teams"]) {
        ids.push_back(entry.value("id", std::string("<none>")));
        names.push_back(entry.value("name", std::string("<none>")));
    }
    // A made id that is taken gets a number; a team with a name gets an id as well, and one with
    // an empty name the name a team without one is read with.
    EXPECT_EQ(ids, (std::vector<std::string>{"t1", "made-1", "made-1-2", "made-2", "made-2-2", "made-3"}))
        << kvoJsonCompact(merged).toStdString();
    EXPECT_EQ(names,
              (std::vector<std::string>{"Blau", "Rot", "Unbenannt", "Unbenannt", "Ohne Id", "Unbenannt"}));

    // Imported again, each is new once more: the preview says so, as the merge takes them.
    QStringList localKeys;
    // The merged teams all have ids by now and are known by them, so a package team without an id
    // finds no match even under the same name; t1 alone is recognised.
    for (const KvoJson& entry : merged["teams"]) {
        localKeys.append(kvoTeamPackageKey(entry));
    }
    const KvoTeamImportPreview preview = kvoBuildTeamImportPreview(
        KvoJson::array({anonymous, team("", "Ohne Id"), team("t1", "B")}), localKeys, 0, 0, 0, {});
    EXPECT_EQ(preview.newTeamNames, (QStringList{QStringLiteral("Unbenannt"), QStringLiteral("Ohne Id")}));
    EXPECT_EQ(preview.updatedTeamNames, QStringList{QStringLiteral("B")});
}

TEST(TeamPackageRules, ALocalMarkerBeyondTheLeadIsComparedAsNow) {
    constexpr double year3000 = 32'503'680'000.0;
    constexpr double now = 1'765'000'000.0;
    // With now known, the local marker from the year 3000 counts as now: an incoming marker of now
    // ties and replaces, now - 60 loses. Without now it keeps its value and beats the package.
    const struct {
        const char* what;
        std::optional<double> nowSeconds;
        double incoming;
        const char* expected;
    } cases[] = {
        {"a package of now replaces it", now, now, "Neu"},
        {"an older package does not", now, now - 60, "Alt"},
        {"without now the marker counts as it is", std::nullopt, now, "Alt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvoTeamMergeLocal local;
        local.teams = KvoJson::array({team("a", "Alt", year3000)});
        local.nowSeconds = c.nowSeconds;
        const KvoJson merged = kvoMergeImportedTeamState(
            KvoJson{{"teams", KvoJson::array({team("a", "Neu", c.incoming)})}}, local);
        EXPECT_EQ(merged["teams"][0]["name"], c.expected);
    }
    // A local marker within the lead keeps its rank.
    KvoTeamMergeLocal local;
    // An hour ahead is within the lead, so the marker is not lowered to now. If it were, the two
    // would tie and the package would win, as equal markers replace.
    local.teams = KvoJson::array({team("a", "Alt", now + 3600)});
    local.nowSeconds = now;
    EXPECT_EQ(kvoMergeImportedTeamState(KvoJson{{"teams", KvoJson::array({team("a", "Neu", now)})}},
                                        local)["teams"][0]["name"],
              "Alt");
}

// A second team of an id takes an id that neither the package nor the library holds, unless the
// library holds that id behind the id itself, as the import of the same package left it; the
// merge stores the package's teams under the ids so given and names them.
TEST(TeamPackageRules, ASecondTeamOfAnIdTakesAnIdTheLibraryDoesNotHoldFromElsewhere) {
    struct Case {
        const char* name;
        QStringList library;
        QStringList package;
        QStringList given;
    };
    // The place in the library decides. In the fourth case dup-2 stands before dup and is passed
    // over, while dup-3 stands behind it and is taken again. In the fifth, dup-2 is in the package
    // and dup-3 in a library without dup, so the second dup goes on to dup-4.
    const Case cases[] = {
        {"an empty library", {}, {"dup", "dup"}, {"dup", "dup-2"}},
        {"the made id held by another team", {"dup-2"}, {"dup", "dup"}, {"dup", "dup-3"}},
        {"the package imported before", {"a", "dup", "dup-2"}, {"dup", "dup", "dup"}, {"dup", "dup-2", "dup-3"}},
        {"an earlier team under the made id", {"dup-2", "dup", "dup-3"}, {"dup", "dup"}, {"dup", "dup-3"}},
        {"the package's own id beside it", {"dup-3"}, {"dup", "dup-2", "dup"}, {"dup", "dup-2", "dup-4"}},
        {"ids are trimmed", {" dup-2 "}, {"dup", " dup "}, {"dup", "dup-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoJson local = KvoJson::array();
        for (const QString& id : c.library) {
            local.push_back(KvoJson{{"id", id.toStdString()}, {"name", "Lokal " + id.trimmed().toStdString()}});
        }
        KvoJson teams = KvoJson::array();
        for (int i = 0; i < c.package.size(); ++i) {
            teams.push_back(KvoJson{{"id", c.package[i].toStdString()}, {"name", "Paket " + std::to_string(i)}});
        }
        // The ids are changed in place, so a copy is used: the merge below must get the package as
        // it was and arrive at the same ids itself.
        KvoJson given = teams;
        kvoGivePackageTeamsIds(given, kvoTeamIdList(local));
        QStringList ids;
        for (const KvoJson& team : given) {
            ids.append(QString::fromStdString(team["id"].get<std::string>()).trimmed());
        }
        EXPECT_EQ(ids, c.given);

        QStringList imported;
        // No team has a marker and the package has no teams_ts, so matched library teams keep
        // their version; imported still names their ids, one for each package team.
        const KvoJson merged = kvoMergeImportedTeamState(KvoJson{{"teams", teams}}, {.teams = local}, &imported);
        EXPECT_EQ(imported, c.given);
        // Ids the library lacks each add a team: in the third case dup and dup-2 are matched and
        // dup-3 is new, so 3 + 1 = 4.
        EXPECT_EQ(merged["teams"].size(), local.size() + static_cast<std::size_t>(std::count_if(
                                                             c.given.begin(), c.given.end(), [&c](const QString& id) {
                                                                 return !c.library.contains(id);
                                                             })))
            << "a library team of another id is never replaced";
    }
}
