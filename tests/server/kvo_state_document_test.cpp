/*
 * Pins the state document that kvoBuildStateDocument makes from a KvoStateDocumentInput: key
 * order, fallbacks, units and what the caller may do. The document tests take the same small
 * input, set the fields they are about and compare the JSON that comes out. The fingerprint tests
 * give hand-written lists to kvoTeamsFingerprintFromJson. The text tests check that putting
 * ready-made bytes under a document's keys gives the same text as filling in the values and
 * writing the whole with kvoJsonCompact.
 */
#include "kvo_state_document_keys.h"
#include "server/kvo_state_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns a new input by value, so a test can change it or move it into the builder without
// touching another. Markers, playback fields, remote ids and package facts stay unset, and the
// tests of the fallbacks depend on that.
KvoStateDocumentInput someInput() {
    KvoStateDocumentInput in;
    in.payload = KvoJson::object({{"teams", KvoJson::array()}, {"currentId", nullptr}, {"volMain", 80}});
    // The half second has an exact binary form, so the tests can compare it with EXPECT_EQ.
    in.nowSeconds = 1760000000.5;
    in.address = QStringLiteral("192.168.1.20");
    in.port = 8000;
    in.powerDialogSource = QStringLiteral("Remote");
    return in;
}

} // namespace

TEST(StateDocument, PayloadKeysComeFirstThenTheLiveKeysInTheirOrder) {
    const KvoJson doc = kvoBuildStateDocument(someInput());
    std::vector<std::string> expected = {"teams", "currentId", "volMain"};
    // Comparing the full lists catches a missing key, an extra key and a changed order at once.
    expected.insert(expected.end(), kvoStateDocumentLiveKeys.begin(), kvoStateDocumentLiveKeys.end());
    EXPECT_EQ(kvoKeysOf(doc), expected);
    EXPECT_EQ(doc["volMain"], 80);
    EXPECT_EQ(doc["remoteApkUrl"], "http://192.168.1.20:8000/remote.apk");
    EXPECT_EQ(doc["remoteUpdateUrl"], "http://192.168.1.20:8000/remote-update");
    EXPECT_EQ(doc["hostPlatform"], "windows");
    EXPECT_EQ(doc["serverKind"], "sarn-native");

    // The key depends on whether the list is set, not on its length: an empty array still adds
    // pellarSongs, as the last key, while the input without it leaves the key out.
    KvoStateDocumentInput withSongs = someInput();
    withSongs.pellarSongs = KvoJson::array();
    const KvoJson details = kvoBuildStateDocument(std::move(withSongs));
    EXPECT_EQ(kvoKeysOf(details).back(), "pellarSongs");
    EXPECT_FALSE(doc.contains("pellarSongs"));
}

// server_ts takes serverTs, else the current time. teams_ts takes teamsTs, else serverTs, else the
// current time. The three blocks set none, one and both of them.
TEST(StateDocument, MarkersFallBackToTheServerMarkerThenToNowAndStayReals) {
    KvoStateDocumentInput none = someInput();
    KvoJson doc = kvoBuildStateDocument(std::move(none));
    EXPECT_EQ(doc["server_ts"], 1760000000.5);
    EXPECT_EQ(doc["teams_ts"], 1760000000.5);

    KvoStateDocumentInput serverOnly = someInput();
    serverOnly.serverTs = 1700000000.0;
    doc = kvoBuildStateDocument(std::move(serverOnly));
    EXPECT_EQ(doc["teams_ts"], 1700000000.0);
    EXPECT_TRUE(doc["server_ts"].is_number_float());
    // The written text is checked too, because 1700000000 without its ".0" would reach a reader as
    // an integer.
    EXPECT_NE(kvoJsonCompact(doc).indexOf("\"server_ts\":1700000000.0"), -1)
        << "a whole second is still a real";

    // The team marker is older than the server marker here, so its own value has to win, not the
    // later of the two.
    KvoStateDocumentInput both = someInput();
    both.serverTs = 1700000002.25;
    both.teamsTs = 1700000001.0;
    doc = kvoBuildStateDocument(std::move(both));
    EXPECT_EQ(doc["server_ts"], 1700000002.25);
    EXPECT_EQ(doc["teams_ts"], 1700000001.0);
}

