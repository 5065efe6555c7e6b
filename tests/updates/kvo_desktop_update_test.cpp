/*
 * Checks how an update manifest turns into an offer, first from JSON alone and then through an
 * HTTP request. The JSON cases go to DesktopUpdate::fromManifest together with an installed
 * version 1.4.2, build 7, and a policy that names the allowed hosts. For the request cases a local
 * server gives a canned answer, its address goes into the policy as an override, and runCheck
 * reports through a result and a flag while the test turns the event loop. A real clock serves the
 * answered requests; the time limit is checked on a fake clock that the test moves itself.
 */
#include "kvo_fake_clock.h"
#include "updates/kvo_desktop_update.h"
#include "util/kvo_clock.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Version and build are the same as those offered() passes on its own to fromManifest, so both
// sources agree in the tests.
KvoUpdatePolicy testPolicy() {
    KvoUpdatePolicy policy;
    policy.websiteHost = QStringLiteral("korvanto.example");
    policy.storageHost = QStringLiteral("storage.example");
    policy.installedVersion = QStringLiteral("1.4.2");
    policy.installedBuild = QStringLiteral("7");
    return policy;
}

// The build is taken as JSON and not as a number, so a case can pass 8, 8.0 or "8" and the type
// reaches the parser unchanged.
KvoJson manifest(const char* version, const KvoJson& build,
                 const char* url = "https://korvanto.example/d/k.exe") {
    return KvoJson::object(
        {{"schemaVersion", 1},
         {"platforms",
          KvoJson::object(
              {{"windows", KvoJson::object({{"version", version}, {"build", build}, {"url", url}})},
               {"linux", KvoJson::object()}})}});
}

// Gives the offered version, or no value when the manifest leads to no update.
std::optional<QString> offered(const KvoJson& m) {
    const auto update =
        DesktopUpdate::fromManifest(m, QStringLiteral("7"), QStringLiteral("1.4.2"), testPolicy());
    return update ? std::optional<QString>(update->version) : std::nullopt;
}

} // namespace

