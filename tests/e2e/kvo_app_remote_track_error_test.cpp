// A remote on a host whose current team's track cannot be played: the remote shows the host's
// reason in its deck and stays what it was, idle and in contact, through a turn of its window to a
// phone's shape and the host's choice of a playable team, and it ends when asked to.
#include "kvo_app_remote_role.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class RemoteOnAHostWithATrackError : public ::testing::Test {
protected:
    static constexpr int deadlineMs = 60000;

    void SetUp() override {
        ASSERT_TRUE(host.home.isValid() && remote.home.isValid());
        while (remote.port == host.port) {
            remote.port = kvoFreeLoopbackPort();
        }
        kvoWritePlayerModePreferences(host.home);
        const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library/"));
        // S's track is an empty file; K's plays.
        QDir().mkpath(library + QStringLiteral("teams/S"));
        QFile empty(library + QStringLiteral("teams/S/zero.mp3"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        QDir().mkpath(library + QStringLiteral("teams/K"));
        ASSERT_EQ(kvoWriteAudioFile(library + QStringLiteral("teams/K/song.wav"),
                                    *kvoSinePcm({22050, 1}, 22050 * 20, 440, 0.2)),
                  QString());
        const KvoJson state{{"teams",
                             {{{"id", "ts"}, {"name", "Sterne"}, {"track", "teams/S/zero.mp3"}},
                              {{"id", "tk"}, {"name", "Kometen"}, {"track", "teams/K/song.wav"}}}},
                            {"currentId", "ts"}};
        kvoWriteTestFile(kvoStateFileIn(host.home), kvoJsonIndented(state));
        host.startHost();
        if (HasFatalFailure()) {
            return;
        }
        kvoStartRemoteApp(remote, driver, QStringLiteral("http://127.0.0.1:%1").arg(host.port),
                          QStringLiteral("Tablet 1"), deadlineMs);
    }

    void TearDown() override {
        // A remote that did not end when asked is ended here, so that the test does not wait on it.
        EXPECT_TRUE(remote.killHost());
        EXPECT_TRUE(host.stopHost());
        // H logs why it cannot prepare S's track; nothing else fails.
        KvoAppHost::expectNoPageFailures(host.output, {QByteArrayLiteral("Main-Track")});
        KvoAppHost::expectNoPageFailures(remote.output);
    }

    QByteArray remoteOutput() {
        remote.output += remote.app.readAll();
        return remote.output;
    }

    // The time of R's last contact in H's registry; none while H does not list R online.
    std::optional<double> remoteLastSeen() {
        const std::optional<RawResponse> answer = host.request(rawRequest("GET", "/api/remotes"));
        if (!answer || answer->status != 200) {
            return std::nullopt;
        }
        const KvoJsonResult parsed = kvoParseJson(answer->body);
        if (!parsed.ok()) {
            return std::nullopt;
        }
        for (const KvoJson& entry : kvoField(*parsed.value, "remotes")) {
            if (kvoReadText(kvoField(entry, "name")) == QStringLiteral("Tablet 1") &&
                kvoField(entry, "online") == KvoJson(true)) {
                return kvoField(entry, "lastSeen").get<double>();
            }
        }
        return std::nullopt;
    }

    // R answers on its window's thread, and H hears from R after `after`: twice, so R's
    // heartbeats go on and not just one that was on its way.
    void expectRemoteAliveAfter(double after, const char* when) {
        std::optional<double> firstContact;
        const bool heard = kvoPollAppsUntil(deadlineMs, [&] {
            remote.output += remote.app.readAll();
            const std::optional<double> seen = remoteLastSeen();
            if (seen && *seen > after && !firstContact) {
                firstContact = seen;
            }
            return seen && firstContact && *seen > *firstContact;
        });
        EXPECT_TRUE(heard) << when << ": H hears nothing more from R\n" << remoteOutput().toStdString();
        EXPECT_TRUE(driver.timerDelayMs(deadlineMs).has_value()) << when << ": R's window thread does not answer";
    }

    std::optional<QString> remoteReadyLine() {
        const std::optional<QJsonValue> text = driver.read(QStringLiteral("mainDeckReadyLine"), QStringLiteral("text"));
        return text && text->isString() ? std::optional<QString>(text->toString()) : std::nullopt;
    }

    static double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

    KvoAppHost host;
    KvoAppProcess remote;
    KvoInputDriverClient driver;
};

TEST_F(RemoteOnAHostWithATrackError, TheRemoteShowsTheErrorStaysInContactAndEnds) {
    QString error;
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        const std::optional<KvoJson> document = host.stateDocument();
        error = document ? kvoReadText(kvoField(*document, "mainTrackError")) : QString();
        return !error.isEmpty();
    })) << host.output.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("teams/S/zero.mp3"))) << error.toStdString();

    // R in its first window and then held upright like a phone.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{390, 844}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        if (width > 0) {
            ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(width, height)));
        }
        const double since = nowSeconds();
        EXPECT_TRUE(kvoPollAppsUntil(deadlineMs, [&] { return remoteReadyLine() == error; }))
            << (remoteReadyLine() ? remoteReadyLine()->toStdString() : "no ready line") << "\n"
            << remoteOutput().toStdString();
        expectRemoteAliveAfter(since, "showing the error");
    }

    // H chooses the playable team: R's deck is ready again.
    ASSERT_EQ(host.post("/api/cmd", R"({"action":"select_team","id":"tk","cid":"test","cname":"Test"})").status, 200);
    const double since = nowSeconds();
    EXPECT_TRUE(kvoPollAppsUntil(deadlineMs, [&] {
        const std::optional<QString> line = remoteReadyLine();
        return line && line->startsWith(QStringLiteral("Bereit"));
    })) << remoteOutput().toStdString();
    expectRemoteAliveAfter(since, "after the playable team");

    remote.app.terminate();
    ASSERT_TRUE(remote.app.waitForFinished(deadlineMs)) << "R does not end when asked to";
    const QByteArray output = remoteOutput();
    EXPECT_EQ(remote.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(remote.app.exitCode(), 0) << output.toStdString();
}

} // namespace
