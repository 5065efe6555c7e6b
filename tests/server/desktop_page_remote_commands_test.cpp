// Remote commands over HTTP against the page's own server on loopback, with the players on the
// null output: what each command does to the state document, the master rule, and the remote
// edits of cut lists with their Pellar events.
#include "../audio/kvo_playback_page.h"
#include "kvo_raw_http_client.h"

#include "util/kvo_network_env.h"

#include <functional>
#include <string>

namespace {

class RemoteCommands : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        const KvoJson cuts = KvoJson::parse(R"([
            {"name":"Intro","start":0,"end":2,"syncId":"c1","revision":"r1"},
            {"name":"Pyramide","start":3,"end":5,"syncId":"c2","revision":"r2"},
            {"name":"Finale","start":6,"syncId":"c3","revision":"r3"}])");
        const KvoJson extras = KvoJson::parse(R"([{"id":"x1","name":"Jubel"},{"id":"x2","name":"Pfiff"}])");
        setTeams({team("a", "teams/a/a.wav", {{"segments", cuts}, {"extraTracks", extras}}),
                  team("b", "teams/b/b.wav")},
                 QStringLiteral("a"));
        kvoWait(page()._startServer(true));
        ASSERT_TRUE(page()._serverRuns()) << page()._logs.join(QLatin1Char('\n')).toStdString();
        port = kvoServerPort();
    }

    void TearDown() override {
        kvoWait(page()._stopServer());
        KvoPlaybackPageTest::TearDown();
    }

    RawResponse command(const std::string& json) {
        RawHttpClient client(port);
        client.send(rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n",
                               QByteArray::fromStdString(json)));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value()) << json;
        return response.value_or(RawResponse{});
    }

    KvoJson state() {
        RawHttpClient client(port);
        client.send(rawRequest("GET", "/api/state"));
        const std::optional<RawResponse> response = client.read();
        EXPECT_TRUE(response.has_value());
        const KvoJsonResult parsed = kvoParseJson(response ? response->body : QByteArray());
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    static KvoJson bodyOf(const RawResponse& response) {
        const KvoJsonResult parsed = kvoParseJson(response.body);
        return parsed.ok() ? *parsed.value : KvoJson();
    }

    bool logged(const QString& text) const { return t.page->_logs.join(QLatin1Char('\n')).contains(text); }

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

const KvoJson okAnswer = KvoJson::parse(R"({"ok":true,"serverKind":"sarn-native"})");

} // namespace

TEST_F(RemoteCommands, EachCommandChangesTheStateDocument) {
    struct Step {
        const char* command;
        std::function<void(const KvoJson&)> check;
    };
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
        step.check(state());
    }
}

TEST_F(RemoteCommands, PauseKeepsThePositionWhenAskedOrInDeckSplitMode) {
    // The pause of a playing main track keeps its position exactly when asked to; otherwise the
    // page's pause-reset mode decides. Both flags reach _pausePlaybackGlobal through the command.
    page()._remoteDeckSplitMode = true;
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    play(500);
    EXPECT_EQ(command(R"({"action":"pause_main"})").status, 200);
    const double kept = state()["currentTime"].get<double>();
    EXPECT_GT(kept, 0.0);
    page()._remoteDeckSplitMode = false;
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    play(500);
    EXPECT_EQ(command(R"({"action":"pause_main","preservePosition":"yes"})").status, 200);
    EXPECT_GT(state()["currentTime"].get<double>(), kept);
}

TEST_F(RemoteCommands, EmptyAndUnknownActionsAnswerOkAndOnlyTheUnknownIsLogged) {
    const KvoJson before = state();
    EXPECT_EQ(bodyOf(command(R"({})")), okAnswer);
    EXPECT_EQ(bodyOf(command(R"({"action":""})")), okAnswer);
    EXPECT_FALSE(logged(QStringLiteral("Unbekannter Remote-Befehl")));
    EXPECT_EQ(bodyOf(command(R"({"action":"Play_Main"})")), okAnswer);
    EXPECT_TRUE(logged(QStringLiteral("Unbekannter Remote-Befehl: Play_Main")));
    EXPECT_EQ(state()["mainPlaying"], false);
    EXPECT_EQ(state()["server_ts"], before["server_ts"]);
    // A body that is not an object is the router's error answer.
    EXPECT_EQ(command(R"([1,2])").status, 500);
}

TEST_F(RemoteCommands, MasterRuleRefusesOtherRemotesOnlyWhileAMasterIsSet) {
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":true,"cid":"r2"})").status, 200);
    page()._masterRemoteId = QStringLiteral("m1");
    const RawResponse refused =
        command(R"({"action":"set_remote_deck_split","val":false,"cid":"r2","cname":"Tablet"})");
    EXPECT_EQ(refused.status, 423);
    EXPECT_EQ(bodyOf(refused), KvoJson::parse(R"({"ok":false,"error":"master_remote_required"})"));
    EXPECT_EQ(state()["remoteDeckSplitMode"], true);
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":false})").status, 423);
    EXPECT_EQ(command(R"({"type":"set_remote_deck_split","val":false,"id":"x"})").status, 423);
    // Registered before the rule was asked.
    bool tabletListed = false;
    const KvoJson remotes = state()["remotes"];
    for (const KvoJson& remote : remotes) {
        tabletListed = tabletListed || remote.value("name", "") == "Tablet";
    }
    EXPECT_TRUE(tabletListed) << remotes;

    // Free actions run for anyone; the master runs everything.
    EXPECT_EQ(command(R"({"action":"reorder_extra_track","teamId":"a","oldIndex":0,"newIndex":1})").status,
              200);
    EXPECT_EQ(state()["teams"][0]["extraTracks"][0]["id"], "x2");
    EXPECT_EQ(command(R"({"action":"no_such_thing","cid":"r2"})").status, 200);
    EXPECT_EQ(command(R"({"action":"set_remote_deck_split","val":false,"cid":" m1 "})").status, 200);
    EXPECT_EQ(state()["remoteDeckSplitMode"], false);
}