TEST(DesktopUpdate, ManifestRules) {
    struct Case {
        const char* name;
        KvoJson manifest;
        bool update;
    };
    // The three altered manifests start from version 1.4.2 with build 8, which the first case
    // shows to be offered, so the one change in each is what refuses it.
    KvoJson schema2 = manifest("1.4.2", 8);
    schema2["schemaVersion"] = 2;
    KvoJson noWindows = manifest("1.4.2", 8);
    noWindows["platforms"].erase("windows");
    KvoJson platformsList = manifest("1.4.2", 8);
    platformsList["platforms"] = KvoJson::array();
    // The version decides before the build: 1.4.1 with build 99 loses, 1.10.0 with build 0 wins
    // because 10 is more than 4 as a number, and at equal versions build 8 beats 7. A version
    // needs three plain numbers, a build a whole number that is not negative. The address must be
    // https without port or user info, on the website host in upper or lower case, or on the
    // storage host below the releases folder.
    const Case cases[] = {
        {"newer build", manifest("1.4.2", 8), true},
        {"same build", manifest("1.4.2", 7), false},
        {"older version, higher build", manifest("1.4.1", 99), false},
        {"numbers, not text", manifest("1.10.0", 0), true},
        {"newer major", manifest("2.0.0", 0), true},
        {"older major", manifest("0.9.9", 100), false},
        {"two groups", manifest("1.5", 8), false},
        {"suffix", manifest("1.5.0-beta", 8), false},
        {"blank group", manifest("1..5", 8), false},
        {"signed group", manifest("1.+5.0", 8), false},
        {"build as real", manifest("1.4.2", 8.0), false},
        {"build as text", manifest("1.4.2", "8"), false},
        {"negative build", manifest("1.4.3", -1), false},
        {"schema 2", schema2, false},
        {"no windows", noWindows, false},
        {"platforms not an object", platformsList, false},
        {"not an object", KvoJson::array(), false},
        {"http", manifest("1.5.0", 8, "http://korvanto.example/d/k.exe"), false},
        {"port", manifest("1.5.0", 8, "https://korvanto.example:8443/d/k.exe"), false},
        {"user info", manifest("1.5.0", 8, "https://u:p@korvanto.example/d/k.exe"), false},
        {"other host", manifest("1.5.0", 8, "https://evil.example/d/k.exe"), false},
        {"host upper case", manifest("1.5.0", 8, "https://KORVANTO.example/d/k.exe"), true},
        {"storage in releases",
         manifest("1.5.0", 8, "https://storage.example/korvanto-public-releases/k.exe"), true},
        {"storage elsewhere", manifest("1.5.0", 8, "https://storage.example/other/k.exe"), false},
        {"relative", manifest("1.5.0", 8, "/d/k.exe"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offered(c.manifest).has_value(), c.update) << c.name;
    }
    EXPECT_EQ(offered(manifest("1.10.0", 0)), QStringLiteral("1.10.0"));
    const auto update = DesktopUpdate::fromManifest(manifest("1.4.2", 8), QStringLiteral("7"),
                                                    QStringLiteral("1.4.2"), testPolicy());
    ASSERT_TRUE(update);
    EXPECT_EQ(update->url, QUrl(QStringLiteral("https://korvanto.example/d/k.exe")));
    // 1.5.0 would be newer than 1.4.2 by version alone, yet an unreadable installed build already
    // prevents the offer.
    EXPECT_FALSE(DesktopUpdate::fromManifest(manifest("1.5.0", 8), QStringLiteral("x"),
                                             QStringLiteral("1.4.2"), testPolicy()))
        << "an installed build that is not a number";
    // The same holds for an installed version that is not made of numbers.
    EXPECT_FALSE(DesktopUpdate::fromManifest(manifest("1.5.0", 8), QStringLiteral("7"), QStringLiteral("dev"),
                                             testPolicy()));
}

namespace {

// Answers one request with a canned response and keeps the request.
struct OneShotServer {
    // Port 0 lets the system pick a free port, which url() reads afterwards. The handlers keep a
    // pointer to this object, so it has to stay where it was built.
    explicit OneShotServer(QByteArray response) : answer(std::move(response)) {
        EXPECT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this]() {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                // A request can arrive in several pieces, so they are collected until the blank
                // line that ends the headers.
                request += socket->readAll();
                // A null answer, as from QByteArray(), means the request is kept but never
                // answered.
                if (request.contains("\r\n\r\n") && !answer.isNull()) {
                    socket->write(answer);
                    // Closes once the written bytes are out. For the answer without a length this
                    // close is also what marks the end of the body.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/updates/latest.json").arg(server.serverPort()));
    }

    QTcpServer server;
    QByteArray answer;
    QByteArray request;
};

// The length header is counted from the body, so a case differs only in what it passes in.
QByteArray response(const QByteArray& statusLine, const QByteArray& body) {
    return statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Pads the manifest with blanks at the end, which JSON ignores, to reach exactly the given size.
// The size must not be below the length of the manifest itself; 200 is enough.
QByteArray manifestBody(qsizetype size) {
    QByteArray body = kvoJsonCompact(manifest("1.5.0", 8));
    body += QByteArray(size - body.size(), ' ');
    return body;
}

// Starts on the call and goes on after the caller drops the returned task. Clock, result and flag
// are pointers and must outlive the run, while the policy is copied into it. The flag is set last,
// so the result is complete once it is true.
QCoro::Task<> runCheck(KvoClock* clock, KvoUpdatePolicy policy, std::optional<DesktopUpdate>* result,
                       bool* done) {
    *result = co_await checkDesktopUpdate(*clock, std::move(policy));
    *done = true;
}

} // namespace

TEST(DesktopUpdate, RequestAgainstALoopbackServer) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool update;
    };
    // The limit is on the body: 16384 bytes pass and 16385 do not, with or without a length
    // header. The 404 carries a good manifest, so its status alone refuses it. In the UTF-8 case
    // only the padding turns into bad bytes, since the compact manifest has no blanks, and the
    // whole answer is still refused.
    const Case cases[] = {
        {"manifest", response("HTTP/1.1 200 OK", manifestBody(200)), true},
        {"exactly 16384 bytes", response("HTTP/1.1 200 OK", manifestBody(16384)), true},
        {"16385 bytes", response("HTTP/1.1 200 OK", manifestBody(16385)), false},
        {"16385 bytes without length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + manifestBody(16385),
         false},
        {"redirect not followed",
         "HTTP/1.1 302 Found\r\nLocation: https://korvanto.example/x\r\nContent-Length: 0\r\n\r\n", false},
        {"not found", response("HTTP/1.1 404 Not Found", manifestBody(200)), false},
        {"invalid UTF-8", response("HTTP/1.1 200 OK", manifestBody(200).replace(' ', '\xff')), false},
        {"not JSON", response("HTTP/1.1 200 OK", "<html>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoRealClock clock;
        OneShotServer server(c.answer);
        KvoUpdatePolicy policy = testPolicy();
        policy.manifestUrlOverride = server.url();
        std::optional<DesktopUpdate> result;
        bool done = false;
        runCheck(&clock, policy, &result, &done);
        // Server and client share this thread, so the wait has to turn the event loop for both.
        // Ten seconds are more than the seven after which a check gives up.
        ASSERT_TRUE(QTest::qWaitFor([&done]() { return done; }, 10000));
        EXPECT_EQ(result.has_value(), c.update);
        EXPECT_TRUE(server.request.startsWith("GET /updates/latest.json HTTP/1.1\r\n"));
        // Header names may come in upper or lower case, so the request is compared in lower case.
        EXPECT_TRUE(server.request.toLower().contains("\r\ncache-control: no-cache\r\n"))
            << server.request.toStdString();
    }
}

TEST(DesktopUpdate, GivesUpAfterSevenSecondsInAll) {
    KvoFakeClock clock;
    OneShotServer server{QByteArray()}; // takes the request, never answers
    KvoUpdatePolicy policy = testPolicy();
    policy.manifestUrlOverride = server.url();
    std::optional<DesktopUpdate> result;
    bool done = false;
    runCheck(&clock, policy, &result, &done);
    // The clock stands still until the request has really arrived, so the limit is measured on a
    // check that waits for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&server]() { return server.request.contains("\r\n\r\n"); }, 10000));
    clock.advance(6999);
    // Gives an end that came too early the chance to show before the flag is read at 6999 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(1);
    // The last millisecond makes 7000. The end may still need some event loop turns, so it is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&done]() { return done; }, 10000));
    EXPECT_FALSE(result.has_value());
}

TEST(DesktopUpdate, WithoutAWebsiteNothingIsAsked) {
    KvoFakeClock clock;
    const KvoUpdatePolicy policy = kvoBuildUpdatePolicy();
    ASSERT_TRUE(policy.websiteHost.isEmpty()) << "this project has no website yet";
    EXPECT_FALSE(policy.manifestUrl().isValid());
    std::optional<DesktopUpdate> result;
    bool done = false;
    // The event loop is not turned after this call, so a flag that is already set shows that the
    // check finished without waiting for anything.
    runCheck(&clock, policy, &result, &done);
    EXPECT_TRUE(done) << "answered at once, without a request";
    EXPECT_FALSE(result.has_value());
}
