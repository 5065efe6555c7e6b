// Remote commands against the built program: selection and the master rule over HTTP, with the
// host's own poll running beside them (TearDown fails on any logged failure).
#include "kvo_app_host.h"

TEST_F(AppServer, RemoteCommandsSelectAndTheMasterRuleRefusesOtherRemotes) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"},{"id":"t2","name":"Rot"}],
        "currentId":"t1"})");
    startHost();
    const KvoJson ok = KvoJson::parse(R"({"ok":true,"serverKind":"sarn-native"})");
    EXPECT_EQ(json(post("/api/cmd", R"({"action":"select_team","id":"t2","cid":"r1","cname":"Handy"})")), ok);
    EXPECT_EQ(state()["currentId"], "t2");
    EXPECT_EQ(json(post("/api/cmd", R"({"action":"kein_befehl"})")), ok);

    // The host's devices dialog makes r1 the master.
    EXPECT_EQ(post("/api/remote_profile", R"({"cid":"r1","role":"master"})").status, 200);
    ASSERT_EQ(state()["masterRemoteId"], "r1");
    const RawResponse refused = post("/api/cmd", R"({"action":"select_team","id":"t1","cid":"r2"})");
    EXPECT_EQ(refused.status, 423);
    EXPECT_EQ(json(refused), KvoJson::parse(R"({"ok":false,"error":"master_remote_required"})"));
    EXPECT_EQ(state()["currentId"], "t2");
    EXPECT_EQ(json(post("/api/cmd", R"({"type":"select_team","id":"t1","cid":" r1 "})")), ok);
    EXPECT_EQ(state()["currentId"], "t1");

    EXPECT_EQ(json(get("/api/power_dialog")), KvoJson::parse(R"({"ok":true,"action":"","supported":true})"));
}

// The power dialog over the network (a caller that is not the host's own program: here a page of
// the host's origin, which sends an Origin header): only the caller that opened it may confirm it,
// and nobody once it is cancelled. The 3 s on screen before a confirmation are tested on the fake
// clock; here the answers that hold however slowly the requests go.
TEST_F(AppServer, PowerDialogFromTheNetworkIsConfirmedOnlyByItsOpener) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    startHost();
    const QByteArray network = "Origin: http://127.0.0.1\r\n";
    EXPECT_EQ(post("/api/power_dialog", R"({"action":"open","cid":"r1","cname":"Handy"})", network).status,
              200);
    ASSERT_EQ(state()["powerDialogOpen"], true);

    const RawResponse other = post("/api/power_dialog", R"({"action":"poweroff","cid":"r2"})", network);
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(json(other),
              KvoJson::parse(R"({"ok":false,"action":"poweroff","error":"power_dialog_other_caller"})"));
    EXPECT_EQ(state()["powerDialogOpen"], true) << "the refusal leaves the dialog to the host";

    EXPECT_EQ(post("/api/power_dialog", R"({"action":"cancel","cid":"r2"})", network).status, 200);
    EXPECT_EQ(state()["powerDialogOpen"], false);
    const RawResponse cancelled = post("/api/power_dialog", R"({"action":"reboot","cid":"r1"})", network);
    EXPECT_EQ(cancelled.status, 409);
    EXPECT_EQ(json(cancelled)["error"], "power_dialog_closed");
    output += app.readAll();
    EXPECT_TRUE(output.contains("Power-Aktion abgelehnt: power_dialog_other_caller")) << output.toStdString();
}

// The count-track and extra-track setting commands against the built program: clamped values in
// the state document, none of them an unknown name, and the master rule over them.
TEST_F(AppServer, SettingCommandsClampAndFollowTheMasterRule) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    startHost();
    struct Row {
        const char* command;
        const char* key;
        KvoJson expected;
    };
    const Row rows[] = {
        {R"({"action":"set_extra_track_fade_out_seconds","val":"12"})", "extraTrackFadeOutSeconds", 10},
        {R"({"action":"set_extra_track_fade_out_seconds","val":"NaN"})", "extraTrackFadeOutSeconds", 3},
        {R"({"action":"set_extra_track_played_threshold_percent","val":32.6})",
         "extraTrackPlayedThresholdPercent", 35},
        {R"({"action":"set_extra_track_played_visible_minutes","val":-1e300})",
         "extraTrackPlayedVisibleMinutes", 1},
        {R"({"action":"set_cz_repeat","val":2})", "czRepeat", "2"},
        {R"({"action":"vol_cz","val":" 64 "})", "volCz", 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(post("/api/cmd", row.command).status, 200);
        EXPECT_EQ(state()[row.key], row.expected);
    }
    EXPECT_EQ(post("/api/remote_profile", R"({"cid":"r1","role":"master"})").status, 200);
    EXPECT_EQ(post("/api/cmd", R"({"action":"vol_cz","val":10,"cid":"r2"})").status, 423);
    EXPECT_EQ(state()["volCz"], 64);
    EXPECT_EQ(post("/api/cmd", R"({"action":"vol_cz","val":10,"cid":"r1"})").status, 200);
    EXPECT_EQ(state()["volCz"], 10);
    output += app.readAll();
    EXPECT_FALSE(output.contains("Unbekannter Remote-Befehl")) << output.toStdString();
}

// Started on the stage view, the cuts command leaves the stage: a known command, not logged as an
// unknown one, and the published state no longer on stage.
TEST_F(AppServer, OpenCutsLeavesTheStage) {
    kvoWriteTestFile(kvoStateFileIn(home), R"({"teams":[{"id":"t1","name":"Blau"}],"currentId":"t1"})");
    kvoWriteTestFile(home.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
                     R"({"mirel.kvo_app_mode":"player","mirel.kvo_startup_view":"brimlo"})");
    startHost();
    // The start view opens the stage at the end of the boot, a moment after "ready".
    ASSERT_TRUE(kvoWaitForOutput(app, output, "Startansicht Brimlo geöffnet", 30000)) << output.toStdString();
    ASSERT_EQ(state()["competitionMode"], true);
    EXPECT_EQ(post("/api/cmd", R"({"action":"open_cuts"})").status, 200);
    EXPECT_EQ(state()["competitionMode"], false);
    output += app.readAll();
    EXPECT_FALSE(output.contains("Unbekannter Remote-Befehl")) << output.toStdString();
}
