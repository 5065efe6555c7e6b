#include "kvo_fake_clock.h"

#include "util/kvo_http_client.h"
#include "util/kvo_network_env.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Counts every request that reaches the network layer.
class CountingManager final : public QNetworkAccessManager {
public:
    int created = 0;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        ++created;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

template <typename T>
std::optional<T> runToEnd(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> awaited, std::optional<T>& out) -> QCoro::Task<> {
        out = co_await std::move(awaited);
    }(std::move(task), result);
    for (int i = 0; i < 10000 && !result; ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return result;
}

} // namespace

TEST(KvoNetworkEnv, LanScanHostsSetBlankAndUnset) {
    struct Case {
        const char* value;
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"", QStringList{}},
        {"  ,  ", QStringList{}},
        {"http://127.0.0.2:18001", QStringList{"http://127.0.0.2:18001"}},
        {" http://127.0.0.2:18001/ ,http://127.0.0.3:18002,, ",
         QStringList{"http://127.0.0.2:18001", "http://127.0.0.3:18002"}},
    };
    for (const Case& c : cases) {
        ScopedEnv env("KVO_LAN_SCAN_HOSTS", c.value);
        EXPECT_EQ(kvoLanScanHostsOverride(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(KvoNetworkEnv, ServerPortAndBindAddress) {
    struct PortCase {
        const char* value;
        quint16 expected;
    };
    for (const PortCase& c : {PortCase{nullptr, 8000}, PortCase{"", 8000}, PortCase{" 18001 ", 18001},
                              PortCase{"0", 8000}, PortCase{"70000", 8000}, PortCase{"80a", 8000}}) {
        ScopedEnv env("KVO_SERVER_PORT", c.value);
        EXPECT_EQ(kvoServerPort(), c.expected) << (c.value ? c.value : "(unset)");
    }
    struct BindCase {
        const char* value;
        QHostAddress expected;
    };
    for (const BindCase& c : {BindCase{nullptr, QHostAddress(QHostAddress::AnyIPv4)},
                              BindCase{"  ", QHostAddress(QHostAddress::AnyIPv4)},
                              BindCase{"127.0.0.3", QHostAddress(QStringLiteral("127.0.0.3"))},
                              BindCase{"not-an-address", QHostAddress(QHostAddress::AnyIPv4)}}) {
        ScopedEnv env("KVO_SERVER_BIND", c.value);
        EXPECT_EQ(kvoServerBindAddress(), c.expected) << (c.value ? c.value : "(unset)");
    }
    EXPECT_TRUE(kvoIsLoopbackIpv4(QHostAddress(QStringLiteral("127.255.0.9"))));
    EXPECT_FALSE(kvoIsLoopbackIpv4(QHostAddress(QStringLiteral("128.0.0.1"))));
    EXPECT_FALSE(kvoIsLoopbackIpv4(QHostAddress(QStringLiteral("::1"))));
}

TEST(KvoHttpClient, RefusesTargetsOutsideLoopbackWithoutSending) {
    KvoFakeClock clock;
    auto* manager = new CountingManager;
    KvoHttpClient client(clock, manager);
    manager->setParent(&client);
    for (const char* url : {"http://192.0.2.1:8000/api/state", "http://localhost:8000/", "http://[::1]:8000/",
                            "http://example.invalid/", "http://10.0.0.5/"}) {
        KvoHttpRequest request;
        request.url = QUrl(QString::fromLatin1(url));
        const auto response = runToEnd(client.send(request));
        ASSERT_TRUE(response.has_value()) << url;
        EXPECT_EQ(response->errorCode, QStringLiteral("refused")) << url;
        EXPECT_EQ(response->status, 0);
    }
    EXPECT_EQ(manager->created, 0) << "nothing reached the network layer";
    EXPECT_TRUE(KvoHttpClient::isTargetAllowed(QUrl(QStringLiteral("http://127.0.0.2:18001/api/ping"))));
}

TEST(KvoHttpClient, ReadsAnAnswerFromALoopbackServer) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&]() {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
            if (!socket->readAll().contains("\r\n\r\n")) {
                return;
            }
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 34\r\n"
                          "Connection: close\r\n\r\n{\"ok\":false,\"error\":\"not_found\"}  ");
            socket->disconnectFromHost();
        });
    });
    KvoFakeClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/nothing").arg(server.serverPort()));
    const auto response = runToEnd(client.send(request));
    ASSERT_TRUE(response.has_value());
    EXPECT_TRUE(response->ok()) << response->errorMessage.toStdString();
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->header("content-type"), QByteArray("application/json"));
    EXPECT_TRUE(response->body.startsWith("{\"ok\":false"));
}

TEST(KvoHttpClient, ResponseHeadTimeoutAbortsASilentServer) {
    QTcpServer server; // accepts the connection, never answers
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    KvoFakeClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/state").arg(server.serverPort()));
    request.connectTimeoutMs = 1000;
    request.responseTimeoutMs = 3000;

    std::unique_ptr<QNetworkReply> reply(client.open(request));
    ASSERT_TRUE(reply);
    QSignalSpy sent(reply.get(), &QNetworkReply::requestSent);
    ASSERT_TRUE(sent.wait(10000));
    clock.advance(2999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply->isFinished()) << "the connect time-out no longer applies once the request is sent";
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    clock.advance(1);
    ASSERT_TRUE(reply->isFinished() || finished.wait(10000));
    EXPECT_EQ(KvoHttpClient::abortReason(reply.get()), QStringLiteral("response_timeout"));
}

TEST(KvoHttpClient, ConnectTimeoutAbortsBeforeTheRequestIsOnTheWire) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    KvoFakeClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(server.serverPort()));
    request.connectTimeoutMs = 1000;
    auto task = client.send(request);
    // No event has run yet, so the connection cannot have been made.
    clock.advance(1000);
    const auto response = runToEnd(std::move(task));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->errorCode, QStringLiteral("connect_timeout"));
}
