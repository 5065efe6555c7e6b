/*
 * Checks the environment settings and the HTTP client over real loopback connections, with
 * time-outs driven by a fake clock. Bytes move by spinning the Qt event loop under generous
 * real-time limits, and the fake clock is advanced only once the exchange has reached a known
 * point. That makes time-outs exact: a request must still be open 1 ms before its limit and be
 * over on the limit itself. Plain http uses a socket from the client's factory and https uses
 * QNetworkAccessManager, so several tests run the same scenario over both. The https parts are
 * skipped when no certificate can be made.
 */
#include "kvo_dripping_server.h"
#include "kvo_fake_clock.h"

#include "util/kvo_http_client.h"
#include "util/kvo_network_env.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets an environment variable, or removes it when value is null, and puts the former state back
// at the end of the scope. An empty string is a value of its own here, different from null. Only
// the name pointer is kept, so it must outlive the object, as a string literal does.
class ScopedEnv {
public:
    // The old state is read in the member initialisers, which run before the body changes the
    // variable.
    ScopedEnv(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv() {
        // m_had tells a variable that was set to nothing from one that was not set, so the restore
        // does not turn one into the other.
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

// Drives a coroutine to its end from ordinary test code and returns its result, or nullopt if it
// has not finished when the loop gives up. The bound counts wake-ups of the event loop, not
// milliseconds, because each pass sleeps until some event arrives.
template <typename T> std::optional<T> runToEnd(QCoro::Task<T> task) {
    std::optional<T> result;
    // The awaited task is moved into a parameter so that it lives in the coroutine frame. As a
    // capture it would vanish with the temporary lambda while the coroutine is still suspended.
    auto runner = [](QCoro::Task<T> awaited, std::optional<T>& out) -> QCoro::Task<> {
        out = co_await std::move(awaited);
    }(std::move(task), result);
    for (int i = 0; i < 10000 && !result; ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return result;
}

// A loopback server that keeps what it receives and, once a whole request is in, writes `answer`
// and closes the connection. With a null answer it never says anything (peer lets a test talk).
class ScriptedServer {
public:
    explicit ScriptedServer(QByteArray answer = {}) : m_answer(std::move(answer)) {
        // Port 0 lets the system pick a free port, which url() and port() read back, so tests do
        // not collide on a fixed number.
        EXPECT_TRUE(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Holds the latest connection and stays null until one arrives. The socket belongs
                // to m_server, so tests must not delete it.
                peer = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    received += socket->readAll();
                    // readyRead can fire several times for one request, hence the check for a
                    // whole one. The test is isNull() and not isEmpty(): an answer of zero bytes
                    // still closes the connection. m_answered limits the server to one answer over
                    // its lifetime.
                    if (requestComplete() && !m_answer.isNull() && !m_answered) {
                        m_answered = true;
                        socket->write(m_answer);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery));
    }
    quint16 port() const { return m_server.serverPort(); }

    // Head and the body its Content-Length announces.
    bool requestComplete() const {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return false;
        }
        const qsizetype field = received.indexOf("\r\nContent-Length: ");
        // 18 is the length of the searched text: 2 for the line break and 16 for the field name,
        // colon and space. The end of the line is looked for from field + 2 to step over that
        // leading break. With field at 50 and the value 13, the break is found at 70, and 70 - 50
        // - 18 leaves 2 digits. A match behind the head is body text and counts as no length.
        const qint64 length =
            field >= 0 && field < headEnd
                ? received.mid(field + 18, received.indexOf("\r\n", field + 2) - field - 18).toLongLong()
                : 0;
        // The 4 covers the blank line that ends the head. More bytes than announced also count as
        // complete.
        return received.size() >= headEnd + 4 + length;
    }
    // Waits in real time with the event loop running, up to 10 s. A true result also means that
    // peer is set.
    bool waitForRequest() {
        return QTest::qWaitFor([this]() { return requestComplete(); }, 10000);
    }

    QByteArray received;
    QTcpSocket* peer = nullptr;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    bool m_answered = false;
};

// A loopback port where nothing listens: a connection attempt is refused at once.
quint16 closedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The port is read while the server still listens. Its destructor then closes it, and the
    // caller is left with a number that was free a moment ago.
    return server.serverPort();
}

} // namespace

TEST(KvoNetworkEnv, LanScanHostsSetBlankAndUnset) {
    struct Case {
        const char* value;
        std::optional<QStringList> expected;
    };
    // An unset variable gives nullopt, while a blank one gives an empty list, so a caller can tell
    // "no override" from "override with no hosts". Entries are trimmed, a trailing slash is
    // dropped and empty entries between commas are skipped.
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
        // Streaming a null char pointer is undefined, so the unset case prints a word instead.
        EXPECT_EQ(kvoLanScanHostsOverride(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(KvoNetworkEnv, ServerPortAndBindAddress) {
    struct PortCase {
        const char* value;
        quint16 expected;
    };
    // The value is trimmed and must be a whole number in the port range. 0, 70000 (above 65535)
    // and "80a" (digits with a letter behind) all fall back to 8000.
    for (const PortCase& c : {PortCase{nullptr, 8000}, PortCase{"", 8000}, PortCase{" 18001 ", 18001},
                              PortCase{"0", 8000}, PortCase{"70000", 8000}, PortCase{"80a", 8000}}) {
        ScopedEnv env("KVO_SERVER_PORT", c.value);
        EXPECT_EQ(kvoServerPort(), c.expected) << (c.value ? c.value : "(unset)");
    }
    struct BindCase {
        const char* value;
        QHostAddress expected;
    };
    // Blank and unreadable addresses fall back to every IPv4 interface, the same as an unset
    // variable.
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
    // The client becomes the parent and deletes the manager. The raw pointer stays usable for
    // reading the counter as long as the client lives.
    manager->setParent(&client);
    int sockets = 0;
    client.setSocketFactory([&sockets]() {
        ++sockets;
        return new QTcpSocket;
    });
    // Covers foreign addresses, host names including localhost, the IPv6 loopback, a scheme other
    // than http and https, and an address without a scheme.
    for (const char* url :
         {"http://192.0.2.1:8000/api/state", "https://192.0.2.1/api/account", "http://localhost:8000/",
          "https://localhost/", "http://[::1]:8000/", "http://example.invalid/", "https://10.0.0.5/",
          "ftp://127.0.0.1/file", "127.0.0.1:8000"}) {
        KvoHttpRequest request;
        request.url = QUrl(QString::fromLatin1(url));
        const auto response = runToEnd(client.send(request));
        ASSERT_TRUE(response.has_value()) << url;
        EXPECT_EQ(response->errorCode, QStringLiteral("refused")) << url;
        EXPECT_EQ(response->status, 0);
        QString refusal;
        // Both ways in must refuse: send() reports it in the response with status 0, while open()
        // returns null and puts the reason into refusal.
        EXPECT_EQ(client.open(request, &refusal), nullptr) << url;
        EXPECT_FALSE(refusal.isEmpty()) << url;
    }
    EXPECT_EQ(manager->created, 0) << "nothing reached QNetworkAccessManager (https)";
    EXPECT_EQ(sockets, 0) << "no socket was made (http)";
    EXPECT_TRUE(KvoHttpClient::isTargetAllowed(QUrl(QStringLiteral("http://127.0.0.2:18001/api/ping"))));

    // The counters do count: a loopback target reaches each path (and finds nobody there).
    const quint16 port = closedPort();
    // Without this control, counters that never move would prove nothing. The error must now be
    // "network" and not "refused", and each scheme must add exactly one to its own counter.
    for (const char* scheme : {"http", "https"}) {
        KvoHttpRequest request;
        request.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(port));
        const auto response = runToEnd(client.send(request));
        ASSERT_TRUE(response.has_value()) << scheme;
        EXPECT_EQ(response->errorCode, QStringLiteral("network")) << scheme;
    }
    EXPECT_EQ(sockets, 1);
    EXPECT_EQ(manager->created, 1);
}

TEST(KvoHttpClient, ExchangesWithALoopbackServer) {
    // One scripted exchange and its outcome. In the rows that end in an error the expected body is
    // empty even if bytes had arrived, while status keeps what the head said, or 0 when no valid
    // head came.
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray body;
        qint64 maxBodyBytes;
        QByteArray answer;
        int status;
        QByteArray expectedBody;
        const char* errorCode;
    };
    // The body ends in one of three ways. A declared length stops the reading, so the 404 row
    // yields 14 bytes, two spaces included, and leaves the rest. Chunks are joined, 5 and 6 bytes
    // making the 11 of "hello world". With neither, the close ends the body. The rows with a cap
    // of 5 accept five bytes and refuse six in each of these forms, as with chunks of 3 and 3.
    const Case cases[] = {
        {"content-length; an error status is an answer", "GET", "", -1,
         "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: "
         "14\r\n\r\n{\"ok\":false}  "
         "trailing bytes are not read",
         404, "{\"ok\":false}  ", ""},
        {"chunked", "GET", "", -1,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200,
         "hello world", ""},
        {"until the close", "GET", "", -1,
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nread until the end", 200, "read until the end",
         ""},
        {"POST of JSON", "POST", "{\"volume\":80}", -1, "HTTP/1.1 204 No Content\r\n\r\n", 204, "", ""},
        {"HEAD: the declared body does not follow", "HEAD", "", -1,
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, "", ""},
        {"interim 100 skipped", "PUT", "x", -1,
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201, "ok", ""},
        {"cut short", "GET", "", -1, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 200, "", "network"},
        {"not HTTP", "GET", "", -1, "SSH-2.0-OpenSSH_9.2\r\n", 0, "", "network"},
        {"nothing at all", "GET", "", -1, "", 0, "", "network"},
        {"exactly the cap", "GET", "", 5, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345", 200, "12345",
         ""},
        {"declared over the cap", "GET", "", 5, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n123456", 200, "",
         "body_too_large"},
        {"chunked over the cap", "GET", "", 5,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n123\r\n3\r\n456\r\n0\r\n\r\n", 200, "",
         "body_too_large"},
        {"until the close over the cap", "GET", "", 5, "HTTP/1.1 200 OK\r\n\r\n123456", 200, "",
         "body_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.answer);
        KvoFakeClock clock;
        KvoHttpClient client(clock);
        KvoHttpRequest request;
        request.method = c.method;
        request.url = server.url(QStringLiteral("/api/x?y=1"));
        request.headers = {{"Accept", "application/json"}};
        request.body = c.body;
        request.maxBodyBytes = c.maxBodyBytes;
        const auto response = runToEnd(client.send(request));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->errorCode, QString::fromLatin1(c.errorCode))
            << response->errorMessage.toStdString();
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.expectedBody);
        if (c.status == 404) {
            // The name is asked for in lower case although the server sent Content-Type, so the
            // lookup has to ignore case.
            EXPECT_EQ(response->header("content-type"), QByteArray("application/json"));
        }
        // Fixes the exact start of the request: the path with its query, Host with the port, then
        // the caller's own header. The end is checked separately below, so anything between the
        // two is left open.
        const QByteArray requestHead =
            c.method + " /api/x?y=1 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
            "\r\nAccept: application/json\r\n";
        EXPECT_TRUE(server.received.startsWith(requestHead)) << server.received.toStdString();
        // Content-Length goes with a body and with the methods that carry one.
        const bool framed = !c.body.isEmpty() || c.method == "POST" || c.method == "PUT";
        // The POST row must end with a Content-Length of 13 for its 13-byte JSON body, while a GET
        // without a body must not send the field.
        const QByteArray framing =
            (framed ? "Content-Length: " + QByteArray::number(c.body.size()) + "\r\n" : QByteArray()) +
            "Connection: close\r\n\r\n" + c.body;
        EXPECT_TRUE(server.received.endsWith(framing)) << server.received.toStdString();
    }
}

TEST(KvoHttpClient, StreamsTheBodyAsItArrives) {
    ScriptedServer server; // answered by hand below
    KvoFakeClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = server.url(QStringLiteral("/songs/42.mp3"));
    request.responseTimeoutMs = 3000;
    request.stallTimeoutMs = 5000;
    std::unique_ptr<KvoHttpStream> stream(client.open(request));
    ASSERT_TRUE(stream);
    QList<QByteArray> chunks;
    QObject::connect(stream.get(), &KvoHttpStream::dataReceived,
                     [&chunks](const QByteArray& chunk) { chunks.append(chunk); });
    // The spies are attached before the event loop runs again, so no signal that comes from socket
    // activity is missed.
    QSignalSpy head(stream.get(), &KvoHttpStream::headReceived);
    QSignalSpy finished(stream.get(), &KvoHttpStream::finished);

    // Needed before the next line: peer is null until the connection has been accepted.
    ASSERT_TRUE(server.waitForRequest());
    server.peer->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\npart1");
    // Once the first chunk is in, the stall time starts from the present fake time, so the step
    // below is measured from a known point.
    ASSERT_TRUE(QTest::qWaitFor([&chunks]() { return !chunks.isEmpty(); }, 10000));
    EXPECT_EQ(head.count(), 1);
    EXPECT_EQ(stream->status(), 200);
    // 4999 ms is past the response limit of 3000 but 1 ms short of the stall limit of 5000. A
    // stream still open here shows that the first limit is off and the second not yet due.
    clock.advance(4999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stream->isFinished()) << "the response time-out ended with the head";

    server.peer->write("part2");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(chunks, (QList<QByteArray>{"part1", "part2"}));
    EXPECT_TRUE(stream->ok()) << stream->errorMessage().toStdString();
    EXPECT_EQ(stream->bytesReceived(), 10);
    EXPECT_EQ(finished.count(), 1);
}

TEST(KvoHttpClient, ResponseHeadTimeoutAbortsASilentServer) {
    ScriptedServer server; // reads the request, never answers
    KvoFakeClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = server.url(QStringLiteral("/api/state"));
    request.connectTimeoutMs = 1000;
    request.responseTimeoutMs = 3000;

    std::unique_ptr<KvoHttpStream> stream(client.open(request));
    ASSERT_TRUE(stream);
    QSignalSpy finished(stream.get(), &KvoHttpStream::finished);
    // The fake clock has not moved while the request was being sent, so the response time counts
    // from 0. 2999 ms is then well past the connect limit of 1000 and 1 ms short of the response
    // limit.
    ASSERT_TRUE(server.waitForRequest()) << "the whole request is on the wire";
    clock.advance(2999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stream->isFinished()) << "the connect time-out no longer applies once the request is sent";
    clock.advance(1);
    EXPECT_TRUE(stream->isFinished());
    EXPECT_EQ(stream->errorCode(), QStringLiteral("response_timeout"));
    // isFinished() can turn true before the signal is emitted. wait() sees only emissions that
    // come after it starts, so the count is checked first in case the signal has already come.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_FALSE(stream->isHeadReceived());
    EXPECT_TRUE(QTest::qWaitFor(
        [&server]() { return server.peer->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the client closed the connection";
}

TEST(KvoHttpClient, ConnectTimeoutAbortsBeforeTheRequestIsOnTheWire) {
    // http: the connection is made once the socket is connected, so the clock runs out before any
    // event has run. https: the server takes the TCP connection but never answers the TLS handshake.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QByteArray clientHello;
    QObject::connect(&server, &QTcpServer::newConnection, [&]() {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [&clientHello, socket]() { clientHello += socket->readAll(); });
    });
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        KvoFakeClock clock;
        KvoHttpClient client(clock);
        KvoHttpRequest request;
        request.url = QUrl(
            QStringLiteral("%1://127.0.0.1:%2/api/ping").arg(QLatin1String(scheme)).arg(server.serverPort()));
        request.connectTimeoutMs = 1000;
        std::unique_ptr<KvoHttpStream> stream(client.open(request));
        ASSERT_TRUE(stream);
        // For https the first bytes of the handshake prove that the TCP connection stands, so the
        // limit is tested in the TLS phase and not during the TCP connect.
        if (request.url.scheme() == QLatin1String("https")) {
            ASSERT_TRUE(QTest::qWaitFor([&clientHello]() { return !clientHello.isEmpty(); }, 10000));
            QCoreApplication::sendPostedEvents(); // what the network thread reported before
        }
        clock.advance(999);
        EXPECT_FALSE(stream->isFinished());
        clock.advance(1);
        EXPECT_EQ(stream->errorCode(), QStringLiteral("connect_timeout"));
        // The spy is made after the time-out has struck and still has to catch the signal, so
        // finished must come through the event loop and not from inside the timer call.
        QSignalSpy finished(stream.get(), &KvoHttpStream::finished);
        EXPECT_TRUE(finished.wait(10000));
    }
}

namespace {

// A certificate for 127.0.0.1 made by the openssl tool; nullopt without it or without TLS.
std::optional<QSslConfiguration> loopbackTlsConfiguration() {
    QTemporaryDir dir;
    if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() ||
        !dir.isValid()) {
        return std::nullopt;
    }
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // Makes a self-signed certificate with an unencrypted elliptic curve key. QSsl::Ec below has
    // to match this key type, or the key would not load.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1"});
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    // The order matters: the files are opened only after the tool has ended with success. A tool
    // that does not start or takes over 30 s leads to nullopt as well.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0 || !keyFile.open(QIODevice::ReadOnly) ||
        !certFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Both files are read here, before dir goes out of scope and deletes them.
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    return tls;
}

} // namespace

// https:// goes through QNetworkAccessManager, which reports no moment a GET is written. The
// connect timer stops when the TLS handshake is done; each request asks for a connection of its
// own, and when a server keeps it open anyway, the next request (no handshake, no signal) still
// gets exactly its response time.
TEST(KvoHttpClient, HttpsTimersFollowTheTlsHandshakeOrAConnectionKeptOpen) {
    const std::optional<QSslConfiguration> tls = loopbackTlsConfiguration();
    if (!tls) {
        GTEST_SKIP() << "no TLS backend or no openssl to make a certificate";
    }
    for (const bool serverCloses : {true, false}) {
        SCOPED_TRACE(serverCloses ? "server closes after the answer" : "server keeps the connection open");
        // Answers requests for /answer, stays silent on every other.
        QSslServer server;
        server.setSslConfiguration(*tls);
        ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        int connections = 0;
        QByteArray received;
        // With QSslServer a socket enters the pending queue only once its handshake is done.
        // newConnection comes earlier, when nextPendingConnection() may have nothing to give.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&]() {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, serverCloses, socket]() {
                    received += socket->readAll();
                    // received is shared by all connections and cleared before each request, so
                    // its start is the current request line, even on a connection that is used
                    // again.
                    if (received.endsWith("\r\n\r\n") && received.startsWith("GET /answer ")) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        if (serverCloses) {
                            socket->disconnectFromHost();
                        }
                    }
                });
            }
        });

        KvoFakeClock clock;
        auto* manager = new QNetworkAccessManager;
        KvoHttpClient client(clock, manager);
        manager->setParent(&client);
        // The certificate is self-signed, so without this the handshake would fail and no request
        // would reach the server.
        QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                         [](QNetworkReply* reply, const QList<QSslError>&) { reply->ignoreSslErrors(); });
        KvoHttpRequest request;
        request.connectTimeoutMs = 1000;
        request.responseTimeoutMs = 3000;
        for (const char* path : {"/answer", "/silent"}) {
            received.clear();
            request.url = QUrl(
                QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(QLatin1String(path)));
            std::unique_ptr<KvoHttpStream> stream(client.open(request));
            ASSERT_TRUE(stream);
            QSignalSpy finished(stream.get(), &KvoHttpStream::finished);
            ASSERT_TRUE(QTest::qWaitFor([&received]() { return received.endsWith("\r\n\r\n"); }, 10000))
                << path;
            // Delivers what the network thread has already posted, such as the end of the
            // handshake, before the fake clock moves. Otherwise the connect limit of 1000 ms could
            // still be armed and strike during the jump of 2999 ms.
            QCoreApplication::sendPostedEvents();
            clock.advance(2999);
            // The jump goes past the connect limit while the answer may still be under way, and
            // the request must come through with success. Only the silent path goes on to the
            // response limit.
            if (std::string_view(path) == "/answer") {
                ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
                EXPECT_TRUE(stream->ok()) << stream->errorMessage().toStdString();
                continue;
            }
            QCoreApplication::processEvents();
            EXPECT_FALSE(stream->isFinished()) << stream->errorCode().toStdString();
            clock.advance(1);
            EXPECT_EQ(stream->errorCode(), QStringLiteral("response_timeout"));
        }
        // A server that closes forces a second connection for /silent. One that keeps the
        // connection open serves both requests over it, which proves that the case without a
        // handshake was really reached.
        EXPECT_EQ(connections, serverCloses ? 2 : 1);
    }
}

