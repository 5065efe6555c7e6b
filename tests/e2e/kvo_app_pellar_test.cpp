// Two built hosts on loopback that keep team "t1" in step over Pellar, through edits, playback,
// crashes and a host that is away: the events travel, wait while the peer plays, survive a killed
// process on either side, and two renames of one cut end as one merged revision on both hosts.
#include "kvo_app_host.h"
#include "kvo_app_pellar_pair.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <functional>

namespace {

// Events queued while the peer was down travel when the sender's backoff ends: 30 s after the first
// failed post, 60 s more after a second one (a retry that came while the peer was still starting).
constexpr int pellarPairBackoffDeadlineMs = 100000;

KvoJson pellarPairCut(const KvoJson& team, std::size_t index) {
    const KvoJson& cuts = kvoField(team, "segments");
    return cuts.is_array() && index < cuts.size() ? cuts[index] : KvoJson();
}

class PellarPairHosts : public KvoPellarPairTest {
protected:
    KvoJson pellarEvents(KvoAppHost& host) { return host.json(host.get("/api/pellar/events")); }
    bool pauseResetMode(KvoAppHost& host) {
        return kvoField(kvoPellarPairTeamOf(host.state()), "pauseResetMode") == true;
    }
};

} // namespace

TEST_F(PellarPairHosts, EditsTravelWaitForPlaybackSurviveCrashesAndConverge) {
    // B runs first, so A's discovery finds it at A's start.
    b.startHost();
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    KvoJson seen;

    // A cut edit on A reaches B with A's revision.
    rename(a, 1, "Sprung A");
    KvoJson edited = pellarPairCut(kvoPellarPairTeamOf(a.state()), 1);
    ASSERT_EQ(edited["name"], "Sprung A");
    EXPECT_TRUE(waitForTeam(
        b, [&](const KvoJson& team) { return pellarPairCut(team, 1) == edited; }, seen))
        << seen;

    // While B plays, A's toggle waits on B, acknowledged and stored; the pause applies it.
    command(b, {{"action", "play_main"}});
    ASSERT_EQ(b.state()["mainPlaying"], true);
    command(a, {{"action", "toggle_pause_reset_mode"}});
    ASSERT_TRUE(pauseResetMode(a));
    EXPECT_TRUE(kvoPollAppsUntil(teamDeadlineMs, [&]() { return pellarEvents(b)["deferred"] == 1; }))
        << pellarEvents(b);
    EXPECT_FALSE(pauseResetMode(b));
    EXPECT_TRUE(kvoPollAppsUntil(teamDeadlineMs, [&]() { return pellarEvents(a)["events"].empty(); }))
        << "the deferred event counts as delivered: " << pellarEvents(a);
    command(b, {{"action", "pause_main"}});
    EXPECT_TRUE(waitForTeam(
        b, [](const KvoJson& team) { return kvoField(team, "pauseResetMode") == true; }, seen))
        << seen;
    EXPECT_EQ(pellarEvents(b)["deferred"], 0);

    // B crashes; A's toggle and cut edit wait for it and arrive after B's restart.
    ASSERT_TRUE(b.killHost());
    command(a, {{"action", "toggle_pause_reset_mode"}});
    rename(a, 2, "Finale A");
    ASSERT_FALSE(pauseResetMode(a));
    ASSERT_NO_FATAL_FAILURE(startAndConnect(b));
    EXPECT_TRUE(waitForTeam(
        b,
        [](const KvoJson& team) {
            return kvoField(team, "pauseResetMode") == false && pellarPairCut(team, 2)["name"] == "Finale A";
        },
        seen, pellarPairBackoffDeadlineMs))
        << seen << hostLogs();

    // Both rename cut 0 before either sees the other's rename: B plays, so A's rename waits on B
    // while B renames too (a race of two posts against the send debounce would be lost on a busy
    // machine). Both hosts end with the fresher name (B's, made later) under one merged revision.
    // A host merges and logs it at most once; the other may merge too, or take the merged revision
    // from a sync run before the crossing event reaches it.
    const qsizetype markA = a.output.size();
    const qsizetype markB = b.output.size();
    command(b, {{"action", "play_main"}});
    ASSERT_EQ(b.state()["mainPlaying"], true);
    rename(a, 0, "Intro A");
    EXPECT_TRUE(kvoPollAppsUntil(teamDeadlineMs, [&]() { return pellarEvents(b)["deferred"] == 1; }))
        << pellarEvents(b);
    rename(b, 0, "Intro B");
    const auto merged = [](const KvoJson& team) {
        KvoJson cut = pellarPairCut(team, 0);
        return cut["name"] == "Intro B" &&
               kvoReadText(cut["revision"]).startsWith(QLatin1String("resolved-"));
    };
    EXPECT_TRUE(waitForTeam(a, merged, seen)) << seen;
    command(b, {{"action", "pause_main"}});
    EXPECT_TRUE(waitForTeam(b, merged, seen)) << seen;
    EXPECT_EQ(pellarPairCut(kvoPellarPairTeamOf(a.state()), 0),
              pellarPairCut(kvoPellarPairTeamOf(b.state()), 0));
    EXPECT_TRUE(kvoPollAppsUntil(
        teamDeadlineMs,
        [&]() { return pellarEvents(a)["events"].empty() && pellarEvents(b)["events"].empty(); }))
        << pellarEvents(a) << pellarEvents(b);
    qsizetype merges = 0;
    for (auto [host, mark] : {std::pair{&a, markA}, std::pair{&b, markB}}) {
        host->output += host->app.readAll();
        const qsizetype logged =
            host->output.mid(mark).count("automatisch nach dem neuesten Änderungsstand zusammengeführt");
        EXPECT_LE(logged, 1) << host->output.mid(mark).toStdString();
        merges += logged;
    }
    EXPECT_GE(merges, 1) << hostLogs();

    // A is away; B's toggle is in B's state file when B crashes. Both start again: A gets it.
    ASSERT_TRUE(a.stopHost());
    command(b, {{"action", "toggle_pause_reset_mode"}});
    ASSERT_TRUE(pauseResetMode(b));
    EXPECT_TRUE(kvoPollAppsUntil(teamDeadlineMs, [&]() {
        QFile file(kvoStateFileIn(b.home));
        const KvoJsonResult saved =
            kvoParseJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        if (!saved.ok()) {
            return false;
        }
        const KvoJson& outbox = kvoField(*saved.value, "pellarOutbox");
        return std::any_of(outbox.begin(), outbox.end(), [](const KvoJson& event) {
            return event.value("type", std::string()) == "team.pauseResetMode" &&
                   kvoField(kvoField(event, "payload"), "pauseResetMode") == true;
        });
    }));
    ASSERT_TRUE(b.killHost());
    a.startHost();
    ASSERT_NO_FATAL_FAILURE(startAndConnect(b));
    EXPECT_TRUE(waitForTeam(
        a, [](const KvoJson& team) { return kvoField(team, "pauseResetMode") == true; }, seen,
        pellarPairBackoffDeadlineMs))
        << seen;
}