// Times go in as microseconds and come out as seconds, cut down to whole milliseconds and not
// rounded: 12'345'678 becomes 12345 ms and then 12.345, where rounding would give 12.346. Likewise
// 1'500 gives 0.001 and 180'000'999 gives 180.0.
TEST(StateDocument, PlaybackFieldsAndDurationsInWholeMilliseconds) {
    KvoStateDocumentInput in = someInput();
    // An extra track alone makes isPlaying true, while mainPlaying stays false.
    in.extraTrackPlaying = true;
    in.mainPosition = 12'345'678; // 12.345678 s
    in.mainDuration = 180'000'999;
    in.czPosition = 1'500;
    // No separate flag is set for the capture: having a start is what makes cutCaptureActive true.
    // Without one, cutCaptureStart is null.
    in.cutCaptureStart = 2'000'000;
    in.activeOverlay = QStringLiteral("tabata");
    in.competitionMode = true;
    // The ids are deliberately out of alphabetical order, since the document has to keep the order
    // given.
    in.playedExtraTrackIds = {QStringLiteral("x2"), QStringLiteral("x1")};
    const KvoJson doc = kvoBuildStateDocument(std::move(in));
    EXPECT_EQ(doc["locked"], true);
    EXPECT_EQ(doc["isPlaying"], true);
    EXPECT_EQ(doc["mainPlaying"], false);
    EXPECT_EQ(doc["currentTime"], 12.345);
    EXPECT_EQ(doc["mainPosition"], 12.345);
    EXPECT_EQ(doc["duration"], 180.0);
    EXPECT_EQ(doc["czCurrentTime"], 0.001);
    EXPECT_EQ(doc["czPosition"], 0.001);
    EXPECT_EQ(doc["cutCaptureActive"], true);
    EXPECT_EQ(doc["cutCaptureStart"], 2.0);
    EXPECT_EQ(doc["activeOverlay"], "tabata");
    EXPECT_EQ(doc["brimloActive"], true);
    EXPECT_EQ(doc["playedExtraTrackIds"], KvoJson::array({"x2", "x1"}));
    // Without an error the key is still present and holds an empty string, not null.
    EXPECT_EQ(doc["mainTrackError"], "");

    KvoStateDocumentInput failing = someInput();
    failing.mainTrackError = QStringLiteral("Main-Track nicht gefunden: teams/S/gibtsnicht.mp3");
    EXPECT_EQ(kvoBuildStateDocument(std::move(failing))["mainTrackError"],
              "Main-Track nicht gefunden: teams/S/gibtsnicht.mp3");
}

// The same index is reported under two keys that say "no cut" differently: activeSegment with -1,
// activeCutIndex with null.
TEST(StateDocument, ActiveCutIsMinusOneAndNullWithoutACut) {
    KvoStateDocumentInput none = someInput();
    KvoJson doc = kvoBuildStateDocument(std::move(none));
    EXPECT_EQ(doc["activeSegment"], -1);
    EXPECT_TRUE(doc["activeCutIndex"].is_null());
    EXPECT_TRUE(doc["cutCaptureStart"].is_null());
    // Index 0 is a real cut, so the builder has to test whether an index is set, not whether it is
    // nonzero.
    KvoStateDocumentInput first = someInput();
    first.activeCutIndex = 0;
    doc = kvoBuildStateDocument(std::move(first));
    EXPECT_EQ(doc["activeSegment"], 0);
    EXPECT_EQ(doc["activeCutIndex"], 0);
}

