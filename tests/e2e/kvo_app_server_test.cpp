// The host server of the built program, over HTTP on loopback: the state document, the address
// document, the host name, pushed state, the remotes registry and the router's edges.
#include "kvo_app_host.h"
#include "kvo_state_document_keys.h"

#include "util/kvo_json.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <string>
#include <utility>
#include <vector>

// Checks a host with no seeded files. The key order is part of what is tested: the vectors are
// compared element by element, so a missing, additional or moved key fails.
TEST_F(AppServer, FreshHostServesItsDefaultsInTheDocumentsOrder) {
    startHost();
    const KvoJson doc = state();
    std::vector<std::string> expected = {
        "teams",
        "currentId",
        "volMain",
        "volCz",
        "czRepeat",
        "volTabata",
        "volSally",
        "hostName",
        "extraTrackPlayedThresholdPercent",
        "extraTrackPlayedVisibleMinutes",
        "pellarServerId",
        "pellarOutbox",
        "pellarDeferredEvents",
        "pellarSeenEventIds",
        "pellarCutConflicts",
        "pellarSongOffers",
        "pellarSongDecisions",
        "pellarSongHashCache",
        "pellarInfoNotices",
        "pellarLastNotice",
    };
    // The live keys follow the stored ones, in the order of the shared list.
    expected.insert(expected.end(), kvoStateDocumentLiveKeys.begin(), kvoStateDocumentLiveKeys.end());
    EXPECT_EQ(kvoKeysOf(doc), expected);
    EXPECT_EQ(doc["teams"], KvoJson::array());
    EXPECT_TRUE(doc["currentId"].is_null());
    EXPECT_EQ(doc["volMain"], 100);
    EXPECT_EQ(doc["czRepeat"], "Infinity");
    EXPECT_EQ(doc["volTabata"], 50);
    // The generated name ends in four digits or capital letters, as in "Korvanto-PC-7K2Q".
    EXPECT_TRUE(QString::fromStdString(doc["hostName"].get<std::string>())
                    .contains(QRegularExpression(QStringLiteral("^Korvanto-.+-[0-9A-Z]{4}$"))))
        << doc["hostName"];
    EXPECT_TRUE(
        QString::fromStdString(doc["pellarServerId"].get<std::string>()).startsWith(QStringLiteral("kvo-")));
    // The marker must be written as a JSON float, not an integer. Both markers start out equal and
    // drift apart only once a push without teams arrives, as the next test shows.
    EXPECT_TRUE(doc["server_ts"].is_number_float());
    EXPECT_EQ(doc["teams_ts"], doc["server_ts"]);
    EXPECT_EQ(doc["locked"], false);
    EXPECT_EQ(doc["currentTime"], 0.0);
    EXPECT_EQ(doc["activeSegment"], -1);
    // The fingerprint is itself JSON text inside a string, so no teams gives the two characters
    // "[]" and not an empty string.
    EXPECT_EQ(doc["teamsFingerprint"], "[]");
    EXPECT_EQ(doc["remotes"], KvoJson::array()) << "the test's own requests carry no id";
    EXPECT_EQ(doc["masterRemoteId"], "");
    // While no master is set, even a caller without an id may control the host and is told it has
    // the master role. This changes once a master exists.
    EXPECT_EQ(doc["remoteControlAllowed"], true);
    EXPECT_EQ(doc["remoteRole"], "master");
    EXPECT_EQ(doc["serverKind"], "sarn-native");
    EXPECT_EQ(doc["pellarSelectedTeamIds"], KvoJson::array());

    // The query adds the songs as the last key; the plain document above does not carry them.
    const KvoJson details = state("pellar=1");
    EXPECT_EQ(kvoKeysOf(details).back(), "pellarSongs");
    EXPECT_EQ(json(get("/api/teams")).size(), doc.size());

    const KvoJson ip = json(get("/api/ip"));
    const std::string address = ip["ip"].get<std::string>();
    // QHostAddress is null for text that is not an IP address, so a host name here would fail.
    EXPECT_FALSE(QHostAddress(QString::fromStdString(address)).isNull()) << address;
    EXPECT_EQ(ip["port"], port);
    EXPECT_EQ(ip["url"], "http://" + address + ":" + std::to_string(port) + "/");
    EXPECT_EQ(ip["hostUrl"], "http://" + address + ":" + std::to_string(port) + "/?host=1");
    EXPECT_EQ(ip["host_name"], doc["hostName"]);
    EXPECT_EQ(ip["remoteApkAvailable"], false);
    // The state document carries the download address even though the address document says that
    // no package is available.
    EXPECT_EQ(doc["remoteApkUrl"], "http://" + address + ":" + std::to_string(port) + "/remote.apk");
    EXPECT_EQ(json(get("/api/ping")), KvoJson::parse(R"({"ok":true})"));
}

