// Remote commands over HTTP against the page's own server on loopback, with the players on the
// null output: what each command does to the state document, the master rule, and the remote
// edits of cut lists with their Pellar events.
#include "../audio/kvo_playback_page.h"
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_answering_cadenzo_picker.h"
#include "kvo_host_playback_probe.h"
#include "kvo_pellar_queued.h"
#include "kvo_raw_http_client.h"
#include "model/kvo_team_modified_marker.h"
#include "stage/kvo_brimlo_mode.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_network_env.h"

#include <functional>
#include <optional>
#include <string>

namespace {

// Gives each test a page whose server is running, and the means to act as a remote: command()
// posts to the server, state() fetches the document a remote would see, and the checks compare the
// two. Team "a" is current and has three cuts, two extra tracks and a count track; team "b" has
// only its show track. Where the document does not show an effect, the tests look into the page
// directly.
class RemoteCommands : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        // The base comes first, because page() and the library folder used below are its work.
        KvoPlaybackPageTest::SetUp();
        // Sync ids and revisions are fixed, so tests can tell a moved cut (same syncId) from an
        // edited one (new revision). The last cut has no end.
        const KvoJson cuts = KvoJson::parse(R"([
            {"name":"Intro","start":0,"end":2,"syncId":"c1","revision":"r1"},
            {"name":"Pyramide","start":3,"end":5,"syncId":"c2","revision":"r2"},
            {"name":"Finale","start":6,"syncId":"c3","revision":"r3"}])");
        const KvoJson extras = KvoJson::parse(R"([{"id":"x1","name":"Jubel","track":"teams/a/jubel.wav"},
                                                  {"id":"x2","name":"Pfiff","track":"teams/a/pfiff.wav"}])");
        for (const char* file : {"teams/a/jubel.wav", "teams/a/pfiff.wav", "training/sally/s0.wav",
                                 "training/sally/s1.wav", "training/tabata/t0.wav"}) {
            // A failed ASSERT in SetUp keeps the test body from running, so no test works with
            // half a library.
            ASSERT_TRUE(writeTrack(QString::fromUtf8(file), 6'000));
        }
        ASSERT_TRUE(writeTrack(QStringLiteral("teams/a/count.wav"), 2'000));
        page().teamLibrary().setSpecialSallyFolder(libraryFile(QStringLiteral("training/sally")));
        page().teamLibrary().setSpecialTabataFolder(libraryFile(QStringLiteral("training/tabata")));
        setTeams({team("a", "teams/a/a.wav",
                       {{"segments", cuts}, {"extraTracks", extras}, {"czTrack", "teams/a/count.wav"}}),
                  team("b", "teams/b/b.wav")},
                 QStringLiteral("a"));
        // Started last, when teams and folders are in place, so the first request already sees the
        // seeded library.
        kvoWait(page().hostServer()._startServer(true));
        ASSERT_TRUE(page()._serverRuns()) << page()._logs.join(QLatin1Char('\n')).toStdString();
        port = kvoServerPort();
    }

    void TearDown() override {
        // The server goes before the base takes the page down, the reverse of the order in SetUp.
        kvoWait(page().hostServer()._stopServer());
        KvoPlaybackPageTest::TearDown();
    }

    // Opens a new connection for each command. If no answer comes, the failure is recorded here
    // and a default response is returned, so the calling test goes on to its other checks.
    RawResponse command(const std::string& json) {
        RawHttpClient client(port);
        client.send(rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n",
                               QByteArray::fromStdString(json)));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << json;
        return response.value_or(RawResponse{});
    }

    // Asks the server anew at each call, so a result is a snapshot: call it again after a command
    // to see the effect. An unreadable body gives a null document.
    KvoJson state() {
        RawHttpClient client(port);
        client.send(rawRequest("GET", "/api/state"));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value());
        const KvoJsonResult parsed = kvoParseJson(response ? response->body : QByteArray());
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    // A body that does not parse becomes null, which is never equal to okAnswer.
    static KvoJson bodyOf(const RawResponse& response) {
        const KvoJsonResult parsed = kvoParseJson(response.body);
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    // Sends a command whose operation waits on the page clock (a fade) and moves that clock, with
    // a little heard audio, until the answer has arrived.
    RawResponse commandWhileTimePasses(const std::string& json) {
        RawHttpClient client(port);
        client.send(rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n",
                               QByteArray::fromStdString(json)));
        // Ends as soon as the blank line after the response headers has arrived, and read() then
        // takes the response. The bound is 400 rounds of 100 ms, so at most 40 seconds of page
        // time and 4 seconds of audio pass before the test gives up on the answer. Each round also
        // has to run the event loop, or the server would not get to the request.
        for (int i = 0; i < 400 && !client.received.contains("\r\n\r\n"); ++i) {
            t.clock.advance(100);
            play(10);
            QCoreApplication::processEvents();
        }
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << json;
        return response.value_or(RawResponse{});
    }

    // The pointer leads into doc, so doc has to be a variable that outlives it; the result of
    // state() must not be passed in directly if the pointer is kept. An unknown team gives
    // nullptr.
    static const KvoJson* teamIn(const KvoJson& doc, const char* teamId) {
        for (const KvoJson& entry : doc["teams"]) {
            if (entry["id"] == teamId) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Searches the whole log for a part of the text, including lines from earlier commands. A test
    // that needs a new line has to clear the log first.
    bool logged(const QString& text) const { return t.page->_logs.join(QLatin1Char('\n')).contains(text); }

    // Returns a copy, so it can be used directly on the result of state(). A team without cuts
    // gives an empty array, an unknown team gives null.
    KvoJson cutsOf(const KvoJson& doc, const char* teamId) {
        for (const KvoJson& entry : doc["teams"]) {
            if (entry["id"] == teamId) {
                return entry.value("segments", KvoJson::array());
            }
        }
        return KvoJson();
    }

    quint16 port = 0;
};

// Commands that change nothing get this answer too, even unknown ones. It shows that the request
// was taken, not that it had an effect, which is why the tests also look at the state.
const KvoJson okAnswer = KvoJson::parse(R"({"ok":true,"serverKind":"sarn-native"})");

} // namespace

TEST_F(RemoteCommands, EachCommandChangesTheStateDocument) {
    // A command and what the state document must show after it.
    struct Step {
        const char* command;
        std::function<void(const KvoJson&)> check;
    };
    // The steps run on one page and build on each other, so their order matters. Selecting "b" and
    // then an empty id must leave "b". The volume goes to 40 from a text, stays at 40 for "NaN",
    // and is clamped to 100 for 1e300 and to 0 for -7.5. A seek reads only "pos": with "position",
    // or with "Infinity", it goes to 0 from wherever it was. Index 3 is one past the last of the
    // three cuts, so no cut becomes active.
    const Step steps[] = {
        {R"({"action":"select_team","id":"b"})", [](const KvoJson& d) { EXPECT_EQ(d["currentId"], "b"); }},
        {R"({"action":"select_team","id":""})", [](const KvoJson& d) { EXPECT_EQ(d["currentId"], "b"); }},
        {R"({"type":"select_team","id":"a"})", [](const KvoJson& d) { EXPECT_EQ(d["currentId"], "a"); }},
        {R"({"action":"vol_main","val":"40"})", [](const KvoJson& d) { EXPECT_EQ(d["volMain"], 40); }},
        {R"({"action":"vol_main","val":"NaN"})", [](const KvoJson& d) { EXPECT_EQ(d["volMain"], 40); }},
        {R"({"action":"vol_main","val":1e300})", [](const KvoJson& d) { EXPECT_EQ(d["volMain"], 100); }},
        {R"({"action":"vol_main","val":-7.5})", [](const KvoJson& d) { EXPECT_EQ(d["volMain"], 0); }},
        {R"({"action":"play_main"})", [](const KvoJson& d) { EXPECT_EQ(d["mainPlaying"], true); }},
        {R"({"action":"pause_main"})", [](const KvoJson& d) { EXPECT_EQ(d["mainPlaying"], false); }},
        {R"({"action":"seek_main","pos":4.2504})",
         [](const KvoJson& d) { EXPECT_NEAR(d["currentTime"].get<double>(), 4.25, 0.0005); }},
        {R"({"action":"seek_main","position":3})",
         [](const KvoJson& d) { EXPECT_EQ(d["currentTime"], 0.0); }},
        {R"({"action":"seek_main","pos":"Infinity"})",
         [](const KvoJson& d) { EXPECT_EQ(d["currentTime"], 0.0); }},
        {R"({"action":"seek_main","pos":"2"})", [](const KvoJson& d) { EXPECT_EQ(d["currentTime"], 2.0); }},
        {R"({"action":"reset_main"})", [](const KvoJson& d) { EXPECT_EQ(d["currentTime"], 0.0); }},
        {R"({"action":"play_cut","index":3})", [](const KvoJson& d) { EXPECT_EQ(d["activeSegment"], -1); }},
        {R"({"action":"play_cut"})", [](const KvoJson& d) { EXPECT_EQ(d["activeSegment"], -1); }},
        {R"({"action":"play_cut","index":"1"})",
         [](const KvoJson& d) {
             // The index arrives as text and is still read as 1; playing a cut also starts the
             // main track.
             EXPECT_EQ(d["activeSegment"], 1);
             EXPECT_EQ(d["mainPlaying"], true);
         }},
        {R"({"action":"stop_cut"})",
         [](const KvoJson& d) {
             EXPECT_EQ(d["activeSegment"], -1);
             EXPECT_EQ(d["mainPlaying"], false);
         }},
        {R"({"action":"set_remote_deck_split","val":"YES"})",
         [](const KvoJson& d) { EXPECT_EQ(d["remoteDeckSplitMode"], true); }},
        {R"({"action":"set_remote_deck_split","val":0})",
         [](const KvoJson& d) { EXPECT_EQ(d["remoteDeckSplitMode"], false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const RawResponse response = command(step.command);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(bodyOf(response), okAnswer);
        // The state is fetched after the answer, so the change must be visible to a remote as soon
        // as its command is answered.
        step.check(state());
    }
}

TEST_F(RemoteCommands, PauseKeepsThePositionWhenAskedOrInDeckSplitMode) {
    // The pause of a playing main track keeps its position exactly when asked to; otherwise the
    // page's pause-reset mode decides. Both flags reach _pausePlaybackGlobal through the command.
    page().hostServer().setRemoteDeckSplitMode(true);
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    play(500);
    // No preservePosition is sent, so the deck split mode alone has to keep the position.
    EXPECT_EQ(command(R"({"action":"pause_main"})").status, 200);
    const double kept = state()["currentTime"].get<double>();
    EXPECT_GT(kept, 0.0);
    // With the split mode off again, only the flag in the command below can keep the position.
    page().hostServer().setRemoteDeckSplitMode(false);
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    play(500);
    EXPECT_EQ(command(R"({"action":"pause_main","preservePosition":"yes"})").status, 200);
    // Being greater than the first position shows two things: playing resumed from where the first
    // pause left it, and the text "yes" counted as true.
    EXPECT_GT(state()["currentTime"].get<double>(), kept);
}

TEST_F(RemoteCommands, EmptyAndUnknownActionsAnswerOkAndOnlyTheUnknownIsLogged) {
    const KvoJson before = state();
    EXPECT_EQ(bodyOf(command(R"({})")), okAnswer);
    EXPECT_EQ(bodyOf(command(R"({"action":""})")), okAnswer);
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl")));
    // Action names are matched with their case: this is not play_main, so it is logged as unknown
    // and nothing starts to play.
    EXPECT_EQ(bodyOf(command(R"({"action":"Play_Main"})")), okAnswer);
    EXPECT_TRUE(logged(QStringLiteral("Unbekannter Remote-Befehl: Play_Main")));
    EXPECT_EQ(state()["mainPlaying"], false);
    EXPECT_EQ(state()["server_ts"], before["server_ts"]);
    // A body that is not an object is the router's error answer.
    EXPECT_EQ(command(R"([1,2])").status, 500);
}

TEST_F(RemoteCommands, MasterRuleRefusesOtherRemotesOnlyWhileAMasterIsSet) {
    // Without a master any remote may do this. It also sets the value to true, so that the refused
    // commands below, which ask for false, would show if they took effect.
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":true,"cid":"r2"})").status, 200);
    page().hostServer().setMasterRemoteId(QStringLiteral("m1"));
    const RawResponse refused =
        command(R"({"action":"set_remote_deck_split","val":false,"cid":"r2","cname":"Tablet"})");
    EXPECT_EQ(refused.status, 423);
    EXPECT_EQ(bodyOf(refused), KvoJson::parse(R"({"ok":false,"error":"master_remote_required"})"));
    EXPECT_EQ(state()["remoteDeckSplitMode"], true);
    // A command without a cid is refused like one from another remote: being unnamed does not get
    // round the rule.
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":false})").status, 423);
    EXPECT_EQ(command(R"({"type":"set_remote_deck_split","val":false,"id":"x"})").status, 423);
    // Registered before the rule was asked.
    bool tabletListed = false;
    // Copied into a variable first, because a loop directly over a member of state()'s temporary
    // result would run on a document that is already gone.
    const KvoJson remotes = state()["remotes"];
    for (const KvoJson& remote : remotes) {
        tabletListed = tabletListed || remote.value("name", "") == "Tablet";
    }
    EXPECT_TRUE(tabletListed) << remotes;

    // Free actions run for anyone; the master runs everything.
    EXPECT_EQ(command(R"({"action":"reorder_extra_track","teamId":"a","oldIndex":0,"newIndex":1})").status,
              200);
    // Moving index 0 to 1 turns x1, x2 into x2, x1, so the free action really ran although it
    // named no remote.
    EXPECT_EQ(state()["teams"][0]["extraTracks"][0]["id"], "x2");
    // An unknown action is answered with 200 and not 423, so only the actions under the rule are
    // refused.
    EXPECT_EQ(command(R"({"action":"no_such_thing","cid":"r2"})").status, 200);
    // The blanks around the id are removed before it is compared with the master's.
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":false,"cid":" m1 "})").status, 200);
    EXPECT_EQ(state()["remoteDeckSplitMode"], false);
}