// Control is allowed when there is no master or the caller is the master. The role is "master"
// only when both ids are equal, which includes both being empty. So with no master, "r1" may
// control and is still a follower.
TEST(StateDocument, MasterRuleForTheCaller) {
    struct Case {
        const char* master;
        const char* cid;
        bool allowed;
        const char* role;
    };
    const Case cases[] = {
        {"", "", true, "master"},        {"", "r1", true, "follower"}, {"r1", "", false, "follower"},
        {"r1", "r2", false, "follower"}, {"r1", "r1", true, "master"},
    };
    for (const Case& c : cases) {
        KvoStateDocumentInput in = someInput();
        in.masterRemoteId = QString::fromUtf8(c.master);
        in.cid = QString::fromUtf8(c.cid);
        const KvoJson doc = kvoBuildStateDocument(std::move(in));
        EXPECT_EQ(doc["remoteControlAllowed"], c.allowed) << c.master << " / " << c.cid;
        EXPECT_EQ(doc["remoteRole"], c.role) << c.master << " / " << c.cid;
        EXPECT_EQ(doc["masterRemoteId"], c.master);
    }
}

TEST(StateDocument, PackageFactsOrZeros) {
    KvoStateDocumentInput in = someInput();
    // The facts are path, size, modification time and build, in that order. The test creates no
    // file at that path, so the builder has to take them as given.
    in.remoteApk = KvoRemoteApkFacts{QStringLiteral("/x/Korvanto-Android.apk"), 2048, 1700000000, 42};
    const KvoJson doc = kvoBuildStateDocument(std::move(in));
    EXPECT_EQ(doc["remoteApkAvailable"], true);
    EXPECT_EQ(doc["remoteApkBuild"], 42);
    EXPECT_EQ(doc["remoteApkSize"], 2048);
    EXPECT_EQ(doc["remoteApkModified"], 1700000000);
    const KvoJson none = kvoBuildStateDocument(someInput());
    EXPECT_EQ(none["remoteApkAvailable"], false);
    EXPECT_EQ(none["remoteApkBuild"], 0);
}

// Lists a and b differ in order and in teamModified, modified, _modified and _ts, none of which
// may reach the fingerprint. changedCut differs from a in content: its cut starts at 2 instead of
// 1.
TEST(TeamsFingerprint, IgnoresModificationMarkersAndOrderButNotCuts) {
    const KvoJson a = KvoJson::parse(R"([{"id":"b","name":"B","teamModified":5,"_ts":1},
                                         {"id":"a","name":"A","cuts":[{"start":1}],"modified":3}])");
    const KvoJson b = KvoJson::parse(R"([{"id":"a","name":"A","cuts":[{"start":1}],"_modified":9},
                                         {"id":"b","name":"B","teamModified":7}])");
    const KvoJson changedCut =
        KvoJson::parse(R"([{"id":"a","name":"A","cuts":[{"start":2}]},{"id":"b","name":"B"}])");
    EXPECT_EQ(kvoTeamsFingerprintFromJson(a), kvoTeamsFingerprintFromJson(b));
    // Pins the exact text, so a change of format shows even while a and b still agree with each
    // other.
    EXPECT_EQ(kvoTeamsFingerprintFromJson(a),
              QStringLiteral(R"([{"id":"a","name":"A","cuts":[{"start":1}]},{"id":"b","name":"B"}])"));
    EXPECT_NE(kvoTeamsFingerprintFromJson(a), kvoTeamsFingerprintFromJson(changedCut));
}

// A value that is not a list gives "[]", and entries that are not objects are dropped. The sort
// key is the id, or the name where there is no id, so id "M" lands between the names "A" and "Z".
TEST(TeamsFingerprint, DropsWhatIsNotATeamMapAndSortsByIdElseName) {
    EXPECT_EQ(kvoTeamsFingerprintFromJson(KvoJson::object()), QStringLiteral("[]"));
    const KvoJson list = KvoJson::parse(R"([3,"x",{"name":"Z"},{"id":"M"},{"name":"A"},null])");
    EXPECT_EQ(kvoTeamsFingerprintFromJson(list), QStringLiteral(R"([{"name":"A"},{"id":"M"},{"name":"Z"}])"));
}