// QNAM holds a 7th request to a host back while 6 connections are busy; once it does connect, the
// connect time-out has long run out.
TEST(KvoHttpClient, HttpsRequestHeldBackByQnamFailsWithConnectTimeout) {
    const std::optional<QSslConfiguration> tls = loopbackTlsConfiguration();
    if (!tls) {
        GTEST_SKIP() << "no TLS backend or no openssl to make a certificate";
    }
    QSslServer server; // completes the handshake, then stays silent
    server.setSslConfiguration(*tls);
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&]() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket]() {
                // A GET has no body, so each blank line marks the end of one request.
                requests += static_cast<int>(socket->readAll().count("\r\n\r\n"));
            });
        }
    });
    KvoFakeClock clock;
    auto* manager = new QNetworkAccessManager;
    KvoHttpClient client(clock, manager);
    manager->setParent(&client);
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                     [](QNetworkReply* reply, const QList<QSslError>&) { reply->ignoreSslErrors(); });
    KvoHttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));
    request.connectTimeoutMs = 1000;
    request.responseTimeoutMs = 3000;
    // Keeps the six streams alive, and with them their connections, until the end of the test.
    std::vector<std::unique_ptr<KvoHttpStream>> busy;
    for (int i = 0; i < 6; ++i) {
        busy.emplace_back(client.open(request));
    }
    // All six requests must be on the wire before the seventh is opened, or it might get a
    // connection of its own.
    ASSERT_TRUE(QTest::qWaitFor([&requests]() { return requests == 6; }, 10000));
    std::unique_ptr<KvoHttpStream> held(client.open(request));
    // Reaches the connect limit of the held request exactly, while the six others, with a response
    // limit of 3000, stay open.
    clock.advance(1000);
    EXPECT_FALSE(held->isFinished()) << "taken for a request on a connection kept open";
    // Frees one of the six places. The held request can now connect, and the new handshake shows
    // that it was not on an open connection after all, so it ends with the connect time-out
    // although that limit passed earlier.
    busy.front()->abort();
    QSignalSpy finished(held.get(), &KvoHttpStream::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(held->errorCode(), QStringLiteral("connect_timeout"));
    EXPECT_EQ(requests, 6) << "the held-back request was never sent";
}

