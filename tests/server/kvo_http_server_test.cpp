// The server's connection handling, driven over real loopback sockets: keep-alive, pipelining,
// deferred answers, streamed files, size caps and stopping.
#include "kvo_server_fixture.h"

#include "server/kvo_json_request.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryFile>

namespace {

using HttpServerTest = ServerFixture;

// A second and third request on the same socket check that framing stays exact: a stray or missing
// byte in one answer would spoil the reading of the next.
TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    RawHttpClient client(port());
    client.send(rawRequest("GET", "/api/ping"));
    const auto first = client.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->header("connection"), "keep-alive");
    EXPECT_EQ(first->body, R"({"ok":true})");

    // HEAD must report the length GET would give, 11 for the characters of {"ok":true}, yet send
    // none of them. The flag passed to read() lets the client accept an answer whose
    // Content-Length is not followed by a body.
    client.send(rawRequest("HEAD", "/api/ping"));
    const auto head = client.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("content-length"), "11");

    client.send(rawRequest("GET", "/api/cache_version"));
    const auto third = client.read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 200);
    EXPECT_TRUE(client.received.isEmpty()) << "a HEAD answer must not carry a body";
    EXPECT_TRUE(client.isConnected());
    // One connection after three answers shows that the server did not open or keep another behind
    // the client's back.
    EXPECT_EQ(server.connectionCount(), 1);
}

// HTTP/1.0 without a keep-alive header closes by default, while HTTP/1.1 stays open unless the
// client asks for close. Both requests must therefore be answered first, and then the socket must
// be closed from the server's side.
TEST_F(HttpServerTest, ClientsThatDoNotKeepAliveAreClosedAfterTheAnswer) {
    struct Case {
        const char* name;
        QByteArray request;
    };
    const Case cases[] = {
        {"HTTP/1.0", "GET /api/ping HTTP/1.0\r\n\r\n"},
        {"Connection: close", "GET /api/ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port());
        client.send(c.request);
        const auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->header("connection"), "close");
        EXPECT_TRUE(client.waitClosed());
    }
}

// A gate holds the first answer back, so the test can look at the server while two more requests
// are already waiting in the same connection. The answers must then come back in the order of the
// requests, although the ping in the middle needs no gate.
TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrderOneAtATime) {
    AnswerGate gate;
    int started = 0;
    router.setHandler(KvoServerRoute::State, [&gate, &started](KvoHttpServerRequest request) {
        ++started;
        // Echoing the query tells the two gated answers apart: "slow" belongs to the first request
        // and "second" to the third.
        return gatedAnswer(&gate, QString::fromUtf8(request.query));
    });
    RawHttpClient client(port());
    // QSignalSpy records just what is emitted after its construction, so it has to exist before
    // the request goes out.
    QSignalSpy entered(&gate, &AnswerGate::entered);
    client.send(rawRequest("GET", "/api/state?slow") + rawRequest("GET", "/api/ping") +
                rawRequest("GET", "/api/state?second"));
    ASSERT_TRUE(entered.wait());
    // The second and third request wait unparsed while the first is being answered.
    EXPECT_EQ(started, 1);

    QSignalSpy answered(&gate, &AnswerGate::answered);
    gate.open();
    const auto first = client.read();
    const auto second = client.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, R"({"answer":"slow"})");
    EXPECT_EQ(second->body, R"({"ok":true})");

    // The third request may have entered the gate while the ping answer was being read. The count
    // is checked first, because wait() looks for a new emission and would time out on one that has
    // already happened.
    ASSERT_TRUE(entered.count() == 2 || entered.wait());
    gate.open();
    const auto third = client.read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, R"({"answer":"second"})");
}

