// The standalone copy's pure rules: canonical form, fingerprint, snapshot, the change tests, the
// change marker, the state replacement and the texts.
#include "remote/kvo_remote_standalone_package.h"
#include "remote/kvo_remote_standalone_snapshot.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

// Checks the rules behind a device's local copy of chosen host teams, without a network, a page or
// a clock. The rules build on one another: a team is reduced to a canonical form, the sorted
// canonical forms give a fingerprint, and the change tests compare fingerprints or canonical
// texts. The rest covers the stored snapshot, the reading of its change marker, the merge of a
// downloaded package into the current state, and the texts. Tables of named cases drive the
// checks, and SCOPED_TRACE tells a failing row apart.
KvoJson standaloneTeamJson(const char* id, const char* name, const char* cut = "Intro") {
    return KvoJson{{"id", id},
                   {"name", name},
                   {"track", "teams/x/main.mp3"},
                   {"segments", {{{"name", cut}, {"start", 0}, {"end", 8}}}},
                   {"teamModified", 1765700000.25}};
}

KvoTeam standaloneTeam(const char* id, const char* name, const char* cut = "Intro") {
    return KvoTeam::fromJson(standaloneTeamJson(id, name, cut));
}

// Takes the value by copy, so one base object can serve several table rows unchanged. A nullptr
// entry stores a JSON null and does not remove the key.
KvoJson withKey(KvoJson value, const char* key, KvoJson entry) {
    value[key] = std::move(entry);
    return value;
}

KvoJson stateOf(const KvoTeamList& teams) {
    KvoJson list = KvoJson::array();
    for (const KvoTeam& team : teams) {
        list.push_back(team.toJson());
    }
    return KvoJson{{"teams", list}, {"currentId", "A"}};
}

TEST(StandaloneCanonicalForm, VolumesAndOldMarkerDoNotCountACutEditDoes) {
    const KvoJson base = standaloneTeam("A", "Blau").toJson();
    // The reference is compared as compact bytes, so a changed value, key or key order would show.
    // Volumes and _ts are left out of the canonical form, while teamModified stays in: raising it
    // from 1765700000.25 to 1765700001.0 makes the text differ.
    const QByteArray canonical = kvoJsonCompact(kvoCanonicalTeamJson(base));
    EXPECT_FALSE(canonical.contains("volMain"));
    EXPECT_FALSE(canonical.contains("volCz"));
    const struct {
        const char* name;
        KvoJson team;
        bool same;
    } cases[] = {
        {"volMain", withKey(base, "volMain", 40), true},
        {"volCz", withKey(base, "volCz", 10), true},
        {"_ts", withKey(base, "_ts", 99.5), true},
        {"cut renamed", standaloneTeam("A", "Blau", "Outro").toJson(), false},
        {"team renamed", standaloneTeam("A", "Grün").toJson(), false},
        {"teamModified", withKey(base, "teamModified", 1765700001.0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoJsonCompact(kvoCanonicalTeamJson(c.team)) == canonical, c.same);
    }
}

TEST(StandaloneFingerprint, SortedByIdInCodeUnitOrderWhateverTheListOrder) {
    const KvoTeam upper = standaloneTeam("B", "Rot");
    const KvoTeam lower = standaloneTeam("a", "Blau");
    const QString fingerprint = kvoTeamsFingerprint({lower, upper});
    EXPECT_EQ(fingerprint, kvoTeamsFingerprint({upper, lower}));
    // "B" (0x42) sorts before "a" (0x61).
    EXPECT_LT(fingerprint.indexOf(QStringLiteral("\"id\":\"B\"")), fingerprint.indexOf(QStringLiteral("\"id\":\"a\"")));
    const KvoJsonResult parsed = kvoParseJson(fingerprint.toUtf8());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed.value, (KvoJson{kvoCanonicalTeamJson(upper), kvoCanonicalTeamJson(lower)}));
    EXPECT_EQ(kvoTeamsFingerprint({}), "[]");
}

