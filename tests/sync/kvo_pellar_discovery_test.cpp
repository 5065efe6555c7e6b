// Pellar's discovery on a fake page: only the addresses of KVO_LAN_SCAN_HOSTS are probed (here
// fake hosts on 127.0.0.x), and only hosts listed for automatic connection are connected.
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include <gtest/gtest.h>

namespace {

// A host answering the discovery probe with its state; counts the requests.
class DiscoveryHost final : public KvoHttpHandler {
public:
    DiscoveryHost(KvoClock& clock, const char* address, const char* serverId) : m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
        state = KvoJson::object({{"serverKind", "sarn-native"},
                                 {"pellarServerId", serverId},
                                 {"hostName", std::string("Halle ") + serverId},
                                 {"teams", KvoJson::array()}});
    }
    QString base;
    KvoJson state;
    int requests = 0;
    QByteArray lastTarget;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        ++requests;
        lastTarget = request.target;
        co_return KvoHttpServerResponse::json(state);
    }

private:
    KvoHttpServer m_server;
};

TEST(PellarDiscovery, ConnectsOnlyListedHostsAmongTheGivenAddresses) {
    KvoPellarFixture f;
    DiscoveryHost listed(f.clock, "127.0.0.2", "kvo-b");
    DiscoveryHost other(f.clock, "127.0.0.3", "kvo-c");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS", other.base + "," + listed.base + ", http://127.0.0.4:1");

    kvoWait(f.sync._discoverPellarPeer());
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({listed.base}));
    EXPECT_EQ(f.sync._pellarPeerAddress, listed.base);
    EXPECT_EQ(*f.sync._pellarPeerAddressByServerId.find("kvo-b"), listed.base);
    EXPECT_TRUE(f.host.logs.contains("Pellar: Automatisch mit Halle kvo-b verbunden: " + listed.base));
    EXPECT_EQ(other.requests, 1) << "probed, but it waits for the pairing question";
    EXPECT_TRUE(listed.lastTarget.startsWith("/api/state?pellarDiscovery=1&t="));
    ASSERT_NE(f.sync._pellarHeartbeatTimer, nullptr) << "a sweep that connected restarts the heartbeat";
    // The heartbeat's check and the run with the connected host reach it too.
    ASSERT_TRUE(kvoPellarDrain([&]() {
        return listed.requests >= 3 && !f.sync._pellarSyncRunning && !f.sync._pellarHeartbeatRunning &&
               !f.sync._pellarDiscoveryRunning;
    }));
}

TEST(PellarDiscovery, ProbesNothingWithoutGivenAddressesAndRefusesOtherAnswers) {
    KvoPellarFixture f;
    DiscoveryHost host(f.clock, "127.0.0.2", "kvo-b");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    {
        const KvoScopedEnv none("KVO_LAN_SCAN_HOSTS", QString());
        kvoWait(f.sync._discoverPellarPeer());
        EXPECT_EQ(host.requests, 0);
        EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
    }
    const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS", host.base);
    struct Case {
        const char* name;
        KvoJson state;
    };
    const Case refused[] = {
        {"own server id",
         {{"serverKind", "sarn-native"}, {"pellarServerId", "kvo-self"}, {"teams", KvoJson::array()}}},
        {"another kind of server",
         {{"serverKind", "other"}, {"pellarServerId", "kvo-b"}, {"teams", KvoJson::array()}}},
        {"no team list", {{"serverKind", "sarn-native"}, {"pellarServerId", "kvo-b"}, {"teams", 3}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        host.state = c.state;
        kvoWait(f.sync._discoverPellarPeer());
        EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
    }
    const std::optional<KvoPellarCandidate> unnamed = kvoPellarCandidateFromState(
        QUrl("http://127.0.0.2:8000"),
        KvoJson::object({{"serverKind", "sarn-native"}, {"teams", KvoJson::array()}}), "kvo-self");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->hostName, "127.0.0.2");
    EXPECT_FALSE(shouldAutoConnectPellarPeer(*unnamed, f.sync._pellarAutoConnectServerIds))
        << "no id, no automatic";

    f.host.busy = true;
    kvoWait(f.sync._discoverPellarPeer());
    EXPECT_EQ(f.sync._pellarStatus, "Suche pausiert");
}

} // namespace