// The client aborts while its answer is held at the gate, then the gate opens. The late answer has
// to find its connection gone, in one round as a deleted object and in the other as a closed one
// whose deletion has not been forced.
TEST_F(HttpServerTest, AnswerIsDroppedWhenTheClientHasGone) {
    // With and without the connection object deleted by the time the answer is ready.
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "deleted" : "closed");
        AnswerGate gate;
        // The handler refers to this round's gate, which dies with the round, so a new handler is
        // installed before the next request to this route.
        router.setHandler(KvoServerRoute::State, [&gate](KvoHttpServerRequest) {
            return gatedAnswer(&gate, QStringLiteral("late"));
        });
        {
            RawHttpClient client(port());
            QSignalSpy entered(&gate, &AnswerGate::entered);
            client.send(rawRequest("GET", "/api/state"));
            ASSERT_TRUE(entered.wait());
            // Made before the abort for the same reason as the other spies: the signal could
            // otherwise pass unseen. Waiting for it ensures that the server has noticed the loss
            // before the gate opens.
            QSignalSpy closed(&server, &KvoHttpServer::connectionClosed);
            client.socket.abort();
            ASSERT_TRUE(closed.wait());
        }
        if (deleteFirst) {
            // deleteLater() acts when the event loop handles the deferred deletion. Sending those
            // events here carries it out at once, so the connection is gone before the answer is
            // ready.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QSignalSpy answered(&gate, &AnswerGate::answered);
        gate.open();
        ASSERT_TRUE(answered.wait());
        // Flushes deletions still outstanding, which matters in the round that skipped the earlier
        // flush, before the connections are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(server.connectionCount(), 0);

        // The server goes on serving.
        const auto next = exchange(rawRequest("GET", "/api/ping"));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 200);
    }
}