TEST_F(RemoteCommands, RemoteCutEditsPublishTheTeamAndQueueTheirEvents) {
    page()._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    struct Event {
        QString type;
        KvoJson payload;
        QString teamId;
    };
    QList<Event> events;
    QObject::connect(&page(), &KorvantoDesktopPageState::pellarEventQueued,
                     [&events](const QString& type, const KvoJson& payload, const QString& teamId) {
                         events.append({type, payload, teamId});
                     });
    const KvoJson first = state();
    t.clock.advance(10);

    // Update: new times and name, a new revision with the old one as ancestor.
    EXPECT_EQ(
        command(
            R"({"action":"update_segment","teamId":"a","index":1,"start":"3.5","end":" ","name":"Stunt"})")
            .status,
        200);
    KvoJson doc = state();
    KvoJson cut = cutsOf(doc, "a")[1];
    EXPECT_EQ(cut["name"], "Stunt");
    EXPECT_EQ(cut["start"], 3.5);
    EXPECT_FALSE(cut.contains("end") && !cut["end"].is_null()) << cut;
    EXPECT_NE(cut["revision"], "r2");
    EXPECT_EQ(cut["ancestorRevisions"], KvoJson::array({"r2"}));
    EXPECT_GT(doc["teams_ts"].get<double>(), first["teams_ts"].get<double>());
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0].type, "team.cut.upsert");
    EXPECT_EQ(events[0].payload["index"], 1);
    EXPECT_EQ(events[0].teamId, "a");

    // Invalid or non-finite times are refused with the log line and change nothing.
    for (const char* refused : {R"({"action":"update_segment","teamId":"a","index":0,"start":-1})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":3,"end":2})",
                                R"({"action":"update_segment","teamId":"a","index":0,"end":"Infinity"})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":"NaN"})",
                                R"({"action":"update_segment","teamId":"a","index":0,"start":"1e400"})"}) {
        t.page->_logs.clear();
        EXPECT_EQ(command(refused).status, 200);
        EXPECT_TRUE(logged(QStringLiteral("Ungültige Cut-Zeiten vom Remote verworfen."))) << refused;
    }
    EXPECT_EQ(cutsOf(state(), "a")[0]["revision"], "r1");
    EXPECT_EQ(events.count(), 1);

    // A start that is no number keeps the current start; a null name keeps the name.
    EXPECT_EQ(
        command(R"({"action":"update_segment","teamId":"a","index":0,"start":"abc","end":1.5,"name":null})")
            .status,
        200);
    cut = cutsOf(state(), "a")[0];
    EXPECT_EQ(cut["start"], 0.0);
    EXPECT_EQ(cut["end"], 1.5);
    EXPECT_EQ(cut["name"], "Intro");

    // Reorder: the cut moves, the order event carries every sync id.
    EXPECT_EQ(command(R"({"action":"reorder_segment","teamId":"a","oldIndex":0,"newIndex":2})").status, 200);
    const KvoJson reordered = cutsOf(state(), "a");
    EXPECT_EQ(reordered[2]["syncId"], "c1");
    EXPECT_EQ(events.last().type, "team.cuts.order");
    EXPECT_EQ(events.last().payload["order"], KvoJson::array({"c2", "c3", "c1"}));

    // Add and delete; the reorder mode ends when fewer than two cuts remain.
    page()._segmentReorderMode = true;
    EXPECT_EQ(command(R"({"action":"add_segment","teamId":"a"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a").size(), 4u);
    EXPECT_FALSE(page()._segmentReorderMode);
    EXPECT_EQ(events.last().payload["index"], 3);
    page()._segmentReorderMode = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"a","index":0})").status, 200);
    }
    EXPECT_EQ(cutsOf(state(), "a").size(), 1u);
    EXPECT_FALSE(page()._segmentReorderMode);
    EXPECT_EQ(events.last().type, "team.cut.delete");

    // Refused edits: unknown team, index out of range, while the main track plays.
    const int eventsBefore = static_cast<int>(events.count());
    EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"zz","index":0})").status, 200);
    EXPECT_EQ(command(R"({"action":"delete_segment","teamId":"a","index":1})").status, 200);
    EXPECT_EQ(command(R"({"action":"play_main"})").status, 200);
    EXPECT_EQ(command(R"({"action":"add_segment","teamId":"a"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a").size(), 1u);
    EXPECT_EQ(events.count(), eventsBefore);
    // An update is applied also while the main track plays.
    EXPECT_EQ(command(R"({"action":"update_segment","teamId":"a","index":0,"name":"Solo"})").status, 200);
    EXPECT_EQ(cutsOf(state(), "a")[0]["name"], "Solo");
    EXPECT_EQ(command(R"({"action":"pause_main"})").status, 200);

    // The extra-track order queues no event.
    const int eventsBeforeExtra = static_cast<int>(events.count());
    EXPECT_EQ(command(R"({"action":"reorder_extra_track","teamId":"a","oldIndex":1,"newIndex":0})").status,
              200);
    EXPECT_EQ(state()["teams"][0]["extraTracks"][0]["id"], "x2");
    EXPECT_EQ(events.count(), eventsBeforeExtra);
}
