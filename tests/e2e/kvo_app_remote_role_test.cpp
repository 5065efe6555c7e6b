// The remote role end to end: the built program twice on loopback, host and remote.
#include "kvo_app_remote_role.h"

#include "kvo_recording_host.h"

#include <QTcpSocket>

namespace {

// R reconnects to the saved address by itself: H lists it by its name, online. In remote mode the
// program is no host: it starts no server (its configured port stays closed) and no engine.
TEST_F(KvoRemoteRoleTest, RemoteReconnectsSilentlyAndIsNoHost) {
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [this] {
        remote.output += remote.app.readAll();
        const KvoJson entry = remoteEntry();
        return entry.is_object() && kvoField(entry, "online") == KvoJson(true);
    })) << remoteOutput().toStdString();

    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, remote.port);
    EXPECT_FALSE(probe.waitForConnected(2000)) << "the remote listens on its configured port";
    const QByteArray output = remoteOutput();
    EXPECT_FALSE(output.contains("Nativer Sarn-Server läuft")) << output.toStdString();
    EXPECT_FALSE(output.contains("Pellar")) << output.toStdString();
}

} // namespace

namespace {

// R against a recording host on 127.0.0.2: every request R sends names it by its id and name.
class RemoteAgainstRecordingHost : public ::testing::Test {
protected:
    static constexpr int deadlineMs = 60000;

    void SetUp() override {
        ASSERT_TRUE(remote.home.isValid());
        ASSERT_TRUE(recorder.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        kvoStartRemoteApp(remote, driver, QStringLiteral("http://127.0.0.2:%1").arg(recorder.port()),
                          QStringLiteral("Tablet 1"), deadlineMs);
    }
    void TearDown() override {
        EXPECT_TRUE(remote.stopHost());
        KvoAppHost::expectNoPageFailures(remote.output);
    }

    KvoRecordingHost recorder{KvoJson{{"teams", {{{"id", "ta"}, {"name", "Blau"}}}},
                                      {"currentId", "ta"},
                                      {"server_ts", 1.0},
                                      {"teams_ts", 1.0}}};
    KvoAppProcess remote;
    KvoInputDriverClient driver;
};

TEST_F(RemoteAgainstRecordingHost, EveryRequestNamesTheRemote) {
    ASSERT_TRUE(kvoPollAppsUntil(deadlineMs, [this] { return recorder.requestsTo("/api/state").size() >= 2; }))
        << remote.app.readAll().toStdString();
    QString remoteId;
    for (const KvoRecordedRequest& request : recorder.requests()) {
        KvoHttpServerRequest parsed;
        parsed.query = request.query;
        const QString cid = parsed.queryValue(QStringLiteral("cid")).value_or(
            kvoReadText(kvoField(request.json(), "cid")));
        EXPECT_FALSE(cid.isEmpty()) << request.path.toStdString();
        if (remoteId.isEmpty()) {
            remoteId = cid;
        }
        EXPECT_EQ(cid, remoteId) << request.path.toStdString();
        EXPECT_TRUE(request.hasQueryValue(QStringLiteral("cname"), QStringLiteral("Tablet 1")) ||
                    kvoReadText(kvoField(request.json(), "cname")) == QStringLiteral("Tablet 1"))
            << request.path.toStdString() << "?" << request.query.toStdString();
    }
}

} // namespace