TEST_F(HttpServerTest, LargeFileIsStreamedWholeAndTheConnectionStaysUsable) {
    QByteArray content(8 * 1024 * 1024 + 123, Qt::Uninitialized);
    // Every byte of the uninitialized array is written here. The pattern repeats after 251 bytes,
    // a prime, so it does not line up with power-of-two block sizes: a block that is lost, doubled
    // or swapped changes the content instead of going unnoticed.
    for (qsizetype i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 131) % 251);
    }
    writeFile(roots.libraryRoot + QStringLiteral("/teams/A/main/big.mp3"), content);

    RawHttpClient client(port());
    client.send(rawRequest("GET", "/teams/A/main/big.mp3"));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    expectNoCrossOriginGrant(*response);
    EXPECT_EQ(response->header("content-type"), "application/octet-stream");
    EXPECT_EQ(response->header("content-length").toLongLong(), content.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two arrays of more than 8 MiB.
    EXPECT_TRUE(response->body == content);

    client.send(rawRequest("GET", "/api/ping"));
    const auto next = client.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// The client aborts after the first bytes of a 16 MiB file, a size meant to leave much of the
// stream unsent at that moment. The server must report the closed connection and still answer a
// new client.
TEST_F(HttpServerTest, ClientLeavingDuringAStreamEndsItQuietly) {
    writeFile(roots.libraryRoot + QStringLiteral("/teams/A/main/big.mp3"), QByteArray(16 * 1024 * 1024, 'x'));
    {
        RawHttpClient client(port());
        client.send(rawRequest("GET", "/teams/A/main/big.mp3"));
        QSignalSpy readable(&client.socket, &QTcpSocket::readyRead);
        // Bytes may already have arrived before the spy was made, so the buffer is checked before
        // waiting for another readyRead.
        ASSERT_TRUE(client.received.size() > 0 || readable.wait());
        QSignalSpy closed(&server, &KvoHttpServer::connectionClosed);
        client.socket.abort();
        ASSERT_TRUE(closed.wait());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto next = exchange(rawRequest("GET", "/api/ping"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// Reports where the body of a request went.
QCoro::Task<KvoHttpServerResponse> describeBody(KvoHttpServerRequest request) {
    KvoJson body = KvoJson::object();
    body["size"] = request.bodySize;
    body["inMemory"] = request.body.size();
    body["inFile"] = request.bodyFile ? request.bodyFile->size() : -1;
    if (request.bodyFile) {
        // Reads from the file's current position, so the expected first bytes also prove that the
        // file was handed over rewound.
        const QByteArray head = request.bodyFile->read(4);
        body["fileStart"] = head.toStdString();
    }
    co_return KvoHttpServerResponse::json(body);
}

// Each request breaks one size limit and must get 413, the matching error code and a closed
// connection. The handlers are replaced by describeBody, so a body that slipped past its limit
// would show up as a successful answer with its size.
TEST_F(HttpServerTest, SizeCapsAnswer413AndCloseTheConnection) {
    router.setHandler(KvoServerRoute::PushState, &describeBody);
    router.setHandler(KvoServerRoute::Remotes, &describeBody);
    router.setHandler(KvoServerRoute::TeamPackageImport, &describeBody);
    const qint64 fourMiB = 4 * 1024 * 1024;

    struct Case {
        const char* name;
        QByteArray request;
        const char* error;
    };
    QByteArray manyFields;
    // No field is longer than 46 bytes, but together the 1700 come to 77,090 bytes, above 64 KiB.
    // The limit must therefore count the header block as a whole and not just single lines.
    for (int i = 0; i < 1700; ++i) {
        manyFields += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(30, 'v') + "\r\n";
    }
    QByteArray chunked =
        "POST /api/push_state HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 100000 is hexadecimal, 1,048,576 bytes or 1 MiB, so five chunks exceed the 4 MiB limit. No
    // length is announced and the closing zero chunk is left out, so the server has to count as
    // data arrives and refuse before the body ends.
    for (int i = 0; i < 5; ++i) {
        chunked += "100000\r\n" + QByteArray(1024 * 1024, ' ') + "\r\n";
    }
    // The two declared bodies are never sent: 4,194,305 and 2,147,483,649 are each one byte over
    // their limit, and the refusal has to come from Content-Length alone.
    const Case cases[] = {
        {"one large header", rawRequest("GET", "/api/ping", "X-Big: " + QByteArray(70 * 1024, 'a') + "\r\n"),
         "headers_too_large"},
        {"many header fields", rawRequest("GET", "/api/ping", manyFields), "headers_too_large"},
        {"long target", rawRequest("GET", "/api/ping?" + QByteArray(65 * 1024, 'q')), "headers_too_large"},
        {"declared JSON body over 4 MiB",
         "POST /api/push_state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
             QByteArray::number(fourMiB + 1) + "\r\n\r\n",
         "payload_too_large"},
        {"chunked JSON body over 4 MiB", chunked, "payload_too_large"},
        {"declared import body over 2 GiB",
         "POST /api/team_package_import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2147483649\r\n\r\n",
         "payload_too_large"},
        {"body to a route without one", rawRequest("PUT", "/api/remotes", {}, QByteArray(fourMiB + 1, 'b')),
         "payload_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port());
        client.send(c.request);
        const auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
        expectNoCrossOriginGrant(*response);
        // After a refusal the unread rest of a body could not be told from a next request, so the
        // connection cannot be reused.
        EXPECT_EQ(response->header("connection"), "close");
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        EXPECT_EQ(jsonOf(*response), (KvoJson{{"ok", false}, {"error", c.error}}));
        EXPECT_TRUE(client.waitClosed());
    }
}

// Counterpart to the refusals: these requests stay within their limits, must reach their handler
// and must leave the connection open.
TEST_F(HttpServerTest, BodiesUpToTheirCapAreAccepted) {
    router.setHandler(KvoServerRoute::PushState, &describeBody);
    router.setHandler(KvoServerRoute::TeamPackageImport, &describeBody);
    const qint64 fourMiB = 4 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray request;
        KvoJson expected;
    };
    // 63 KiB of header value leaves 1 KiB for the request line and the other fields. Exactly
    // 4,194,304 bytes still pass, so that limit is inclusive. The import of 6,291,460 bytes is
    // over the JSON limit but allowed on its route, and must arrive in a file with nothing held in
    // memory.
    const Case cases[] = {
        {"headers just under 64 KiB",
         rawRequest("GET", "/api/ping", "X-Big: " + QByteArray(63 * 1024, 'a') + "\r\n"),
         KvoJson{{"ok", true}}},
        {"JSON body of exactly 4 MiB", rawRequest("POST", "/api/push_state", {}, QByteArray(fourMiB, ' ')),
         KvoJson{{"size", fourMiB}, {"inMemory", fourMiB}, {"inFile", -1}}},
        {"import body beyond 4 MiB goes to a file",
         rawRequest("POST", "/api/team_package_import", {}, "PK\x03\x04" + QByteArray(6 * 1024 * 1024, 'z')),
         KvoJson{{"size", 6 * 1024 * 1024 + 4},
                 {"inMemory", 0},
                 {"inFile", 6 * 1024 * 1024 + 4},
                 {"fileStart", "PK\x03\x04"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port());
        client.send(c.request);
        const auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(jsonOf(*response), c.expected);
        EXPECT_TRUE(client.isConnected());
    }
    // The temporary files of streamed bodies are gone once answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/incoming")).isEmpty());
}

// "Host x" lacks the colon that separates a field name from its value, so the head cannot be
// parsed.
TEST_F(HttpServerTest, MalformedRequestIsAnswered400AndLogged) {
    RawHttpClient client(port());
    client.send("GET /api/ping HTTP/1.1\r\nHost x\r\n\r\n");
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    expectNoCrossOriginGrant(*response);
    EXPECT_TRUE(client.waitClosed());
    // Stops the test here if nothing was logged, since last() must not be called on an empty list.
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().startsWith(QStringLiteral("Nativer Serverfehler: ")));
}

// Two connections are open when the server stops: one idle after its answer, one with its answer
// held at the gate. Both must close, the held answer must vanish, and the same server object must
// be able to start again.
TEST_F(HttpServerTest, StopClosesOpenConnectionsAndDropsPendingAnswers) {
    AnswerGate gate;
    router.setHandler(KvoServerRoute::State,
                      [&gate](KvoHttpServerRequest) { return gatedAnswer(&gate, QStringLiteral("late")); });
    RawHttpClient idle(port());
    idle.send(rawRequest("GET", "/api/ping"));
    ASSERT_TRUE(idle.read());
    RawHttpClient waiting(port());
    QSignalSpy entered(&gate, &AnswerGate::entered);
    waiting.send(rawRequest("GET", "/api/state"));
    ASSERT_TRUE(entered.wait());

    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(waiting.waitClosed());
    // Checked after the close, when no further bytes can arrive.
    EXPECT_TRUE(waiting.received.isEmpty());

    QSignalSpy answered(&gate, &AnswerGate::answered);
    // The handler finishes after its connection is gone, and its result must be dropped without
    // disturbing the restart below.
    gate.open();
    ASSERT_TRUE(answered.wait());

    // Port 0 lets the system pick a free port, so the restarted server may listen on a different
    // one.
    ASSERT_TRUE(server.start(QHostAddress(QHostAddress::LocalHost), 0));
    const auto next = exchange(rawRequest("GET", "/api/ping"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// With Expect: 100-continue a client holds its body back until the interim reply arrives. If the
// server waited for the two announced bytes first, both sides would wait for each other.
TEST_F(HttpServerTest, ClientWaitingForContinueGetsItBeforeSendingTheBody) {
    router.setHandler(KvoServerRoute::Cmd, &describeBody);
    RawHttpClient client(port());
    client.send(
        "POST /api/cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    QSignalSpy readable(&client.socket, &QTcpSocket::readyRead);
    ASSERT_TRUE(client.received.contains("\r\n\r\n") || readable.wait());
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));
    client.send("{}");
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(jsonOf(*response), (KvoJson{{"size", 2}, {"inMemory", 2}, {"inFile", -1}}));
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    // Members are initialized in the order of their declaration, so the old state is saved before
    // qputenv() overwrites it.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so the
        // flag decides whether to restore or to remove.
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST_F(HttpServerTest, StartWithoutArgumentsTakesAddressAndPortFromTheEnvironment) {
    // A port that is free right now: the fixture's own, released.
    const quint16 freePort = port();
    server.stop();
    // Both objects need names: an unnamed temporary would restore its variable at the end of its
    // own statement, before start() reads the environment.
    const ScopedEnv bind("KVO_SERVER_BIND", "127.0.0.1");
    const ScopedEnv portVariable("KVO_SERVER_PORT", QByteArray::number(freePort));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(server.serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(server.serverPort(), freePort);
    const auto response = exchange(rawRequest("GET", "/api/ping"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

// The fixture's server already holds the port, so a second one on the same address must report
// failure with an error text and not count as listening.
TEST_F(HttpServerTest, StartFailsWhenThePortIsTaken) {
    KvoHttpServer second(router, clock);
    EXPECT_FALSE(second.start(QHostAddress(QHostAddress::LocalHost), port()));
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.errorString().isEmpty());
}

} // namespace

#include "moc_kvo_server_fixture.cpp"