TEST_F(RemoteCommands, RemoteCutEditsPublishTheTeamAndQueueTheirEvents) {
    // Gives the sync a peer before the first edit, so there is someone the events are meant for.
    page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    struct Event {
        QString type;
        KvoJson payload;
        QString teamId;
    };
    // Takes a fresh copy of the queue at each call, oldest event first, so call it again after an
    // edit. Events pile up through the whole test; later checks use last() or compare counts.
    const auto events = [this]() {
        QList<Event> queued;
        for (const KvoPellarQueued& event : kvoPellarQueued(page())) {
            queued.append({event.type, event.payload, event.teamId});
        }
        return queued;
    };
    const KvoJson first = state();
    // The page clock moves only when told to, and teams_ts has to come out greater than in the
    // first document.
    t.clock.advance(10);

    // Update: new times and name, a new revision with the old one as ancestor.
    EXPECT_EQ(
        command(
            R"({"action":"update_segment","teamId":"a","index":1,"start":"3.5","end":" ","name":"Stunt"})")
            .status,
        200);
    // The text "3.5" was read as a number, and the blank end removed the old end of 5, which
    // leaves the cut open.
    KvoJson doc = state();
    KvoJson cut = cutsOf(doc, "a")[1];
    EXPECT_EQ(cut["name"], "Stunt");
    EXPECT_EQ(cut["start"], 3.5);
    EXPECT_FALSE(cut.contains("end") && !cut["end"].is_null()) << cut;
    EXPECT_NE(cut["revision"], "r2");
    // The edited cut names the revision it replaced, so the line from r2 to the new revision can
    // be followed.
    EXPECT_EQ(cut["ancestorRevisions"], KvoJson::array({"r2"}));
    EXPECT_GT(doc["teams_ts"].get<double>(), first["teams_ts"].get<double>());
    ASSERT_EQ(events().count(), 1);
    EXPECT_EQ(events()[0].type, "team.cut.upsert");
    EXPECT_EQ(events()[0].payload["index"], 1);
    EXPECT_EQ(events()[0].teamId, "a");

    // Invalid or non-finite times are refused with the log line and change nothing.
    for (const char* refused : {R"({"action":"update_segment","teamId":"a","index":0,"start":-1})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":3,"end":2})",
                                R"({"action":"update_segment","teamId":"a","index":0,"end":"Infinity"})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":"NaN"})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":"1e400"})"}) {
        // Cleared for each command, so each refusal has to write its own line and cannot pass on
        // an earlier one.
        t.page->_logs.clear();
        EXPECT_EQ(command(refused).status, 200);
        EXPECT_TRUE(logged(QStringLiteral("Ungültige Cut-Zeiten vom Remote verworfen."))) << refused;
    }
    // The answers were 200 throughout, so the old revision and the unchanged event count are what
    // show that the edits were refused.
    EXPECT_EQ(cutsOf(state(), "a")[0]["revision"], "r1");
    EXPECT_EQ(events().count(), 1);

    // A start that is no number keeps the current start; a null name keeps the name.
    EXPECT_EQ(
        command(R"({"action":"update_segment","teamId":"a","index":0,"start":"abc","end":1.5,"name":null})")
            .status,
        200);
    // The text "abc" is ignored and the rest of the edit applied, while "NaN" above had the whole
    // edit refused: text that reads as a number but is not finite is an error, other text counts
    // as not given.
    cut = cutsOf(state(), "a")[0];
    EXPECT_EQ(cut["start"], 0.0);
    EXPECT_EQ(cut["end"], 1.5);
    EXPECT_EQ(cut["name"], "Intro");

    // Reorder: the cut moves, the order event carries every sync id.
    EXPECT_EQ(command(R"({"action":"reorder_segment","teamId":"a","oldIndex":0,"newIndex":2})").status, 200);
    const KvoJson reordered = cutsOf(state(), "a");
    EXPECT_EQ(reordered[2]["syncId"], "c1");
    EXPECT_EQ(events().last().type, "team.cuts.order");
    // newIndex is the place in the finished list. Taking c1 out of c1, c2, c3 leaves c2, c3, and
    // putting it at index 2 gives c2, c3, c1.
    EXPECT_EQ(events().last().payload["order"], KvoJson::array({"c2", "c3", "c1"}));

    // Add and delete; the reorder mode ends when fewer than two cuts remain.
    page()._cutList->_segmentReorderMode = true;
    EXPECT_EQ(command(R"({"action":"add_segment","teamId":"a"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a").size(), 4u);
    // Adding ends the reorder mode as well, although four cuts remain; the limit of two matters
    // only for deleting.
    EXPECT_FALSE(page()._cutList->_segmentReorderMode);
    // The new cut is the last of four, hence index 3.
    EXPECT_EQ(events().last().payload["index"], 3);
    page()._cutList->_segmentReorderMode = true;
    for (int i = 0; i < 3; ++i) {
        // The same index each time, because the remaining cuts move up: three deletions take the
        // list from four cuts to one.
        EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"a","index":0})").status, 200);
    }
    EXPECT_EQ(cutsOf(state(), "a").size(), 1u);
    EXPECT_FALSE(page()._cutList->_segmentReorderMode);
    EXPECT_EQ(events().last().type, "team.cut.delete");

    // Refused edits: unknown team, index out of range, while the main track plays.
    const int eventsBefore = static_cast<int>(events().count());
    EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"zz","index":0})").status, 200);
    // One cut is left, so index 1 is just past the end.
    EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"a","index":1})").status, 200);
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    EXPECT_EQ(command(R"({"action":"add_segment","teamId":"a"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a").size(), 1u);
    EXPECT_EQ(events().count(), eventsBefore);
    // An update is applied also while the main track plays.
    EXPECT_EQ(command(R"({"action":"update_segment","teamId":"a","index":0,"name":"Solo"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a")[0]["name"], "Solo");
    EXPECT_EQ(command(R"({"action":"pause_main"})").status, 200);

    // The extra-track order queues no event.
    const int eventsBeforeExtra = static_cast<int>(events().count());
    // From x1, x2, moving index 1 to 0 gives x2, x1.
    EXPECT_EQ(command(R"({"action":"reorder_extra_track","teamId":"a","oldIndex":1,"newIndex":0})").status,
              200);
    EXPECT_EQ(state()["teams"][0]["extraTracks"][0]["id"], "x2");
    EXPECT_EQ(events().count(), eventsBeforeExtra);
}

