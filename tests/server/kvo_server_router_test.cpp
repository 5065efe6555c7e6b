// The router: route order, the built-in routes, the Origin rule and the static files.
#include "kvo_server_fixture.h"

#include "kvo_fake_clock.h"

#include "server/kvo_json_request.h"
#include "server/kvo_origin_rule.h"

#include <QFile>

#include <stdexcept>

namespace {

// Builds a request without a connection, so the routing and origin rules can be called directly.
// The target is kept as given and also split into path and query. No header is set: with the
// default loopback peer such a request has loopback privileges until a test adds an Origin.
KvoHttpServerRequest requestOf(const QByteArray& method, const QByteArray& target,
                               const QHostAddress& peer = QHostAddress(QHostAddress::LocalHost)) {
    KvoHttpServerRequest request;
    request.method = method;
    request.target = target;
    kvoSplitRequestTarget(target, &request.path, &request.query);
    request.peerAddress = peer;
    return request;
}

// routeFor is called on the class itself, so no handler, folder or server is needed. The peer is
// part of each row because it can decide the route as well as method and path.
TEST(ServerRouterTest, RoutesAreMatchedInOrderOnTheEncodedPathAndMethod) {
    const QHostAddress lan(QStringLiteral("192.168.1.20"));
    const QHostAddress loopback(QStringLiteral("127.0.0.5"));
    struct Case {
        const char* method;
        const char* target;
        QHostAddress peer;
        KvoServerRoute route;
    };
    using R = KvoServerRoute;
    const Case cases[] = {
        {"GET", "/api/ip", loopback, R::Ip},
        {"POST", "/api/ip", lan, R::Ip},
        {"GET", "/api/state?cid=a&pellar=1", lan, R::State},
        {"GET", "/api/teams", lan, R::State},
        {"GET", "/api/state/", lan, R::StaticFiles},
        {"GET", "/API/PING", lan, R::StaticFiles},
        {"DELETE", "/api/ping", lan, R::Ping},
        {"GET", "/api/cache_version", lan, R::CacheVersion},
        {"GET", "/api/files", lan, R::Files},
        {"GET", "/api/remote_apk", lan, R::RemoteApkInfo},
        {"GET", "/remote.apk", lan, R::RemoteApkDownload},
        {"GET", "/korvanto.deb", lan, R::LinuxDebDownload},
        {"GET", "/remote-update", lan, R::RemoteUpdatePage},
        {"GET", "/api/team_package?teamIds=a,%20b", lan, R::TeamPackage},
        {"POST", "/api/team_package", lan, R::StaticFiles},
        {"POST", "/api/team_package_import", lan, R::TeamPackageImport},
        {"GET", "/api/team_package_import", lan, R::StaticFiles},
        {"PUT", "/api/host_name", lan, R::HostName},
        {"POST", "/api/push_state", loopback, R::PushState},
        {"POST", "/api/push_state", lan, R::StaticFiles},
        {"GET", "/api/push_state", loopback, R::StaticFiles},
        {"GET", "/api/pellar/events", lan, R::PellarEventsGet},
        {"POST", "/api/pellar/events", lan, R::PellarEventsPost},
        {"PUT", "/api/pellar/events", lan, R::PellarEventsOther},
        {"GET", "/api/pellar/song?teamId=a&slot=main", lan, R::PellarSong},
        {"POST", "/api/pellar/song", lan, R::StaticFiles},
        {"GET", "/api/sync_debug", loopback, R::SyncDebug},
        {"POST", "/api/sync_debug", lan, R::SyncDebug},
        {"GET", "/api/remote_profile", lan, R::RemoteProfile},
        {"POST", "/api/remote_profile", lan, R::RemoteProfile},
        {"POST", "/api/power_dialog", lan, R::PowerDialog},
        {"GET", "/api/poll?cid=x", lan, R::Poll},
        {"POST", "/api/cmd", lan, R::Cmd},
        {"GET", "/api/cmd", lan, R::StaticFiles},
        {"POST", "/api/cm%64", lan, R::StaticFiles},
        {"GET", "/api/remote_disconnect", lan, R::RemoteDisconnect},
        {"GET", "/api/remotes", lan, R::Remotes},
        {"GET", "/", lan, R::RootRedirect},
        {"GET", "/?remote=0", lan, R::RootRedirect},
        {"GET", "/?host=1", lan, R::RootRedirect},
        {"GET", "/?remote=1", lan, R::IndexPage},
        {"GET", "/?cid=a&remote=1", lan, R::IndexPage},
        {"GET", "/index.html", lan, R::IndexPage},
        {"GET", "/index.html?remote=0", lan, R::IndexPage},
        {"GET", "/static/js/app.js", lan, R::StaticFiles},
        {"GET", "http://127.0.0.1:8000/api/ping?x=1", lan, R::Ping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        // The names are compared instead of the enum values, so a failure prints which route was
        // reached.
        EXPECT_EQ(kvoServerRouteName(KvoServerRouter::routeFor(requestOf(c.method, c.target, c.peer))),
                  kvoServerRouteName(c.route));
    }
}

TEST(ServerRouterTest, QueryValuesAreDecoded) {
    const KvoHttpServerRequest request =
        requestOf("GET", "/api/team_package?teamId=a%20b&teamId=c+d&x&teamIds=%C3%A4");
    // A repeated key keeps its values in the order of the query, and both "%20" and "+" become a
    // space: "a%20b" and "c+d" give "a b" and "c d".
    EXPECT_EQ(request.queryValues(QStringLiteral("teamId")),
              (QStringList{QStringLiteral("a b"), QStringLiteral("c d")}));
    // A key without "=" is present with an empty value, unlike "cid" below, which is absent and
    // gives nullopt. Callers can tell the two apart.
    EXPECT_EQ(request.queryValue(QStringLiteral("x")), QString());
    EXPECT_EQ(request.queryValue(QStringLiteral("teamIds")), QStringLiteral("ä"));
    EXPECT_EQ(request.queryValue(QStringLiteral("cid")), std::nullopt);
}

using ServerRouterAnswers = ServerFixture;

// Runs against the fixture's router as it is constructed, with no handler installed by the test.
// Routes such as State and RemoteApkDownload therefore answer 501, while a path or method that
// matches no API route ends at the static files and gets their 404.
TEST_F(ServerRouterAnswers, BuiltInRoutesStubsAndErrorsAnswerAsTheRouteTableSays) {
    struct Case {
        QByteArray request;
        int status;
        QByteArray body; // empty: not compared
        QByteArray contentType;
    };
    const QByteArray json = "application/json; charset=utf-8";
    // The rows of one status differ in how they get there. "/api/cmd" by GET and "/api/state/"
    // with its trailing slash are both 404 because they miss their routes, whereas PUT on
    // "/api/pellar/events" has a route of its own that answers 405. OPTIONS is answered with 204
    // even for an unknown path and for a foreign Origin.
    const Case cases[] = {
        {rawRequest("OPTIONS", "/no/such/path"), 204, {}, {}},
        {rawRequest("OPTIONS", "/api/cmd", "Origin: http://elsewhere.example\r\n"), 204, {}, {}},
        {rawRequest("GET", "/api/ping"), 200, R"({"ok":true})", json},
        {rawRequest("GET", "/api/cmd"), 404, R"({"ok":false,"error":"Not found"})", json},
        {rawRequest("GET", "/api/state/"), 404, R"({"ok":false,"error":"Not found"})", json},
        {rawRequest("GET", "/no/such/path"), 404, R"({"ok":false,"error":"Not found"})", json},
        {rawRequest("PUT", "/api/pellar/events"), 405, R"({"ok":false,"error":"method_not_allowed"})", json},
        {rawRequest("GET", "/api/state"), 501, R"({"ok":false,"error":"not_implemented"})", json},
        {rawRequest("POST", "/api/push_state", {}, "{}"), 501, R"({"ok":false,"error":"not_implemented"})",
         json},
        {rawRequest("GET", "/remote.apk"), 501, R"({"ok":false,"error":"not_implemented"})", json},
        {rawRequest("GET", "/"), 302, "", {}},
        {rawRequest("GET", "/?remote=1"), 200, "<html>remote</html>", "text/html; charset=utf-8"},
        {rawRequest("GET", "/index.html"), 200, "<html>remote</html>", "text/html; charset=utf-8"},
    };
    for (const Case& c : cases) {
        // Only the request line, up to the first CR, goes into the trace.
        SCOPED_TRACE(c.request.left(c.request.indexOf('\r')).toStdString());
        const auto response = exchange(c.request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        expectNoCrossOriginGrant(*response);
        if (c.status == 204) {
            EXPECT_EQ(response->header("allow"), "GET, POST, OPTIONS");
        }
        // The OPTIONS answer and the redirect must come without a body. Their content type is not
        // checked, so the empty contentType in those rows makes no claim.
        if (c.status == 204 || c.status == 302) {
            EXPECT_TRUE(response->body.isEmpty());
        } else {
            EXPECT_EQ(response->body, c.body);
            EXPECT_EQ(response->header("content-type"), c.contentType);
        }
        if (c.status == 302) {
            EXPECT_EQ(response->header("location"), "/?remote=1");
        }
    }
}

// Sets up its own router and server because the fixture's run on the real clock. The fake clock
// stands at 1'760'000'123'456'000 microseconds; divided by 1000 this is the 1760000123456 in the
// answer.
TEST(ServerRouterClockTest, CacheVersionIsTheClocksTimeInMilliseconds) {
    KvoFakeClock clock(1'760'000'123'456'000);
    KvoServerRouter router(clock, []() { return KvoStaticRoots(); });
    KvoHttpServer server(router, clock);
    ASSERT_TRUE(server.start(QHostAddress(QHostAddress::LocalHost), 0));
    RawHttpClient client(server.serverPort());
    client.send(rawRequest("GET", "/api/cache_version"));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, R"({"version":1760000123456,"serverKind":"sarn-native"})");
}

// The co_return after the throw is not reached but must stay: it makes the function a coroutine.
// Without it this would be an ordinary function that throws while it is being called, before any
// task exists, and the test would cover a different path.
QCoro::Task<KvoHttpServerResponse> throwing(KvoHttpServerRequest) {
    throw std::runtime_error("Paket konnte nicht gebaut werden");
    co_return KvoHttpServerResponse();
}

// Answers with the JSON it read. It has no error branch of its own, so a 500 for a bad body shows
// that a failure while reading the request gets through the coroutine to the router's error
// answer.
QCoro::Task<KvoHttpServerResponse> echoJsonBody(KvoHttpServerRequest request) {
    co_return KvoHttpServerResponse::json(kvoReadJsonRequest(request));
}

// The failures arise in three places: in a handler, while a handler reads its JSON, and while the
// static files decode a path. All of them must end as the same JSON error object, with the text of
// the failure in it.
TEST_F(ServerRouterAnswers, FailuresInsideARouteAnswer500WithTheErrorText) {
    router.setHandler(KvoServerRoute::TeamPackage, &throwing);
    router.setHandler(KvoServerRoute::Cmd, &echoJsonBody);
    router.setHandler(KvoServerRoute::PushState, &echoJsonBody);
    struct Case {
        QByteArray request;
        int status;
        QByteArray body;
    };
    // "[1]" is well-formed JSON and still refused, because a request body has to be an object. A
    // missing body is no error: it reads as an empty object, hence the 200 with "{}". In "%zz" the
    // percent sign is not followed by hex digits.
    const Case cases[] = {
        {rawRequest("GET", "/api/team_package"), 500,
         R"({"ok":false,"error":"Paket konnte nicht gebaut werden"})"},
        {rawRequest("POST", "/api/cmd", {}, "[1]"), 500, R"({"ok":false,"error":"Ungueltiger JSON Body"})"},
        {rawRequest("POST", "/api/cmd"), 200, "{}"},
        {rawRequest("POST", "/api/cmd", {}, R"({"action":"play_main"})"), 200, R"({"action":"play_main"})"},
        {rawRequest("GET", "/static/%zz.js"), 500,
         R"({"ok":false,"error":"Ungueltige Prozent-Kodierung im Pfad"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(c.request.indexOf('\r')).toStdString());
        const auto response = exchange(c.request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        expectNoCrossOriginGrant(*response);
        EXPECT_EQ(response->body, c.body);
    }
    // 1e400 follows the JSON grammar but exceeds the largest double, about 1.8e308. It has to be
    // refused as a bad body, not passed on to a handler as infinity.
    const auto nonFinite = exchange(rawRequest("POST", "/api/cmd", {}, R"({"pos":1e400})"));
    ASSERT_TRUE(nonFinite);
    EXPECT_EQ(nonFinite->status, 500);
    EXPECT_TRUE(nonFinite->body.contains("Ungueltiger JSON Body")) << nonFinite->body.toStdString();
    // Nesting far past the reader's limit is bad JSON like any other, and the server goes on
    // answering: 1 MB of arrays or objects where a route takes that much, and as deep as the
    // command route's 64 KiB allow.
    const auto nestedArrays = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // Each level costs 6 bytes, 5 to open and 1 to close, plus one byte for the innermost value.
    // 9'000 levels make 54'001 bytes, which stays below the command route's cap of 65'536.
    const auto nestedObjects = [](int depth) {
        QByteArray objects;
        for (int i = 0; i < depth; ++i) {
            objects += "{\"a\":";
        }
        return objects + "1" + QByteArray(depth, '}');
    };
    // The bodies must stay within the cap of their route, or the answer would be 413 and the JSON
    // reader would not be reached. 30'000 nested arrays take 60'000 bytes; 512 * 1024 of them take
    // exactly 1 MiB, which push_state accepts.
    const struct {
        const char* path;
        QByteArray body;
    } deepCases[] = {
        {"/api/push_state", nestedArrays(512 * 1024)},
        {"/api/push_state", nestedObjects(128 * 1024)},
        {"/api/cmd", nestedArrays(30'000)},
        {"/api/cmd", nestedObjects(9'000)},
    };
    for (const auto& c : deepCases) {
        SCOPED_TRACE(c.path);
        const auto nested = exchange(rawRequest("POST", c.path, {}, c.body));
        ASSERT_TRUE(nested);
        EXPECT_EQ(nested->status, 500);
        EXPECT_TRUE(nested->body.contains("Ungueltiger JSON Body")) << nested->body.toStdString();
        // The server runs inside the test process, and a reader that recursed without a limit
        // could exhaust the stack. The ping, on a fresh connection, shows that the server still
        // answers after the deep body.
        const auto ping = exchange(rawRequest("GET", "/api/ping"));
        ASSERT_TRUE(ping);
        EXPECT_EQ(ping->status, 200);
    }
}

// Reports the route a request reached and the size of its body.
void describeEveryRoute(KvoServerRouter& router) {
    // Relies on the route values running from 0 to kvoServerRouteCount - 1 without gaps.
    // Installing a handler for each value also replaces the built-in answers, so afterwards a 200
    // says only where the request arrived.
    for (int i = 0; i < kvoServerRouteCount; ++i) {
        const auto route = static_cast<KvoServerRoute>(i);
        // The route is captured by value because the handler is called long after this turn of the
        // loop has ended.
        router.setHandler(route, [route](KvoHttpServerRequest request) {
            return kvoAnswerNow(KvoHttpServerResponse::json(
                KvoJson{{"route", kvoServerRouteName(route).toStdString()}, {"size", request.bodySize}}));
        });
    }
}

// The cap belongs to the route and is checked from both sides: a body of exactly the cap is
// accepted, one byte more is refused. The handlers only report the size, so the bodies can be
// plain spaces and no JSON is parsed.
TEST_F(ServerRouterAnswers, EachRouteReadsABodyUpToItsOwnCap) {
    describeEveryRoute(router);
    const qint64 small = 64 * 1024;
    // This comes to 1'114'112 bytes, 64 KiB more than the events alone may take.
    const qint64 large = 4 * 1024 * 1024;
    // A Pellar batch: 1 MiB of events and the batch's own fields, as the senders split them.
    const qint64 batch = 1024 * 1024 + 64 * 1024;
    struct Case {
        const char* path;
        const char* route;
        qint64 cap;
    };
    const Case cases[] = {
        {"/api/cmd", "Cmd", small},
        {"/api/host_name", "HostName", small},
        {"/api/remote_profile", "RemoteProfile", small},
        {"/api/power_dialog", "PowerDialog", small},
        {"/api/push_state", "PushState", large},
        {"/api/pellar/events", "PellarEventsPost", batch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RawHttpClient client(port());
        client.send(rawRequest("POST", c.path, {}, QByteArray(c.cap, ' ')));
        const auto accepted = client.read();
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->status, 200);
        // The reported size proves that the whole body arrived and was not cut off at the cap.
        EXPECT_EQ(jsonOf(*accepted), (KvoJson{{"route", c.route}, {"size", c.cap}}));

        // One byte more is refused before it is read, whether declared or sent in chunks.
        const QByteArray over = "POST " + QByteArray(c.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // For the 64 KiB routes this is 65'537 bytes, announced as the hexadecimal chunk size
        // 10001.
        const QByteArray chunk = QByteArray(c.cap + 1, ' ');
        const QByteArray requests[] = {
            over + "Content-Length: " + QByteArray::number(c.cap + 1) + "\r\n\r\n",
            over + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(chunk.size(), 16) + "\r\n" +
                chunk + "\r\n0\r\n\r\n",
        };
        // With Content-Length the head alone is sent, so an answer can only come from the declared
        // size. The chunked request declares no total, so there the limit has to act on the chunks
        // themselves.
        for (const QByteArray& request : requests) {
            RawHttpClient refused(port());
            refused.send(request);
            const auto response = refused.read();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 413);
            EXPECT_EQ(response->body, R"({"ok":false,"error":"payload_too_large"})");
            // The connection has to end here: bytes of the refused body may still be under way,
            // and on a connection kept open they would be taken for the next request.
            EXPECT_TRUE(refused.waitClosed());
        }
    }
}

TEST_F(ServerRouterAnswers, RoutesWithoutTheirOperationRefuseBeforeReadingTheBody) {
    // The fixture's router has only its built-in routes: the package import is not installed.
    RawHttpClient client(port());
    // 1 GiB is declared but only 1 MiB sent. A server that waited for the whole body would not
    // answer at all, so the 501 must be decided from the head. The megabyte gives it something to
    // store, which makes the check of the upload folder below meaningful.
    client.send("POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n"
                "\r\n" +
                QByteArray(1024 * 1024, 'z'));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 501);
    expectNoCrossOriginGrant(*response);
    EXPECT_EQ(response->header("connection"), "close");
    EXPECT_EQ(response->body, R"({"ok":false,"error":"not_implemented"})");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/incoming")).isEmpty()) << "nothing of it on disk";

    // Once installed, the route takes its upload.
    describeEveryRoute(router);
    // The same running server now accepts the route, so whether a handler is installed is looked
    // up for each request. The size 2 is the length of "PK".
    const auto imported = exchange(rawRequest("POST", "/api/team_package_import", {}, "PK"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(jsonOf(*imported), (KvoJson{{"route", "TeamPackageImport"}, {"size", 2}}));
}

TEST_F(ServerRouterAnswers, MissingWebPageIsA500) {
    // The fixture wrote the page before it started the server. Removing it now and getting a 500
    // shows that the page is read when it is requested, not kept from the start. Unlike an unknown
    // path, a missing page is reported as an error of the installation, with the file named in the
    // answer.
    QFile::remove(roots.runtimeDir + QStringLiteral("/templates/index.html"));
    const auto response = exchange(rawRequest("GET", "/index.html"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_TRUE(response->body.contains("templates/index.html"));
}

// Every route answers with its own name, so a test sees which route a request reached.
void nameEveryRoute(KvoServerRouter& router) {
    // Replaces the built-in handlers too, and like describeEveryRoute needs the route values to be
    // contiguous from 0.
    for (int i = 0; i < kvoServerRouteCount; ++i) {
        const auto route = static_cast<KvoServerRoute>(i);
        router.setHandler(route, [route](KvoHttpServerRequest) {
            return kvoAnswerNow(
                KvoHttpServerResponse::json(KvoJson{{"route", kvoServerRouteName(route).toStdString()}}));
        });
    }
}

// Sends each target a POST from each sender, 8 times 11 requests, each on its own connection. With
// the naming handlers installed, a 403 can only come from a check made before the handler, and a
// 200 shows which route let the request in.
TEST_F(ServerRouterAnswers, PostsWithAForeignOriginToStateChangingRoutesAreRefused) {
    nameEveryRoute(router);
    const QByteArray ownOrigin = "http://127.0.0.1";
    struct Target {
        const char* path;
        const char* route;
    };
    const Target targets[] = {
        {"/api/cmd", "Cmd"},
        {"/api/push_state", "PushState"},
        {"/api/remote_profile", "RemoteProfile"},
        {"/api/power_dialog", "PowerDialog"},
        {"/api/host_name", "HostName"},
        {"/api/team_package_import", "TeamPackageImport"},
        {"/api/remote_disconnect", "RemoteDisconnect"},
        {"/api/pellar/events", "PellarEventsPost"},
    };
    struct Sender {
        const char* name;
        QByteArray host;
        QByteArray headers;
        bool refused;
    };
    // The port is chosen by the system at each start, so a Host or Origin with the right port can
    // only be put together at run time.
    const QByteArray hostPort = "127.0.0.1:" + QByteArray::number(port());
    const QByteArray evilHost = "evil.example:" + QByteArray::number(port());
    // Scheme, host and port all count: the same address with port 9999 or with https is foreign,
    // while upper case in the scheme makes no difference. An Origin is compared with the Host the
    // client sent, so both may leave out the port. In the rebound rows Host and Origin agree with
    // each other, so comparing the two is not enough: the Host must also be a name this server
    // goes by, even when no Origin is sent.
    const Sender senders[] = {
        {"program without Origin", "127.0.0.1", {}, false},
        {"the server's own page", "127.0.0.1", "Origin: " + ownOrigin + "\r\n", false},
        {"own page with its port", hostPort, "Origin: http://" + hostPort + "\r\n", false},
        {"own page, other case", "127.0.0.1", "Origin: HTTP://127.0.0.1\r\n", false},
        {"program by localhost", "localhost:" + QByteArray::number(port()), {}, false},
        {"another site", "127.0.0.1", "Origin: http://evil.example\r\n", true},
        {"same host, other port", "127.0.0.1", "Origin: http://127.0.0.1:9999\r\n", true},
        {"opaque origin", "127.0.0.1", "Origin: null\r\n", true},
        {"https look-alike", "127.0.0.1", "Origin: https://127.0.0.1\r\n", true},
        {"rebound name with its origin", evilHost, "Origin: http://" + evilHost + "\r\n", true},
        {"rebound name without origin", evilHost, {}, true},
    };
    for (const Target& target : targets) {
        for (const Sender& sender : senders) {
            SCOPED_TRACE(std::string(target.path) + " from " + sender.name);
            RawHttpClient client(port());
            const QByteArray body = R"({"action":"play_main"})";
            // The head is written out here because each sender brings its own Host line.
            client.send("POST " + QByteArray(target.path) + " HTTP/1.1\r\nHost: " + sender.host + "\r\n" +
                        sender.headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                        body);
            const auto response = client.read();
            ASSERT_TRUE(response);
            expectNoCrossOriginGrant(*response);
            if (sender.refused) {
                EXPECT_EQ(response->status, 403);
                EXPECT_EQ(response->body, R"({"ok":false,"error":"origin_not_allowed"})");
                // A refusal also ends the connection, so nothing that follows on it is handled.
                EXPECT_TRUE(client.waitClosed());
            } else if (target.route == std::string("PushState") && !sender.headers.isEmpty()) {
                // Pushed state is the host's own programs' privilege: a browser page, even one of
                // the host's own origin, falls through to the static files.
                EXPECT_EQ(jsonOf(*response), (KvoJson{{"route", "StaticFiles"}}));
            } else {
                EXPECT_EQ(response->status, 200);
                EXPECT_EQ(jsonOf(*response), (KvoJson{{"route", target.route}}));
            }
        }
    }
    // Reading routes and other methods are not affected.
    const auto read = exchange(rawRequest("GET", "/api/state", "Origin: http://evil.example\r\n"));
    ASSERT_TRUE(read);
    EXPECT_EQ(jsonOf(*read), (KvoJson{{"route", "State"}}));
    const auto other = exchange(rawRequest("PUT", "/api/host_name", "Origin: http://evil.example\r\n", "{}"));
    ASSERT_TRUE(other);
    EXPECT_EQ(jsonOf(*other), (KvoJson{{"route", "HostName"}}));
}

TEST(OriginRuleTest, LoopbackPrivilegesNeedALoopbackSenderWithoutOrigin) {
    struct Case {
        const char* name;
        const char* peer;
        // An empty string here means that the header is left out. A header that is present but
        // empty is therefore written as a single space, which is trimmed before it is added.
        QByteArray origin; // empty: no Origin header
        bool privileged;
    };
    const Case cases[] = {
        {"the host's own program", "127.0.0.1", {}, true},
        {"another loopback address", "127.0.0.9", {}, true},
        {"a page of the host's own origin", "127.0.0.1", "http://127.0.0.1:8000", false},
        {"a page of another site", "127.0.0.1", "http://evil.example", false},
        {"an opaque origin", "127.0.0.1", "null", false},
        {"an empty Origin", "127.0.0.1", " ", false},
        {"a device on the network", "192.168.1.20", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoHttpServerRequest request =
            requestOf("POST", "/api/push_state", QHostAddress(QString::fromLatin1(c.peer)));
        // Tested before trimming: the row with " " passes this check and adds an Origin with an
        // empty value. The mere presence of the header takes the privilege away, whatever it says.
        if (!c.origin.isEmpty()) {
            request.headers.append(qMakePair(QByteArray("Origin"), c.origin.trimmed()));
        }
        EXPECT_EQ(kvoHasLoopbackPrivilege(request), c.privileged);
        // Checks that routing follows the same rule: without the privilege the POST is not
        // answered with an error of its own but is routed to the static files, as if push_state
        // did not exist.
        EXPECT_EQ(kvoServerRouteName(KvoServerRouter::routeFor(request)),
                  c.privileged ? QByteArray("PushState") : QByteArray("StaticFiles"));
    }
}

// Both calls pass the same Origin and the same host name, so the added Host header alone turns the
// result. Without a Host there is nothing the Origin could match, and the request counts as
// foreign even though it comes from loopback.
TEST(OriginRuleTest, ARequestWithoutHostHasNoOwnOrigin) {
    KvoHttpServerRequest request = requestOf("POST", "/api/cmd");
    request.headers = {{"Origin", "http://127.0.0.1"}};
    EXPECT_TRUE(kvoIsForeignOriginStateChange(request, QStringLiteral("stage-pc")));
    request.headers.append(qMakePair(QByteArray("Host"), QByteArray("127.0.0.1")));
    EXPECT_FALSE(kvoIsForeignOriginStateChange(request, QStringLiteral("stage-pc")));
}

TEST_F(ServerRouterAnswers, StaticFilesServeOnlyWhatLiesInsideTheirFolders) {
    // The same relative path is written again under the runtime folder with other content. The
    // expected "library song" shows that the library folder is searched first; beat.mp3 exists
    // only in the runtime folder and shows the fallback.
    writeFile(roots.libraryRoot + QStringLiteral("/teams/A/main/song.mp3"), "library song");
    // Lies beside the served song, so its 404 can only be due to the file type.
    writeFile(roots.libraryRoot + QStringLiteral("/teams/A/main/notes.txt"), "notes");
    writeFile(roots.libraryRoot + QStringLiteral("/Teams/Ä Team/logo.png"), "logo");
    writeFile(roots.runtimeDir + QStringLiteral("/static/js/app.js"), "app script");
    writeFile(roots.runtimeDir + QStringLiteral("/static/js/qrcode.min.js"), "qr script");
    writeFile(roots.runtimeDir + QStringLiteral("/static/media/logo.jpg"), "runtime logo");
    writeFile(roots.runtimeDir + QStringLiteral("/library/Cadenzo/beat.mp3"), "runtime beat");
    writeFile(roots.runtimeDir + QStringLiteral("/library/teams/A/main/song.mp3"), "runtime song");
    // Both secrets lie in the parent of the two served folders and have extensions that are served
    // elsewhere. Their refusal therefore depends on where they lie, not on their type.
    writeFile(folder.path() + QStringLiteral("/secret.mp3"), "secret");
    writeFile(folder.path() + QStringLiteral("/secret.js"), "secret script");
    // The links are asserted because a link that was not created would give a 404 as well, and the
    // refused rows would pass without testing anything.
    ASSERT_TRUE(QFile::link(folder.path() + QStringLiteral("/secret.mp3"),
                            roots.libraryRoot + QStringLiteral("/teams/link.mp3")));
    ASSERT_TRUE(QFile::link(folder.path() + QStringLiteral("/secret.js"),
                            roots.runtimeDir + QStringLiteral("/static/js/out.js")));
    // The counterpart to the links that lead out: this one ends inside the library and is served.
    // What decides is where a link leads, not that it is one.
    ASSERT_TRUE(QFile::link(roots.libraryRoot + QStringLiteral("/teams/A/main/song.mp3"),
                            roots.libraryRoot + QStringLiteral("/teams/alias.mp3")));
    // Links a whole folder, so that "/teams/up/secret.mp3" names a file through a linked directory
    // in the middle of its path.
    ASSERT_TRUE(QFile::link(folder.path(), roots.libraryRoot + QStringLiteral("/teams/up")));

    struct Case {
        const char* path;
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    // The refused paths would reach a real file if they were resolved naively:
    // "/static/%2e%2e/%2e%2e/secret.js" climbs from static to the runtime folder and on to its
    // parent, where secret.js lies. An encoded slash or backslash is refused even where the result
    // would be allowed, as in "/teams/A%2Fmain%2Fsong.mp3". Plain "." and doubled slashes are
    // harmless and are resolved.
    const Case cases[] = {
        // Served.
        {"/teams/A/main/song.mp3", 200, "library song", "application/octet-stream"},
        {"/library/teams/A/main/song.mp3", 200, "library song", "application/octet-stream"},
        {"/Teams/%C3%84%20Team/logo.png", 200, "logo", "image/png"},
        {"/teams/./A//main/song.mp3", 200, "library song", "application/octet-stream"},
        {"/Cadenzo/beat.mp3", 200, "runtime beat", "application/octet-stream"},
        {"/library/Cadenzo/beat.mp3", 200, "runtime beat", "application/octet-stream"},
        {"/static/js/app.js", 200, "app script", "application/javascript; charset=utf-8"},
        {"/asset/logo.jpg", 200, "runtime logo", "image/jpeg"},
        {"/teams/alias.mp3", 200, "library song", "application/octet-stream"},
        // Refused.
        {"/teams/A/main/notes.txt", 404, {}, {}},
        {"/library/../secret.mp3", 404, {}, {}},
        {"/teams/../../secret.mp3", 404, {}, {}},
        {"/static/%2e%2e/%2e%2e/secret.js", 404, {}, {}},
        {"/static/..%2f..%2fsecret.js", 404, {}, {}},
        {"/static/js%2F..%2F..%2F..%2Fsecret.js", 404, {}, {}},
        {"/teams/A%2Fmain%2Fsong.mp3", 404, {}, {}},
        {"/teams/A%5Cmain%5Csong.mp3", 404, {}, {}},
        {"/teams/link.mp3", 404, {}, {}},
        {"/teams/up/secret.mp3", 404, {}, {}},
        {"/static/js/out.js", 404, {}, {}},
        {"/static/js/app%00.js", 404, {}, {}},
        {"/intro.mp4", 404, {}, {}},
        // The pages load no QR script: the short name of one maps to nothing, whatever lies there.
        {"/qrcode.min.js", 404, {}, {}},
        {"/secret.mp3", 404, {}, {}},
        {"/templates/index.html", 404, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = exchange(rawRequest("GET", c.path));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        expectNoCrossOriginGrant(*response);
        if (c.status == 200) {
            EXPECT_EQ(response->body, c.body);
            EXPECT_EQ(response->header("content-type"), c.contentType);
            // No file runs as a page of this host, and none is read as another type.
            EXPECT_EQ(response->header("content-security-policy"), "sandbox; default-src 'none'");
            EXPECT_EQ(response->header("x-content-type-options"), "nosniff");
        } else {
            // Every refusal looks like the answer for an unknown path, so a client cannot learn
            // from it that a file exists outside the folders.
            EXPECT_EQ(response->body, R"({"ok":false,"error":"Not found"})");
        }
    }
}

} // namespace