TEST_F(AppServer, SeededLibraryAndTheMarkersAfterEdits) {
    // The team t2 stands before t1 so that document order and id order differ. There is no volMain
    // at the top level, only t1's own 70.
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[
        {"id":"t2","name":"Rot","teamModified":1700000000.5},
        {"id":"t1","name":"Blau","volMain":70,"segments":[{"name":"Intro","start":0,"end":12}]}],
        "currentId":"t1","czRepeat":"2","hostName":"Matte 3"})");
    // Has to be written before the start. The padded " t1 " and the empty entry are there to show
    // that ids are trimmed and blanks dropped, which leaves just "t1".
    kvoWriteTestFile(home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
                     R"({"mirel.kvo_app_mode":"player","mirel.kvo_host_name":"Matte 3",
                         "mirel.kvo_remote_standalone_team_ids":[" t1 ",""]})");
    startHost();
    const KvoJson first = state();
    ASSERT_EQ(first["teams"].size(), 2u);
    EXPECT_EQ(first["teams"][0]["id"], "t2");
    EXPECT_EQ(first["currentId"], "t1");
    // The 70 comes from the current team t1; without it the value would be the default 100.
    EXPECT_EQ(first["volMain"], 70);
    EXPECT_EQ(first["czRepeat"], "2");
    EXPECT_EQ(first["hostName"], "Matte 3");
    EXPECT_EQ(first["pellarSelectedTeamIds"], KvoJson::array({"t1"}));
    const std::string fingerprint = first["teamsFingerprint"].get<std::string>();
    // Position in the text stands for order: t1 has to come first here although the document lists
    // t2 first.
    EXPECT_LT(fingerprint.find("\"id\":\"t1\""), fingerprint.find("\"id\":\"t2\"")) << "sorted by id";
    // The modification time is left out of the fingerprint although t2 has one in the file, so a
    // new time alone does not make the teams look changed.
    EXPECT_EQ(fingerprint.find("teamModified"), std::string::npos);

    // A rename saves but moves no marker.
    const RawResponse renamed = post("/api/host_name", R"({"name":"  Blaue Matte "})");
    // Spaces around the name are removed before it is stored and returned.
    EXPECT_EQ(json(renamed), KvoJson::parse(R"({"ok":true,"hostName":"Blaue Matte"})"));
    EXPECT_EQ(json(get("/api/host_name")), KvoJson::parse(R"({"ok":true,"hostName":"Blaue Matte"})"));
    // A blank name is answered with the current one and changes nothing.
    EXPECT_EQ(json(post("/api/host_name", R"({"name":"   "})"))["hostName"], "Blaue Matte");
    KvoJson doc = state();
    EXPECT_EQ(doc["hostName"], "Blaue Matte");
    EXPECT_EQ(doc["server_ts"], first["server_ts"]);

    // A push without teams moves the state marker only; one with teams moves both.
    EXPECT_EQ(json(post("/api/push_state", R"({"volMain":40,"activeSegment":0})")),
              KvoJson::parse(R"({"status":"ok"})"));
    doc = state();
    EXPECT_EQ(doc["volMain"], 40);
    EXPECT_EQ(doc["activeSegment"], 0);
    // Strictly greater, so that a client comparing markers can notice the push. The team marker
    // and the fingerprint checked next must stay as they were.
    EXPECT_GT(doc["server_ts"].get<double>(), first["server_ts"].get<double>());
    EXPECT_EQ(doc["teams_ts"], first["teams_ts"]);
    EXPECT_EQ(doc["teamsFingerprint"], first["teamsFingerprint"]);

    // The pushed list replaces the old one instead of being merged: t2 is not in it and is gone
    // afterwards, which leaves one team.
    EXPECT_EQ(
        post("/api/push_state", R"({"teams":[{"id":"t1","name":"Blau","teamModified":1800000000}]})").status,
        200);
    const KvoJson after = state();
    EXPECT_GT(after["teams_ts"].get<double>(), first["teams_ts"].get<double>());
    // A push with teams gives both markers the same new value.
    EXPECT_EQ(after["server_ts"], after["teams_ts"]);
    ASSERT_EQ(after["teams"].size(), 1u);
    // The new modification time cannot cause this difference, since the fingerprint omits it; the
    // team list itself has changed.
    EXPECT_NE(after["teamsFingerprint"], first["teamsFingerprint"]);

    // What the pushes changed is in the state file.
    const KvoJsonResult saved = kvoReadJsonFile(kvoStateFileIn(home));
    // The host is still running here, so the changes must reach the file without waiting for its
    // end. The assertion guards the dereferences that follow.
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ((*saved.value)["hostName"], "Blaue Matte");
    EXPECT_EQ((*saved.value)["volMain"], 40);
    EXPECT_EQ((*saved.value)["teams"].size(), 1u);
}

