// A host asked to end (SIGTERM) right after its volumes changed keeps the change: it is in the
// state file when the program has ended, and it reaches the partner once the host runs again.
#include "kvo_app_pellar_pair.h"

#include "util/kvo_lenient.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using PellarVolumeQuit = KvoPellarPairTest;

// Lets the given real time pass (the moment of a step of the test), reading the programs' output.
void kvoLetTimePass(int ms) {
    QElapsedTimer since;
    since.start();
    kvoPollAppsUntil(ms + 1000, [&]() { return since.elapsed() >= ms; });
}

// Team "t1" as the host's state file holds it.
KvoJson kvoSavedTeam(const KvoAppHost& host) {
    const KvoJsonResult saved = kvoReadJsonFile(kvoStateFileIn(host.home));
    return saved.ok() ? kvoPellarPairTeamOf(*saved.value) : KvoJson();
}

void kvoExpectOrderlyEnd(KvoAppHost& host) {
    ASSERT_TRUE(host.stopHost());
    EXPECT_EQ(host.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.app.exitCode(), 0) << host.output.right(4000).toStdString();
    EXPECT_FALSE(host.output.contains("Sanitizer")) << host.output.right(8000).toStdString();
}

} // namespace

TEST_F(PellarVolumeQuit, VolumesSetRightBeforeAQuitAreKeptAndReachThePartnerAfterTheRestart) {
    b.startHost();
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    KvoJson seen;

    // Both volumes changed by a remote, the quit 50 ms after the answer.
    command(a, {{"action", "vol_main"}, {"val", 37}, {"teamId", "t1"}});
    command(a, {{"action", "vol_cz"}, {"val", 23}, {"teamId", "t1"}});
    kvoLetTimePass(50);
    ASSERT_NO_FATAL_FAILURE(kvoExpectOrderlyEnd(a));
    const KvoJson saved = kvoSavedTeam(a);
    EXPECT_EQ(kvoField(saved, "volMain"), 37) << saved;
    EXPECT_EQ(kvoField(saved, "volCz"), 23) << saved;
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    EXPECT_TRUE(waitForTeam(
        b,
        [](const KvoJson& team) { return kvoField(team, "volMain") == 37 && kvoField(team, "volCz") == 23; },
        seen))
        << seen << hostLogs();

    // A drag of the slider: 20 steps 60 ms apart, the quit 100 ms after the last one.
    for (int step = 1; step <= 20; ++step) {
        command(a, {{"action", "vol_main"}, {"val", 40 + step}, {"teamId", "t1"}});
        kvoLetTimePass(step < 20 ? 60 : 100);
    }
    ASSERT_NO_FATAL_FAILURE(kvoExpectOrderlyEnd(a));
    EXPECT_EQ(kvoField(kvoSavedTeam(a), "volMain"), 60) << kvoSavedTeam(a);
    ASSERT_NO_FATAL_FAILURE(startAndConnect(a));
    EXPECT_TRUE(waitForTeam(b, [](const KvoJson& team) { return kvoField(team, "volMain") == 60; }, seen))
        << seen << hostLogs();
}