// A host that sends the head and then a byte now and then keeps a request open for as long as it
// likes unless the body has limits of its own: the stall time-out (no byte for that long, started
// over by every byte) and the total deadline (from open(), whatever still comes). Both schemes; the
// server drips a byte every 2 s of the fake clock.
TEST(KvoHttpClient, StallAndTotalTimeoutsEndADrippingBody) {
    struct Case {
        const char* name;
        int stallMs;
        int totalMs;
        int drips;             // bytes to wait for, one per 2 s, before the server falls silent
        const char* errorCode; // how the request ends
        std::int64_t endsAtMs; // fake time since open() at which it does
    };
    // A limit of 0 is switched off. In the second row ten bytes arrive at 2000 to 20000 ms, and
    // the stall limit of 3000 after the last one gives 23000. In the third the last of four bytes
    // comes at 8000, so a stall would be due at 11000, but the total of 9000 strikes first.
    const Case cases[] = {
        {"a silent body stalls", 3000, 0, 0, "stall_timeout", 3000},
        {"bytes keep it alive until they stop", 3000, 0, 10, "stall_timeout", 23000},
        {"bytes do not outlast the total", 3000, 9000, 4, "total_timeout", 9000},
        {"the total also bounds a silent body", 10000, 4000, 0, "total_timeout", 4000},
        {"no limit but the total", 0, 9000, 4, "total_timeout", 9000},
    };
    const std::optional<QSslConfiguration> tls = loopbackTlsConfiguration();
    for (const char* scheme : {"http", "https"}) {
        const bool https = std::string_view(scheme) == "https";
        if (https && !tls) {
            GTEST_SKIP() << "http checked; no TLS backend or no openssl to make a certificate for https";
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(scheme) + ": " + c.name);
            KvoFakeClock clock;
            // Server and client share one fake clock, so advancing it both sends the next byte and
            // runs the client's limits.
            KvoDrippingServer server(clock, QStringLiteral("127.0.0.1"), 0, https ? tls : std::nullopt);
            auto* manager = new QNetworkAccessManager;
            KvoHttpClient client(clock, manager);
            manager->setParent(&client);
            QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                             [](QNetworkReply* reply, const QList<QSslError>&) { reply->ignoreSslErrors(); });
            KvoHttpRequest request;
            request.url = QUrl(server.base() + QStringLiteral("/songs/42.mp3"));
            request.stallTimeoutMs = c.stallMs;
            request.totalTimeoutMs = c.totalMs;
            std::unique_ptr<KvoHttpStream> stream(client.open(request));
            ASSERT_TRUE(stream);
            QSignalSpy finished(stream.get(), &KvoHttpStream::finished);
            // The fake time stands still until the head is in.
            ASSERT_TRUE(QTest::qWaitFor([&stream]() { return stream->isHeadReceived(); }, 20000));
            std::int64_t now = 0;
            for (int drip = 1; drip <= c.drips; ++drip) {
                clock.advance(2000);
                now += 2000;
                // Each byte has to arrive before the clock moves on, because its arrival starts
                // the stall time over. Two steps of 2000 ms without that would exceed the stall
                // limit of 3000.
                ASSERT_TRUE(QTest::qWaitFor([&]() { return stream->bytesReceived() == drip; }, 20000))
                    << "drip " << drip;
                ASSERT_FALSE(stream->isFinished())
                    << "at " << now << " ms: " << stream->errorCode().toStdString();
            }
            // Silences the server before the remaining time is run down. In the second row another
            // byte would otherwise fall at 22000 ms and push the stall beyond 23000.
            server.setDripping(false);
            // Goes to 1 ms before the expected end: 23000 - 20000 - 1 = 2999 in the second row,
            // 9000 - 8000 - 1 = 999 in the third.
            clock.advance(c.endsAtMs - now - 1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(stream->isFinished()) << "1 ms early: " << stream->errorCode().toStdString();
            clock.advance(1);
            EXPECT_TRUE(stream->isFinished());
            EXPECT_EQ(stream->errorCode(), QString::fromLatin1(c.errorCode));
            EXPECT_EQ(stream->bytesReceived(), c.drips);
            ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
            // A finished request must have stopped its own timers, including the limit that did
            // not strike.
            EXPECT_EQ(clock.activeTimerCount(), 1) << "only the server's drip timer is left";
        }
    }
}