// Pushed teams of one id can each be addressed by an id of their own, and a pushed library whose
// only team has a blank name is still there after a restart (the start keeps a library with a
// named team only).
TEST_F(AppServer, PushedTeamsGetIdsOfTheirOwnAndANameThatOutlastARestart) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"old","name":"Alt"}],"currentId":"old"})");
    startHost();
    // Reduces a document to pairs of id and name in document order, so that one comparison covers
    // count, order and both fields.
    const auto teamsOf = [](const KvoJson& document) {
        std::vector<std::pair<std::string, std::string>> teams;
        for (const KvoJson& team : document["teams"]) {
            teams.emplace_back(team["id"].get<std::string>(), team["name"].get<std::string>());
        }
        return teams;
    };
    using Teams = std::vector<std::pair<std::string, std::string>>;

    EXPECT_EQ(
        post("/api/push_state", R"({"teams":[{"id":"pd","name":"Anna"},{"id":"pd","name":"Berta"}]})").status,
        200);
    // The first team keeps "pd" and the second gets a suffix; names and order stay as pushed.
    EXPECT_EQ(teamsOf(state()), (Teams{{"pd", "Anna"}, {"pd-2", "Berta"}}));

    EXPECT_EQ(post("/api/push_state", R"({"teams":[{"id":"x","name":" "}],"currentId":"x"})").status, 200);
    // The replacement name is already visible before the restart, so it is set when the push is
    // taken in and not when the file is loaded.
    EXPECT_EQ(teamsOf(state()), (Teams{{"x", "Unbenannt"}}));
    // The second start uses the same home, so what it serves has to come from the files the first
    // run left.
    ASSERT_TRUE(stopHost());
    startHost();
    const KvoJson restarted = state();
    EXPECT_EQ(teamsOf(restarted), (Teams{{"x", "Unbenannt"}}));
    EXPECT_EQ(restarted["currentId"], "x");
}

TEST_F(AppServer, RemotesAreRegisteredByTheirPollsAndTheMasterIsSetByTheHost) {
    startHost();
    get("/api/poll?cid=android-lx3k9q&cname=Handy%20Coach");
    get("/api/state?cid=abc");
    get("/api/state?cname=Tablet");
    get("/api/poll?remote=1");
    // This id has called before and must not count twice. The four are android-lx3k9q, abc, the
    // nameless-id caller Tablet and the remote=1 page.
    const KvoJson poll = json(get("/api/poll?cid=abc"));
    EXPECT_EQ(poll["commands"], KvoJson::array());
    EXPECT_EQ(poll["remoteOnlineCount"], 4) << "two ids, one name, one web page";

    KvoJson remotes = json(get("/api/remotes"));
    EXPECT_EQ(remotes["remoteOnlineCount"], 4);
    // The count and the list differ on purpose: Tablet and the web page add to the 4 but have no
    // id to be listed under.
    ASSERT_EQ(remotes["remotes"].size(), 2u) << "only callers with an id are listed";
    EXPECT_EQ(remotes["remotes"][0]["name"], "Handy Coach");
    EXPECT_EQ(remotes["remotes"][0]["ip"], "127.0.0.1");
    // This caller sent no name, so one is built from its id.
    EXPECT_EQ(remotes["remotes"][1]["name"], "Remote-abc");
    EXPECT_EQ(remotes["remotes"][1]["online"], true);

    // Signing off takes effect at once and lowers the count from 4 to 3. The entry keeps its place
    // in the list but turns offline and loses its address.
    EXPECT_EQ(json(post("/api/remote_disconnect", R"({"cid":"abc","native":true})")),
              KvoJson::parse(R"({"ok":true})"));
    remotes = json(get("/api/remotes"));
    EXPECT_EQ(remotes["remoteOnlineCount"], 3);
    EXPECT_EQ(remotes["remotes"][1]["online"], false);
    EXPECT_EQ(remotes["remotes"][1]["ip"], "");

    // The host itself (loopback) makes a remote the master; a foreign page cannot.
    EXPECT_EQ(
        post("/api/remote_profile", R"({"id":"abc","role":"master"})", "Origin: http://example.invalid\r\n")
            .status,
        403);
    // The refused request must not have set the master before it was turned away.
    EXPECT_EQ(state("cid=abc")["masterRemoteId"], "");
    // Name and role are changed in one request, this time without an Origin header.
    EXPECT_EQ(json(post("/api/remote_profile", R"({"id":"abc","name":"Chef","role":"master"})")),
              KvoJson::parse(R"({"ok":true})"));
    const KvoJson master = state("cid=abc");
    EXPECT_EQ(master["masterRemoteId"], "abc");
    EXPECT_EQ(master["remoteControlAllowed"], true);
    EXPECT_EQ(master["remoteRole"], "master");
    // The answer depends on the id in the query: the same document tells abc that it is the master
    // and this caller that it is a follower.
    const KvoJson other = state("cid=android-lx3k9q");
    EXPECT_EQ(other["remoteControlAllowed"], false);
    EXPECT_EQ(other["remoteRole"], "follower");
    // A caller without an id could control the host while there was no master; now it cannot.
    EXPECT_EQ(state()["remoteControlAllowed"], false);
    bool chefIsMaster = false;
    // Looks through the whole list, so the check does not depend on where the renamed remote
    // stands.
    for (const KvoJson& entry : other["remotes"]) {
        chefIsMaster = chefIsMaster || (entry["name"] == "Chef" && entry["role"] == "master");
    }
    EXPECT_TRUE(chefIsMaster) << other["remotes"];
}

