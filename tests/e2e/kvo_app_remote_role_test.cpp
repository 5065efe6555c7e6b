// The remote role end to end: the built program twice on loopback, host and remote.
#include "kvo_app_remote_role.h"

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