TEST(StateDocumentText, WrittenValuesTakeTheirKeysPlacesAndAllElseIsTheCompactText) {
    // These bytes must already be in the form kvoJsonCompact writes, because the expected text
    // comes from parsing them and writing them again.
    const QByteArray teams = R"([{"id":"a","cuts":[0.0,12.5]}])";
    // A complete JSON string with its quotes and escapes. Decoded, it is the value set on the
    // expected document below.
    const QByteArray fingerprint = R"("[{\"id\":\"a\"}]")";
    struct Case {
        const char* name;
        KvoJson document; // with stand-ins where the written values go
    };
    // The replaced keys stand first or later and hold lists, strings, an object or null, so
    // neither place nor old type may matter. The last case has no teamsFingerprint at all.
    const Case cases[] = {
        {"teams first, as the payload puts them",
         KvoJson::parse(R"({"teams":[],"currentId":null,"x":-0.0,"y":1e21,"z":"Grüße \"\u0001\"",
                            "teamsFingerprint":"","w":[1,2.5,{"k":true}]})")},
        {"teams not first", KvoJson::parse(R"({"ok":true,"teams":[],"teamsFingerprint":""})")},
        {"teams not a stand-in list", KvoJson::parse(R"({"teams":{"a":1},"teamsFingerprint":null})")},
        {"keys that need escapes", KvoJson::parse(R"({"teams":[],"a\"b":1,"c\\d":2,"e\nf":3})")},
    };
    for (const Case& c : cases) {
        KvoJson whole = c.document;
        whole["teams"] = KvoJson::parse(teams.toStdString());
        // Assigning through [] would add a missing key, which kvoStateDocumentText does not do.
        if (whole.contains("teamsFingerprint")) {
            whole["teamsFingerprint"] = R"([{"id":"a"}])";
        }
        EXPECT_EQ(kvoStateDocumentText(c.document, {{"teams", teams}, {"teamsFingerprint", fingerprint}}),
                  kvoJsonCompact(whole))
            << c.name;
    }
    // A document that is not an object has no keys to match, so it is written unchanged.
    EXPECT_EQ(kvoStateDocumentText(KvoJson::array({1, 2}), {{"teams", teams}}), QByteArray("[1,2]"));
    EXPECT_EQ(kvoStateDocumentText(KvoJson::parse(R"({"a":1})"), {{"teams", teams}}),
              QByteArray(R"({"a":1})"))
        << "a written value whose key is missing is not added";
}

TEST(StateDocumentText, LargeWrittenValuesAreSentAsTheGivenBytes) {
    // Teams and a fingerprint large enough to be pieces of their own.
    KvoJson teamList = KvoJson::array();
    for (int i = 0; i < 500; ++i) {
        teamList.push_back({{"id", "t" + std::to_string(i)}, {"name", "Grüße \"" + std::to_string(i) + "\""}});
    }
    const QByteArray teams = kvoJsonCompact(teamList);
    // The fingerprint is the teams text as a JSON string. Its quotes and escapes make it longer
    // than the teams, so the size check on the teams covers both.
    const QByteArray fingerprint = kvoJsonCompact(KvoJson(teams.toStdString()));
    ASSERT_GE(teams.size(), kvoSharedPieceBytes);
    const KvoJson document = KvoJson::parse(R"({"teams":[],"currentId":"t1","teamsFingerprint":"","z":"\u0001"})");
    KvoJson whole = document;
    whole["teams"] = teamList;
    whole["teamsFingerprint"] = teams.toStdString();

    const QList<QByteArray> pieces =
        kvoStateDocumentPieces(document, {{"teams", teams}, {"teamsFingerprint", fingerprint}});
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined, kvoJsonCompact(whole));
    EXPECT_EQ(kvoStateDocumentText(document, {{"teams", teams}, {"teamsFingerprint", fingerprint}}), joined);
    // Compares buffer addresses, not contents: a piece with equal bytes in a buffer of its own
    // does not count as shared.
    const auto shares = [&pieces](const QByteArray& bytes) {
        return std::any_of(pieces.begin(), pieces.end(),
                           [&bytes](const QByteArray& piece) { return piece.constData() == bytes.constData(); });
    };
    EXPECT_TRUE(shares(teams)) << "the teams are sent from the bytes given, not a copy";
    EXPECT_TRUE(shares(fingerprint));
}