// The count track, extra tracks, their settings, the training specials and the live capture: each
// command with its effect on the state document or the page, also with arguments that are missing,
// not finite or far beyond their range.
TEST_F(RemoteCommands, PlaybackCommandsReachTheirOperations) {
    const QString runtime = t.root.path() + QStringLiteral("/runtime");
    const QString chosen = runtime + QStringLiteral("/library/Cadenzo/c1.wav");
    // The file the picker will name has to exist below the runtime folder before the page is
    // pointed there.
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    ASSERT_EQ(kvoWriteAudioFile(chosen, *kvoSinePcm(t.engine->format(), 4'800, 440.0, 0.3)), QString());
    page()._runtimeDir = runtime;
    // Answers with the result set below and counts how often it was opened, so pick_cz can run
    // without a dialog. Its track is given relative to the library folder.
    KvoAnsweringCadenzoPicker picker;
    picker.answer = KvoCadenzoPickerResult{.czTrack = QStringLiteral("Cadenzo/c1.wav")};
    page().setCadenzoPicker(&picker);

    struct Step {
        const char* command;
        std::function<void(const KvoJson&)> check;
        std::int64_t heardMs = 30; // audio heard before the check, so the players' reports arrive
    };
    KorvantoDesktopPageState& p = page();
    // Read before the first step and captured by value, so a later step can show that setting the
    // Sally volume leaves the Tabata volume as it was.
    const int tabataBefore = p.hostPlayback().state()._volTabata;
    // Hides the fixture's team(), which builds a team; this one looks one up in a document and
    // returns a copy, or null if the id is not there.
    const auto team = [](const KvoJson& d, const char* id) {
        return teamIn(d, id) ? *teamIn(d, id) : KvoJson();
    };
    // The steps share one page and depend on their order. What an unreadable value does depends on
    // the command: a volume keeps its old value, so "Infinity" leaves volCz at 35, while an
    // extra-track setting goes to its fallback, so "NaN" turns a fade of 1 into 3. Values out of
    // range are clamped, as 99 to 10 for the fade. The played threshold moves to a multiple of 5:
    // 23 becomes 25. Minutes lose their fraction: 7.4 becomes 7.
    const Step steps[] = {
        // Count track.
        {R"({"action":"set_cz_repeat","val":3})", [](const KvoJson& d) { EXPECT_EQ(d["czRepeat"], "3"); }},
        {R"({"action":"set_cz_repeat"})", [](const KvoJson& d) { EXPECT_EQ(d["czRepeat"], "3"); }},
        {R"({"action":"set_cz_repeat","val":null})", [](const KvoJson& d) { EXPECT_EQ(d["czRepeat"], "3"); }},
        {R"({"action":"vol_cz","val":"35"})",
         [&](const KvoJson& d) {
             // Without a teamId the volume belongs to the current team: it shows both at the top
             // of the document and in the entry of team "a".
             EXPECT_EQ(d["volCz"], 35);
             EXPECT_EQ(team(d, "a")["volCz"], 35);
         }},
        {R"({"action":"vol_cz","val":"Infinity"})", [](const KvoJson& d) { EXPECT_EQ(d["volCz"], 35); }},
        {R"({"action":"vol_cz","val":1e300})", [](const KvoJson& d) { EXPECT_EQ(d["volCz"], 100); }},
        {R"({"action":"vol_cz","val":-3,"teamId":"b"})",
         [&](const KvoJson& d) {
             // With a teamId only that team's entry changes. The volume on screen stays at the 100
             // of the step before, and -3 is clamped to 0 for team "b".
             EXPECT_EQ(d["volCz"], 100);
             EXPECT_EQ(team(d, "b")["volCz"], 0);
         }},
        {R"({"action":"play_cz"})",
         [](const KvoJson& d) {
             EXPECT_EQ(d["isCzPlaying"], true);
             EXPECT_EQ(d["locked"], true);
         }},
        {R"({"action":"pause_cz"})", [](const KvoJson& d) { EXPECT_EQ(d["isCzPlaying"], false); }},
        {R"({"action":"reset_cz"})",
         [&](const KvoJson& d) {
             EXPECT_EQ(d["czCurrentTime"], 0.0);
             // The reset also restores the repeats still to play to the 3 set at the start of the
             // list.
             EXPECT_EQ(kvoPlaybackProbe(p)._czRepeatsRemaining, 3);
         }},
        {R"({"action":"clear_cz"})", [&](const KvoJson& d) { EXPECT_EQ(team(d, "a")["czTrack"], ""); }},
        {R"({"action":"pick_cz"})",
         [&](const KvoJson& d) {
             // Opened once so far, and the track it named is stored for the current team, which
             // clear_cz had just left without one.
             EXPECT_EQ(picker.opened, 1);
             EXPECT_EQ(team(d, "a")["czTrack"], "Cadenzo/c1.wav");
         }},

        // Extra-track settings: clamped by the setters, the table's fallback for what is unreadable.
        {R"({"action":"set_extra_track_fade_out_seconds","val":"7"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackFadeOutSeconds"], 7); }},
        {R"({"action":"set_extra_track_fade_out_seconds","val":99})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackFadeOutSeconds"], 10); }},
        {R"({"action":"set_extra_track_fade_out_seconds","val":-1e300})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackFadeOutSeconds"], 1); }},
        {R"({"action":"set_extra_track_fade_out_seconds","val":"NaN"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackFadeOutSeconds"], 3); }},
        {R"({"action":"set_extra_track_played_threshold_percent","val":23})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedThresholdPercent"], 25); }},
        {R"({"action":"set_extra_track_played_threshold_percent","val":-40})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedThresholdPercent"], 5); }},
        {R"({"action":"set_extra_track_played_threshold_percent","val":"9999999999999"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedThresholdPercent"], 50); }},
        {R"({"action":"set_extra_track_played_threshold_percent","val":"abc"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedThresholdPercent"], 50); }},
        {R"({"action":"set_extra_track_played_visible_minutes","val":7.4})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedVisibleMinutes"], 7); }},
        {R"({"action":"set_extra_track_played_visible_minutes","val":0})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedVisibleMinutes"], 1); }},
        {R"({"action":"set_extra_track_played_visible_minutes","val":2147483648})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedVisibleMinutes"], 20); }},
        {R"({"action":"set_extra_track_played_visible_minutes","val":5})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedVisibleMinutes"], 5); }},
        {R"({"action":"set_extra_track_played_visible_minutes"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlayedVisibleMinutes"], 20); }},

        // Training specials.
        {R"({"action":"set_special_mode","val":"sally"})",
         [&](const KvoJson& d) {
             EXPECT_EQ(d["activeOverlay"], "sally");
             // The two files that SetUp wrote to the Sally folder.
             EXPECT_EQ(p.hostPlayback().state()._specialTracks.size(), 2);
         }},
        {R"({"action":"special_vol","val":40})",
         [tabataBefore](const KvoJson& d) {
             // No mode is given, so the volume goes to the mode that is open.
             EXPECT_EQ(d["volSally"], 40);
             EXPECT_EQ(d["volTabata"], tabataBefore);
         }},
        {R"({"action":"special_vol","val":"-Infinity"})",
         [](const KvoJson& d) { EXPECT_EQ(d["volSally"], 40); }},
        {R"({"action":"special_vol","val":-9e18,"mode":"tabata"})",
         [](const KvoJson& d) {
             // A mode in the command wins over the open one: Tabata changes although Sally is on
             // screen.
             EXPECT_EQ(d["volTabata"], 0);
             EXPECT_EQ(d["volSally"], 40);
         }},
        {R"({"action":"special_select","index":99})",
         [&](const KvoJson&) { EXPECT_EQ(p.hostPlayback().state()._specialIndex, 1); }},
        {R"({"action":"special_select","index":"NaN"})",
         [&](const KvoJson&) {
             // The step before asked for 99 and was limited to 1, the last of two tracks. An index
             // that is not finite keeps that choice.
             EXPECT_EQ(p.hostPlayback().state()._specialIndex, 1);
             EXPECT_EQ(p.hostPlayback().hostSpecialPlayer()->source(),
                       p.hostPlayback().state()._specialTracks.at(1));
         }},
        {R"({"action":"special_next"})",
         [&](const KvoJson& d) {
             // From the last track, next goes round to the first and starts it. special_play in
             // the following step is a toggle, so it pauses what was started here.
             EXPECT_EQ(p.hostPlayback().state()._specialIndex, 0);
             EXPECT_EQ(d["specialPlaying"], true);
         }},
        {R"({"action":"special_play"})", [](const KvoJson& d) { EXPECT_EQ(d["specialPlaying"], false); }},
        {R"({"action":"special_reset"})",
         [&](const KvoJson&) { EXPECT_EQ(p.hostPlayback().hostSpecialPlayer()->position(), 0); }},
        {R"({"action":"special_play"})", [](const KvoJson& d) { EXPECT_EQ(d["specialPlaying"], true); }},
        {R"({"action":"special_stop"})",
         [](const KvoJson& d) {
             // Stopping does more than pause: it closes the special mode, so the next step has to
             // open one again.
             EXPECT_TRUE(d["activeOverlay"].is_null());
             EXPECT_EQ(d["specialPlaying"], false);
         }},
        {R"({"action":"set_special_mode","val":"tabata"})",
         [](const KvoJson& d) { EXPECT_EQ(d["activeOverlay"], "tabata"); }},
        {R"({"action":"set_special_mode","val":"null"})",
         [](const KvoJson& d) { EXPECT_TRUE(d["activeOverlay"].is_null()); }},
        {R"({"action":"set_special_mode","val":"sally"})",
         [](const KvoJson& d) { EXPECT_EQ(d["activeOverlay"], "sally"); }},
        {R"({"action":"set_special_mode","val":""})",
         [](const KvoJson& d) { EXPECT_TRUE(d["activeOverlay"].is_null()); }},
        {R"({"action":"set_special_mode","val":"tabata"})",
         [](const KvoJson& d) { EXPECT_EQ(d["activeOverlay"], "tabata"); }},
        {R"({"action":"set_special_mode"})",
         [](const KvoJson& d) { EXPECT_TRUE(d["activeOverlay"].is_null()); }},

        // Live cut capture: starts the main track; its finish keeps it playing and adds the cut.
        {R"({"action":"start_cut_capture"})",
         [](const KvoJson& d) {
             // This step hears 2,500 ms instead of the usual 30, so the capture has some length
             // when the next step finishes it.
             EXPECT_EQ(d["cutCaptureActive"], true);
             EXPECT_EQ(d["mainPlaying"], true);
         },
         2'500},
        {R"({"action":"finish_cut_capture"})",
         [&](const KvoJson& d) {
             EXPECT_EQ(d["cutCaptureActive"], false);
             EXPECT_EQ(d["mainPlaying"], true);
             // The three seeded cuts and the captured one.
             EXPECT_EQ(team(d, "a")["segments"].size(), 4u);
         }},
        {R"({"action":"pause_main"})", [](const KvoJson& d) { EXPECT_EQ(d["mainPlaying"], false); }},

        // Extra tracks of the current team, found by id.
        {R"({"action":"play_extra_track","id":"x9"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlaying"], false); }},
        {R"({"action":"play_extra_track"})",
         [](const KvoJson& d) { EXPECT_EQ(d["extraTrackPlaying"], false); }},
        {R"({"action":"play_extra_track","id":"x2"})",
         [](const KvoJson& d) {
             // Found in the current team's list, unlike "x9" and the command without an id, which
             // start nothing.
             EXPECT_EQ(d["extraTrackPlaying"], true);
             EXPECT_EQ(d["activeExtraTrackId"], "x2");
         }},
        {R"({"action":"reset_extra_track","id":"x1"})",
         [](const KvoJson& d) { EXPECT_EQ(d["activeExtraTrackId"], "x2"); }},
        {R"({"action":"reset_extra_track","id":"x2"})",
         [](const KvoJson& d) {
             // Resetting x1 while x2 played left x2 active. Now x2 is reset itself: it stops at
             // its start but stays the active track. Only then does the reset of x1 in the last
             // step make x1 active.
             EXPECT_EQ(d["extraTrackPlaying"], false);
             EXPECT_EQ(d["activeExtraTrackId"], "x2");
             EXPECT_EQ(d["extraTrackCurrentTime"], 0.0);
         }},
        {R"({"action":"reset_extra_track","id":"x1"})",
         [](const KvoJson& d) { EXPECT_EQ(d["activeExtraTrackId"], "x1"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const RawResponse response = command(step.command);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(bodyOf(response), okAnswer);
        // The audio has to be heard before the state is fetched, or the document would still show
        // the players as they were before the command.
        play(step.heardMs);
        step.check(state());
    }
    // One check for the whole list: an unknown action is answered like a known one, so only the
    // log can show a row whose name is not recognised.
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl"))) << p._logs.join('\n').toStdString();
    kvoWait(page().hostPlayback()._closeHostSpecialMode());
}

// The fade answers once the extra track has faded out and stands at its start; a fade of a track
// that does not play answers at once.
TEST_F(RemoteCommands, FadeOfAnExtraTrackAnswersWhenTheFadeHasEnded) {
    // The shortest fade, so the wait below needs little page time.
    EXPECT_EQ(command(R"({"action":"set_extra_track_fade_out_seconds","val":1})").status, 200);
    // Sent with the plain command(), which does not move the page clock: if this waited for a
    // fade, no answer would come.
    EXPECT_EQ(command(R"({"action":"fade_extra_track","id":"x1"})").status, 200);
    EXPECT_EQ(command(R"({"action":"play_extra_track","id":"x1"})").status, 200);
    play(500);
    // An ASSERT, because without a playing track the fade below would answer at once and the test
    // would show nothing about waiting.
    ASSERT_EQ(state()["extraTrackPlaying"], true);

    // The answer is held back until the fade is over, and the fade needs the page clock to move,
    // so time has to pass while the request is open.
    EXPECT_EQ(commandWhileTimePasses(R"({"action":"fade_extra_track","id":"x1"})").status, 200);
    const KvoJson d = state();
    EXPECT_EQ(d["extraTrackPlaying"], false);
    // After a fade no extra track is active any more, unlike after reset_extra_track, which keeps
    // its track active.
    EXPECT_TRUE(d["activeExtraTrackId"].is_null());
    EXPECT_EQ(d["extraTrackCurrentTime"], 0.0);
}

// Every action of the new rows is the master's alone while a master is set; the free special_select
// still runs for anyone. The actions without an operation on this host are logged as unknown.
TEST_F(RemoteCommands, MasterRuleCoversTheNewActions) {
    page().hostServer().setMasterRemoteId(QStringLiteral("m1"));
    // The values before the refused commands, for the comparison after the loop.
    const KvoJson before = state();
    for (const char* action :
         {"start_cut_capture", "set_extra_track_fade_out_seconds", "set_extra_track_played_threshold_percent",
          "set_extra_track_played_visible_minutes", "play_cz", "reset_cz", "vol_cz", "set_cz_repeat",
          "pick_cz", "clear_cz", "play_extra_track", "fade_extra_track", "reset_extra_track",
          "set_special_mode", "special_play", "special_reset", "special_next", "special_stop",
          "special_vol"}) {
        SCOPED_TRACE(action);
        // One body carries the arguments of the different actions, so an action that slipped
        // through would have what it needs to run and would show in the comparison below. The fade
        // length, for example, would become 7.
        const std::string body =
            std::string(R"({"action":")") + action + R"(","val":"7","id":"x1","mode":"sally","cid":"r2"})";
        const RawResponse refused = command(body);
        EXPECT_EQ(refused.status, 423);
        EXPECT_EQ(bodyOf(refused), KvoJson::parse(R"({"ok":false,"error":"master_remote_required"})"));
    }
    const KvoJson after = state();
    for (const char* key : {"czRepeat", "volCz", "volSally", "extraTrackFadeOutSeconds",
                            "extraTrackPlayedThresholdPercent", "extraTrackPlayedVisibleMinutes",
                            "isCzPlaying", "extraTrackPlaying", "activeOverlay", "cutCaptureActive"}) {
        // A 423 alone would not show that the operation was held back, so the values these actions
        // would change are compared as well.
        EXPECT_EQ(after[key], before[key]) << key;
    }
    // clear_cz and pick_cz were refused too: the count track is still the one from SetUp. The team
    // is seeded there, so the pointer is not null.
    EXPECT_EQ(teamIn(after, "a")->value("czTrack", ""), "teams/a/count.wav");

    // The master runs them; special_select is free.
    EXPECT_EQ(command(R"({"action":"set_cz_repeat","val":"2","cid":"m1"})").status, 200);
    EXPECT_EQ(state()["czRepeat"], "2");
    // The master has to open a special mode first, so that the free special_select from the other
    // remote has tracks to choose from.
    EXPECT_EQ(command(R"({"action":"set_special_mode","val":"sally","cid":"m1"})").status, 200);
    EXPECT_EQ(command(R"({"action":"special_select","index":1,"cid":"r2"})").status, 200);
    EXPECT_EQ(page().hostPlayback().state()._specialIndex, 1);
    // The special mode is still open here and is closed, and waited for, before the fixture takes
    // the page down.
    kvoWait(page().hostPlayback()._closeHostSpecialMode());
}

TEST_F(RemoteCommands, OpenCutsLeavesTheStageWithoutStoppingTheMusic) {
    // On stage with the show track playing: the cuts command leaves the stage for the cuts panel,
    // keeps the music, the volumes and the track's readiness, and publishes the change.
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    play(300);
    // The stage state is set by hand instead of by enter_brimlo, so that only the cuts command is
    // under test and the main track goes on playing.
    page()._brimlo->_competitionMode = true;
    page()._brimlo->_competitionReadyTeamId = QStringLiteral("a");
    page()._hostPortraitPanel = KvoHostPanel::player;
    const int volume = page().hostPlayback().state()._volMain;
    const double publishedBefore = state()["server_ts"].get<double>();
    // Lets the page clock move on, because a state published at the same moment would have the
    // same server_ts and the comparison below could not succeed.
    t.clock.advance(1000);

    const RawResponse response = command(R"({"action":"open_cuts","cid":"r2"})");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(bodyOf(response), okAnswer);
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl")));
    EXPECT_FALSE(page()._brimlo->_competitionMode);
    // Remembers that the stage was left only to look at the cuts. It stays set until the player
    // panel is chosen at the end of the test, which returns to the stage and clears it.
    EXPECT_TRUE(page()._brimlo->_competitionLeftForCuts);
    EXPECT_EQ(page()._hostPortraitPanel, KvoHostPanel::cuts);
    // Still ready for team "a", so the way back to the stage does not have to start from nothing.
    EXPECT_EQ(page()._brimlo->_competitionReadyTeamId, QStringLiteral("a"));
    EXPECT_EQ(page().hostPlayback().state()._volMain, volume);
    const KvoJson after = state();
    EXPECT_EQ(after["competitionMode"], false);
    EXPECT_EQ(after["mainPlaying"], true);
    EXPECT_GT(after["server_ts"].get<double>(), publishedBefore);

    // Choosing the player panel afterwards returns to the stage.
    page()._selectHostPortraitPanel(1);
    EXPECT_TRUE(page()._brimlo->_competitionMode);
    EXPECT_FALSE(page()._brimlo->_competitionLeftForCuts);
}

TEST_F(RemoteCommands, TheStageCommandsEnterCueAndLeave) {
    // A seeded team with a generated show track: the remote enters the stage, holds a sound check,
    // releases it and leaves again; every step shows in the state document.
    const RawResponse entered = command(R"({"action":"enter_brimlo","cid":"r1"})");
    EXPECT_EQ(entered.status, 200);
    EXPECT_EQ(bodyOf(entered), okAnswer);
    KvoJson doc = state();
    EXPECT_EQ(doc["competitionMode"], true);
    EXPECT_EQ(doc["brimloActive"], true);
    // The command is answered before the track is ready, so the sound check below has to wait for
    // it.
    ASSERT_TRUE(until([&]() { return page()._brimlo->_competitionTrackReady(); }));
    // Entering again while on stage prepares nothing new.
    const int generation = page()._brimlo->_competitionPrepareGeneration;
    EXPECT_EQ(command(R"({"action":"enter_brimlo"})").status, 200);
    EXPECT_EQ(page()._brimlo->_competitionPrepareGeneration, generation);

    EXPECT_EQ(command(R"({"action":"cue_main_start"})").status, 200);
    // Some audio has to be heard, so that the position is above 0 and the return to 0 after the
    // release means something.
    play(300);
    doc = state();
    EXPECT_EQ(doc["competitionCueActive"], true);
    EXPECT_EQ(doc["mainPlaying"], true);
    EXPECT_GT(doc["currentTime"].get<double>(), 0.0);

    EXPECT_EQ(command(R"({"action":"cue_main_end"})").status, 200);
    doc = state();
    EXPECT_EQ(doc["competitionCueActive"], false);
    EXPECT_EQ(doc["mainPlaying"], false);
    // Releasing the sound check puts the track back to its start, so the show begins there.
    EXPECT_EQ(doc["currentTime"], 0.0);

    // Written to the state only and not to the player, so the 0.4 checked below can come only from
    // leaving the stage, which applies the 40 percent to the main player.
    page().hostPlayback().state()._volMain = 40;
    EXPECT_EQ(command(R"({"action":"exit_brimlo","cid":"r2"})").status, 200);
    doc = state();
    EXPECT_EQ(doc["competitionMode"], false);
    EXPECT_EQ(doc["brimloActive"], false);
    EXPECT_DOUBLE_EQ(page().hostPlayback().mainPlayer()->volume(), 0.4);

    // The count-track view: the stage is left for the player panel.
    EXPECT_EQ(command(R"({"action":"enter_brimlo"})").status, 200);
    EXPECT_EQ(command(R"({"action":"open_cadenzo"})").status, 200);
    EXPECT_EQ(state()["competitionMode"], false);
    EXPECT_EQ(page()._hostPortraitPanel, KvoHostPanel::player);
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl")))
        << page()._logs.join('\n').toStdString();
}

// A remote sets the volumes of a team that is not on screen: they are stored for that team, and
// its peers get the same volume event for it as for the team on screen.
TEST_F(RemoteCommands, VolumesOfATeamNotOnScreenGoToThePeersForThatTeam) {
    // As in the test of the cut edits, the sync gets a peer before the first change.
    page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // Runs through the whole outbox without stopping at the first match, so the newest volumes
    // event of the team is returned, or nothing if there is none.
    const auto volumesOf = [this](const char* teamId) {
        std::optional<KvoJson> payload;
        for (const KvoJson& event : page()._pellar->_pellarOutbox) {
            if (event["type"] == "team.volumes" && event["teamId"] == teamId) {
                payload = event["payload"];
            }
        }
        return payload;
    };
    // Taken before the commands, and the clock stands still until both are answered. The event
    // sent 140 ms later must carry this moment, when the volumes were set, and not the moment of
    // sending.
    const double setAt = kvoNowMarker(t.clock);
    EXPECT_EQ(command(R"({"action":"vol_main","val":30,"teamId":"b"})").status, 200);
    EXPECT_EQ(command(R"({"action":"vol_cz","val":20,"teamId":"b"})").status, 200);
    t.clock.advance(140); // the sliders rest
    ASSERT_TRUE(kvoPollUntilDone([&]() { return volumesOf("b").has_value(); }));
    // Both sliders were moved before the wait, and a single event carries the two values.
    const KvoJson payload = *volumesOf("b");
    EXPECT_EQ(payload["volMain"], 30);
    EXPECT_EQ(payload["volCz"], 20);
    EXPECT_EQ(payload["fieldModified"], setAt) << payload;
    // Index 1 is team "b" and index 0 team "a", in the order SetUp gave them.
    EXPECT_EQ(page().teamLibrary().teams()[1].volMain(), 30);
    EXPECT_EQ(page().hostPlayback().state()._volMain, page().teamLibrary().teams()[0].volMain())
        << "the team on screen keeps its volume";

    // The next push sends the team on screen only, as before.
    page()._pellar->_pellarOutbox.clear();
    EXPECT_EQ(command(R"({"action":"vol_main","val":55})").status, 200);
    t.clock.advance(140);
    ASSERT_TRUE(kvoPollUntilDone([&]() { return volumesOf("a").has_value(); }));
    EXPECT_EQ((*volumesOf("a"))["volMain"], 55);
    // Team "b" was settled with its own event and must not be sent again with the next change to
    // team "a".
    EXPECT_FALSE(volumesOf("b").has_value());
}