TEST_F(AppServer, RouterEdgesStaticFilesAndLimits) {
    const QString library = home.filePath(QStringLiteral("local/Korvanto/library"));
    kvoWriteTestFile(library + QStringLiteral("/Teams/blau/song.mp3"), "ID3-not-really-audio");
    // This file really exists one level above the library, so a 404 for it below shows that the
    // path was refused, not that there was nothing to find.
    kvoWriteTestFile(home.filePath(QStringLiteral("local/Korvanto/secret.mp3")), "outside the library");
    startHost();

    // OPTIONS is answered for a path that no route serves.
    const RawResponse options = exchange(rawRequest("OPTIONS", "/nothing/here"));
    EXPECT_EQ(options.status, 204);
    EXPECT_EQ(options.header("allow"), "GET, POST, OPTIONS");
    // Without these headers a browser does not let a page of another origin read the answers.
    EXPECT_FALSE(options.head.toLower().contains("access-control-")) << options.head.toStdString();
    EXPECT_TRUE(options.body.isEmpty());

    const RawResponse root = get("/");
    // The helper hands back the redirect itself rather than following it.
    EXPECT_EQ(root.status, 302);
    EXPECT_EQ(root.header("location"), "/?remote=1");
    const RawResponse page = get("/?remote=1");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));

    // Three ways to miss: a trailing slash makes a different path, the command route does not
    // answer GET, and the last file does not exist. All give the same JSON body.
    for (const QByteArray& target :
         {QByteArray("/api/state/"), QByteArray("/api/cmd"), QByteArray("/nope.txt")}) {
        const RawResponse missing = get(target);
        EXPECT_EQ(missing.status, 404) << target.toStdString();
        EXPECT_EQ(json(missing), KvoJson::parse(R"({"ok":false,"error":"Not found"})"))
            << target.toStdString();
    }
    // Unlike the misses above, a method outside the allowed ones gives 405 and not 404.
    EXPECT_EQ(exchange(rawRequest("PUT", "/api/pellar/events")).status, 405);

    const RawResponse song = get("/Teams/blau/song.mp3");
    EXPECT_EQ(song.status, 200);
    EXPECT_EQ(song.body, "ID3-not-really-audio");
    // The same file is reachable with and without the library prefix.
    EXPECT_EQ(get("/library/Teams/blau/song.mp3").body, "ID3-not-really-audio");
    // The climb is written plainly, with encoded dots and with encoded slashes, so a check made
    // only on the undecoded text would miss some. For example, "/Teams/..%2f..%2fsecret.mp3"
    // decodes to two steps up from Teams, which is where the file lies.
    for (const QByteArray& target :
         {QByteArray("/library/../secret.mp3"), QByteArray("/library/%2e%2e/secret.mp3"),
          QByteArray("/Teams/..%2f..%2fsecret.mp3"), QByteArray("/static/%2e%2e/%2e%2e/secret.mp3")}) {
        EXPECT_EQ(get(target).status, 404) << target.toStdString();
    }

    // Caps: a JSON body above 4 MiB is refused before it is read; a foreign page may not rename.
    const QByteArray big = "{\"hostName\":\"" + QByteArray(4 * 1024 * 1024, 'x') + "\"}";
    // The filler alone is exactly 4 MiB, or 4194304 bytes; the 15 characters of JSON around it
    // push the body over the limit.
    EXPECT_EQ(post("/api/push_state", big).status, 413);
    const RawResponse foreign =
        post("/api/host_name", R"({"name":"Gekapert"})", "Origin: http://example.invalid\r\n");
    // The request comes from loopback like the others; the foreign Origin header is what gets it
    // refused.
    EXPECT_EQ(foreign.status, 403);
    EXPECT_NE(state()["hostName"], "Gekapert");
    // The body is valid JSON but an array where an object is needed, which is answered with 500.
    EXPECT_EQ(post("/api/push_state", "[1,2]").status, 500);
}
