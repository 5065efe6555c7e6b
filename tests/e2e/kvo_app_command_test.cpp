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