TEST(StandaloneSnapshot, KeysCurrentTeamAndMarkers) {
    KvoRemoteValues values;
    values.currentId = QStringLiteral("Z");
    values.volMain = 70;
    values.volCz = 30;
    values.czRepeat = QStringLiteral("3");
    values.specialVolume = 45;
    values.hostName = QStringLiteral("Halle");
    const KvoTeamList chosen{standaloneTeam("A", "Blau"), standaloneTeam("B", "Rot")};
    // The current id is kept when a chosen team has it: "B" stays, while "Z" and a missing id fall
    // back to the first chosen team, "A". A marker above 0 adds a pair of keys: serverTs gives
    // lastModified and server_ts, teamsTs gives teamsModified and teams_ts. With 12.5 and 0 just
    // the first pair appears.
    const struct {
        const char* name;
        std::optional<QString> currentId;
        double serverTs;
        double teamsTs;
        const char* expectedCurrent;
        std::vector<std::string> keys;
    } cases[] = {
        {"before any poll: no markers", QStringLiteral("Z"), 0, 0, "A",
         {"teams", "currentId", "volMain", "volCz", "czRepeat", "volTabata", "volSally", "hostName"}},
        {"markers above 0", QStringLiteral("B"), 1765700000.5, 1765700001.5, "B",
         {"teams", "currentId", "volMain", "volCz", "czRepeat", "volTabata", "volSally", "hostName",
          "lastModified", "server_ts", "teamsModified", "teams_ts"}},
        {"only the server marker", std::nullopt, 12.5, 0, "A",
         {"teams", "currentId", "volMain", "volCz", "czRepeat", "volTabata", "volSally", "hostName",
          "lastModified", "server_ts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        values.currentId = c.currentId;
        const KvoJson snapshot = kvoStandaloneSnapshot(chosen, values, c.serverTs, c.teamsTs);
        std::vector<std::string> keys;
        // Iteration follows the order in which the keys were inserted, so the comparison pins the
        // order of the keys as well as their presence.
        for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
            keys.push_back(it.key());
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(snapshot["currentId"], c.expectedCurrent);
        EXPECT_EQ(snapshot["teams"], (KvoJson{chosen[0].toJson(), chosen[1].toJson()}));
        EXPECT_EQ(snapshot["volTabata"], 45);
        EXPECT_EQ(snapshot["volSally"], 45);
        EXPECT_EQ(snapshot["czRepeat"], "3");
        if (c.teamsTs > 0) {
            EXPECT_EQ(snapshot["teams_ts"], c.teamsTs);
        }
    }
}

KvoTeam renamed(const KvoTeam& team, const char* name) {
    return team.copyWith({.name = QString::fromUtf8(name)});
}

TEST(StandaloneSnapshot, StoredTextsAreTheCompactSnapshotAndTheFingerprint) {
    KvoRemoteValues values;
    values.currentId = QStringLiteral("B");
    values.hostName = QStringLiteral("Halle \"Süd\"");
    // The snapshot keeps the list order b, B, A, while the fingerprint sorts to A, B, b. The
    // quotes, the backslash and the umlauts in the data check that the text writer escapes them
    // exactly as the JSON dump does.
    const KvoTeamList chosen{standaloneTeam("b", "Grün"), standaloneTeam("B", "Rot", "Schluss \\ Ende"),
                             standaloneTeam("A", "Blau")};
    // The order of the rows matters, as each starts from the texts of the row before. The third
    // row must rewrite B. The fourth holds "Grün" and "Grün 2" under the id b, so the id alone
    // cannot tell which record may be reused. The last row is shorter, so nothing of the longer
    // text may remain.
    const struct {
        const char* name;
        KvoTeamList teams;
        double serverTs;
        double teamsTs;
    } cases[] = {
        {"three teams with markers", chosen, 1765700000.5, 1765700001.5},
        {"the same teams again", chosen, 1765700000.5, 1765700001.5},
        {"a team changed under its id", {chosen[0], renamed(chosen[1], "Rot 2"), chosen[2]}, 1765700000.5, 0},
        {"one id twice, once as before",
         {chosen[0], renamed(chosen[0], "Grün 2"), chosen[0]},
         0,
         1765700001.5},
        {"one team without markers", {chosen[0]}, 0, 0},
    };
    // One pair of texts for every case: each is written over the texts of the case before, and a
    // team of the case before is written again only where its record is not the same.
    KvoStandaloneSnapshotTexts texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvoWriteStandaloneSnapshotTexts(texts, c.teams, values, c.serverTs, c.teamsTs);
        EXPECT_EQ(QByteArray::fromStdString(texts.state),
                  kvoJsonCompact(kvoStandaloneSnapshot(c.teams, values, c.serverTs, c.teamsTs)));
        EXPECT_EQ(kvoFromUtf8(texts.fingerprint), kvoTeamsFingerprint(c.teams));
    }
}

TEST(StandaloneState, DecodingAndIds) {
    // An absent, unreadable or empty state is decoded to nullopt. A mixed list survives: in the
    // last row " A " becomes "A", the number 7 becomes "7", and the blank id, the bare 3 and the
    // object without an id drop out.
    const struct {
        const char* name;
        std::optional<QString> text;
        bool present;
        QSet<QString> ids;
    } cases[] = {
        {"absent", std::nullopt, false, {}},
        {"blank", QStringLiteral("  "), false, {}},
        {"broken JSON", QStringLiteral("{"), false, {}},
        {"a list", QStringLiteral("[1]"), false, {}},
        {"empty teams", QStringLiteral(R"({"teams":[]})"), false, {}},
        {"teams not a list", QStringLiteral(R"({"teams":{"id":"A"}})"), false, {}},
        {"ids trimmed, blanks and non-objects dropped",
         QStringLiteral(R"({"teams":[{"id":" A "},{"id":""},3,{"name":"x"},{"id":7}]})"), true, {"A", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The string_view handed over below points into this string, so it has to stay alive
        // through the call. An absent text is passed as nullopt, not as an empty text.
        const std::string text = c.text ? kvoToUtf8(*c.text) : std::string();
        const std::optional<KvoJson> state =
            kvoDecodeStandaloneState(c.text ? std::optional<std::string_view>(text) : std::nullopt);
        EXPECT_EQ(state.has_value(), c.present);
        EXPECT_EQ(kvoTeamIdsFromStandaloneState(state), c.ids);
    }
}

TEST(StandaloneChangeTest, EdgeCases) {
    const KvoTeamList host{standaloneTeam("A", "Blau"), standaloneTeam("B", "Rot"), standaloneTeam("C", "Gelb")};
    const KvoTeamList chosen{host[0], host[1]};
    const QString fingerprint = kvoTeamsFingerprint(chosen);
    const std::optional<KvoJson> stored = stateOf(chosen);
    KvoTeamList volumeOnly = host;
    volumeOnly[0] = KvoTeam::fromJson(withKey(host[0].toJson(), "volMain", 20));
    KvoTeamList cutEdit = host;
    cutEdit[1] = standaloneTeam("B", "Rot", "Finale");
    // The blanks around B must be trimmed before the lookup. Untrimmed, B would match no host
    // team, and the rows that rely on an equal fingerprint would report a change.
    const QStringList ids{"A", " B "};
    const struct {
        const char* name;
        KvoTeamList hostTeams;
        std::optional<KvoJson> state;
        // nullopt and an empty list mean different things. Without a stored list the host's teams
        // count as new and the result is true; an empty list, or one with blank ids only, means
        // that no team is chosen, and nothing is reported.
        std::optional<QStringList> storedIds;
        QString fingerprint;
        bool changed;
    } cases[] = {
        {"no host teams", {}, stored, ids, fingerprint, false},
        {"no stored list", host, stored, std::nullopt, fingerprint, true},
        {"empty stored list", host, stored, QStringList(), fingerprint, false},
        {"blank ids only", host, stored, QStringList{" "}, fingerprint, false},
        {"ids of no host team", host, stored, QStringList{"X"}, fingerprint, true},
        {"a chosen team missing locally", host, stateOf({host[0]}), ids, fingerprint, true},
        {"no local state", host, std::nullopt, ids, fingerprint, true},
        {"same fingerprint", host, stored, ids, fingerprint, false},
        {"volume change only", volumeOnly, stored, ids, fingerprint, false},
        {"cut edit", cutEdit, stored, ids, fingerprint, true},
        {"unchosen team edited", KvoTeamList{host[0], host[1], standaloneTeam("C", "Lila")}, stored, ids,
         fingerprint, false},
        {"no stored fingerprint", host, stored, ids, QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A matching fingerprint is not enough for false: with team B absent from the local state,
        // or with no local state, the result is true. An empty host list gives false even though
        // ids and a fingerprint are stored.
        EXPECT_EQ(kvoServerTeamsChangedForStandalone(c.hostTeams, c.state, c.storedIds, c.fingerprint), c.changed);
    }
}

TEST(StandaloneLocalDifferences, ComparedByCanonicalText) {
    const KvoTeamList host{standaloneTeam("A", "Blau"), standaloneTeam("B", "Rot")};
    const KvoJson a = host[0].toJson();
    // The comparison starts from the teams in the local state. Host team B missing locally is
    // therefore no difference, while the local id "Q", unknown to the host, is one. Ids are not
    // trimmed into a match here: " A " counts as different from "A".
    const struct {
        const char* name;
        KvoJson state;
        bool differs;
    } cases[] = {
        {"teams not a list", KvoJson{{"teams", "A"}}, false},
        {"empty teams", KvoJson{{"teams", KvoJson::array()}}, false},
        {"same team; host teams the state lacks do not count", KvoJson{{"teams", {a}}}, false},
        {"volumes and old marker only", KvoJson{{"teams", {withKey(withKey(a, "volCz", 5), "_ts", 3)}}}, false},
        {"id with blanks", KvoJson{{"teams", {withKey(a, "id", " A ")}}}, true},
        {"renamed cut", KvoJson{{"teams", {standaloneTeam("A", "Blau", "Neu").toJson()}}}, true},
        {"unknown id", KvoJson{{"teams", {standaloneTeam("Q", "Blau").toJson()}}}, true},
        {"empty id", KvoJson{{"teams", {withKey(a, "id", "")}}}, true},
        {"non-objects skipped", KvoJson{{"teams", {1, "x", a}}}, false},
        {"key order counts", KvoJson{{"teams", {KvoJson{{"name", "Blau"}, {"id", "A"}}}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoLocalStandaloneDiffersFromServer(c.state, host), c.differs);
    }
}

TEST(StandaloneMarker, FirstPresentKeyDecides) {
    // A key that is present and not null decides, even when its value is unusable: "gestern" and
    // true give 0 although lastModified 99 or server_ts 9 follows. Null counts as missing, so
    // teams_ts null passes on to teamsModified 7. The result 0 stands for no marker.
    const struct {
        const char* name;
        KvoJson state;
        double marker;
    } cases[] = {
        {"none (a player's own payload)", KvoJson{{"teams", KvoJson::array()}}, 0},
        {"teams_ts number", KvoJson{{"teams_ts", 12.5}, {"lastModified", 99}}, 12.5},
        {"teams_ts numeric text", KvoJson{{"teams_ts", " 13.25 "}}, 13.25},
        {"teams_ts non-numeric text stops there", KvoJson{{"teams_ts", "gestern"}, {"lastModified", 99}}, 0},
        {"teams_ts null: next key", KvoJson{{"teams_ts", nullptr}, {"teamsModified", 7}}, 7},
        {"lastModified", KvoJson{{"lastModified", 8}, {"server_ts", 9}}, 8},
        {"server_ts", KvoJson{{"server_ts", 9}}, 9},
        {"a boolean", KvoJson{{"teams_ts", true}, {"server_ts", 9}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoRemoteStateMarker(c.state), c.marker);
    }
}

TEST(StandaloneReplaceState, OverlayTeamsCurrentIdAndHostName) {
    // The two objects overlap so that each merge rule shows: for volMain and teams the package
    // wins, extraTrackPlayedVisibleMinutes exists just here and stays, and for pellarSeenEventIds
    // this device's own list wins although the package has one.
    const KvoJson current{{"teams", {{{"id", "old"}}}},
                          {"volMain", 10},
                          {"extraTrackPlayedVisibleMinutes", 9},
                          {"pellarSeenEventIds", {"own"}},
                          {"hostName", "Alt"}};
    const KvoJson package{{"teams", {{{"id", "A"}}, 5, {{"id", "B"}}}},
                          {"currentId", "B"},
                          {"volMain", 80},
                          {"pellarOutbox", {{{"id", "e1"}}}},
                          {"pellarSeenEventIds", {"sender"}},
                          {"hostName", "Halle"}};
    // The package's currentId survives if one of its teams has it; "Z" or null gives the first
    // team, "A", and an empty team list gives null. hostName is the name passed in, not the
    // package's "Halle". An empty name becomes "Korvanto", but a single blank is kept.
    const struct {
        const char* name;
        KvoJson package;
        QString remoteName;
        KvoJson currentId;
        const char* hostName;
    } cases[] = {
        {"current id kept", package, QStringLiteral("Bank 1"), "B", "Bank 1"},
        {"current id of no team", withKey(package, "currentId", "Z"), QString(), "A", "Korvanto"},
        {"current id missing", withKey(package, "currentId", nullptr), QStringLiteral(" "), "A", " "},
        {"no teams", KvoJson{{"teams", KvoJson::array()}}, QStringLiteral("Bank"), nullptr, "Bank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoJson result = kvoReplaceStandaloneTeamState(current, c.package, c.remoteName);
        EXPECT_EQ(result["currentId"], c.currentId);
        EXPECT_EQ(result["hostName"], c.hostName);
        EXPECT_EQ(result["extraTrackPlayedVisibleMinutes"], 9) << "the current state's keys stay";
        EXPECT_FALSE(result.contains("pellarOutbox")) << "the sender's outbox is not this device's";
        EXPECT_EQ(result["pellarSeenEventIds"], KvoJson({"own"}));
        for (const KvoJson& team : result["teams"]) {
            EXPECT_TRUE(team.is_object());
        }
    }
    const KvoJson full = kvoReplaceStandaloneTeamState(current, package, QStringLiteral("Bank"));
    EXPECT_EQ(full["teams"], (KvoJson{{{"id", "A"}}, {{"id", "B"}}})) << "only the package's teams";
    EXPECT_EQ(full["volMain"], 80) << "the sender's values win";
}

TEST(StandaloneTexts, NoticeQuestionAndSource) {
    EXPECT_EQ(kvoStandaloneLoadedNotice(1), "1 Team für Standalone geladen");
    EXPECT_EQ(kvoStandaloneLoadedNotice(0), "0 Teams für Standalone geladen");
    EXPECT_EQ(kvoStandaloneLoadedNotice(3), "3 Teams für Standalone geladen");
    // The first argument picks the wording. For a newer copy the count appears, with "Teams" even
    // for 1; for a copy that merely differs the count is not used, so the 4 does not show up.
    EXPECT_EQ(kvoStandaloneUploadQuestion(true, 1),
              "Auf diesem Gerät liegt ein neuerer Standalone-Stand mit 1 Teams. Auf den Server übertragen?");
    EXPECT_EQ(kvoStandaloneUploadQuestion(false, 4),
              "Der Standalone-Stand auf diesem Gerät unterscheidet sich vom Server. Auf den Server übertragen?");
    // Control characters are dropped, so the name fits on one header line: the line break in the
    // second row vanishes and its two parts close up. A name with nothing left, such as a tab and
    // \x01, gets the same fallback text as a null name.
    const struct {
        QString name;
        const char* source;
    } cases[] = {
        {QStringLiteral("Bank 1"), "Bank 1"},
        {QStringLiteral("Jürgen\r\nX-Evil: 1"), "JürgenX-Evil: 1"},
        {QStringLiteral("\t\x01"), "Standalone Remote"},
        {QString(), "Standalone Remote"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoStandaloneSourceName(c.name), QString::fromUtf8(c.source));
    }
}

} // namespace
