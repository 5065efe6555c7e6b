// The built program's LAN discovery on loopback: with KVO_LAN_SCAN_HOSTS empty it opens no
// connection to anything but its own server; given an address it probes exactly that one; asked to
// end while the answers of a sweep arrive, it ends cleanly.
#include "kvo_app_host.h"
#include "kvo_counting_listener.h"

#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "util/kvo_clock.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <QHostAddress>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// A device on the scan list that answers the discovery probe as a host of this program does, each
// answer a few milliseconds after the request, so answers keep arriving over a stretch of time.
class KvoProbeAnsweringDevice final : public KvoHttpHandler {
public:
    KvoProbeAnsweringDevice(int index, int answerDelayMs)
        : m_index(index), m_answerDelayMs(answerDelayMs), m_server(*this, m_clock) {
        m_server.setLogSink([](const QString&) {});
    }

    bool start() {
        return m_server.start(QHostAddress(QStringLiteral("127.0.0.%1").arg(60 + m_index)), 0);
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.%1:%2").arg(60 + m_index).arg(m_server.serverPort());
    }
    int probes = 0;
    // Answers still waiting for their moment.
    int answering = 0;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        if (request.path != "/api/state") {
            co_return KvoHttpServerResponse::error(404, QStringLiteral("not_found"));
        }
        ++probes;
        ++answering;
        // The test waits for every answer before the device goes.
        co_await m_clock.delay(m_answerDelayMs);
        --answering;
        co_return KvoHttpServerResponse::json(KvoJson{{"serverKind", "sarn-native"},
                                                      {"teams", KvoJson::array()},
                                                      {"pellarServerId", "geraet-" + std::to_string(m_index)},
                                                      {"hostName", "Gerät " + std::to_string(m_index)}});
    }

private:
    int m_index;
    int m_answerDelayMs;
    KvoRealClock m_clock;
    KvoHttpServer m_server;
};

} // namespace

TEST(AppLanDiscoveryQuit, QuitWhileProbeAnswersArriveEndsCleanlyEveryTime) {
    // Eight devices answer the sweep's probes over about 50 ms; the program is asked to end at
    // points spread over that stretch and after it, from the first probe's arrival to 114 ms after
    // it. Each quit is a start of the sanitizer build (several seconds), so a run quits 6 times at
    // points spread over that range; KVO_E2E_QUITS asks for more (20 quits: every 6 ms).
    const int quits = std::max(2, qEnvironmentVariableIntValue("KVO_E2E_QUITS") > 0
                                      ? qEnvironmentVariableIntValue("KVO_E2E_QUITS")
                                      : 6);
    const auto allAnswered = [](const std::vector<std::unique_ptr<KvoProbeAnsweringDevice>>& devices) {
        return std::all_of(devices.begin(), devices.end(), [](const auto& device) { return device->answering == 0; });
    };
    for (int quit = 0; quit < quits; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit));
        // Devices of this start only: a probe of the start before that is read late must not pass
        // for this one's first (its quit would then come before the program handles the signal).
        std::vector<std::unique_ptr<KvoProbeAnsweringDevice>> devices;
        QStringList bases;
        for (int index = 0; index < 8; ++index) {
            devices.push_back(std::make_unique<KvoProbeAnsweringDevice>(index, 7 * index));
            ASSERT_TRUE(devices.back()->start());
            bases.append(devices.back()->base());
        }
        const auto probesSoFar = [&devices]() {
            int probes = 0;
            for (const auto& device : devices) {
                probes += device->probes;
            }
            return probes;
        };
        KvoAppProcess host;
        kvoWritePlayerModePreferences(host.home);
        host.lanScanHosts = bases;
        host.app.setProcessEnvironment(host.environment());
        host.app.setProcessChannelMode(QProcess::MergedChannels);
        host.app.start(QStringLiteral(KVO_APP_PATH), {});
        ASSERT_TRUE(host.app.waitForStarted(30000));
        ASSERT_TRUE(kvoPollAppsUntil(90000, [&]() { return probesSoFar() > 0; }))
            << "the sweep did not start";
        // The point of the quit: from the first probe's arrival on, evenly further each time.
        const qint64 quitAfterMs = 114 * quit / (quits - 1);
        QElapsedTimer sinceProbe;
        sinceProbe.start();
        kvoPollAppsUntil(1000, [&]() { return sinceProbe.elapsed() >= quitAfterMs; });
        host.app.terminate();
        ASSERT_TRUE(host.app.waitForFinished(60000));
        host.output += host.app.readAll();
        EXPECT_EQ(host.app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.app.exitCode(), 0) << host.output.right(6000).toStdString();
        EXPECT_FALSE(host.output.contains("Sanitizer")) << host.output.right(6000).toStdString();
        KvoAppHost::expectNoPageFailures(host.output);
        EXPECT_TRUE(kvoPollAppsUntil(10000, [&]() { return allAnswered(devices); }));
    }
}
