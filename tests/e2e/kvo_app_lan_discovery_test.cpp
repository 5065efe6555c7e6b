// The built program's LAN discovery on loopback: with KVO_LAN_SCAN_HOSTS empty it opens no
// connection to anything but its own server; given an address it probes exactly that one.
#include "kvo_app_host.h"
#include "kvo_counting_listener.h"

#include <QTest>

using AppLanDiscovery = AppServer;

TEST_F(AppLanDiscovery, EmptyScanHostsOpenNoConnectionWhileGivenOnesAreProbed) {
    KvoCountingListener listener;
    startHost();
    // Settings loaded, own id made, the boot ended: the discovery has started and found nothing to
    // probe.
    KvoJson debug;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            const RawResponse look = get("/api/sync_debug");
            debug = look.status == 200 ? json(look) : KvoJson();
            return debug.is_object() && debug["discovery"]["sweeps"].is_number() &&
                   debug["discovery"]["sweeps"].get<int>() >= 1;
        },
        60000))
        << "the first sweep follows the boot";
    EXPECT_FALSE(debug.value("serverId", std::string()).empty());
    EXPECT_EQ(debug["discovery"]["lastCandidateCount"], 0) << "no address to probe";
    EXPECT_EQ(listener.connections, 0);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    output += app.readAll();

    // The same program given the listener's address probes it: the listener does count.
    QTemporaryDir otherHome;
    kvoWriteTestFile(otherHome.filePath(QStringLiteral("roaming/trelmon/kvo_app/kvo_preferences.json")),
                     R"({"mirel.kvo_app_mode":"player"})");
    QProcessEnvironment environment = kvoAppEnvironment(otherHome, kvoFreeLoopbackPort());
    environment.insert(QStringLiteral("KVO_LAN_SCAN_HOSTS"), listener.base());
    QProcess probing;
    probing.setProcessEnvironment(environment);
    probing.setProcessChannelMode(QProcess::MergedChannels);
    probing.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(probing.waitForStarted(30000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return listener.connections > 0; }, 60000));
    probing.terminate();
    EXPECT_TRUE(probing.waitForFinished(30000));
    expectNoPageFailures(probing.readAll());
}
