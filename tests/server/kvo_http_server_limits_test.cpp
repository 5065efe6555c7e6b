// The server's time-outs and connection caps: slow and silent clients on a fake clock, the caps
// over real loopback sockets from several loopback addresses, and the table behind the caps.
#include "kvo_fake_clock.h"
#include "kvo_raw_http_client.h"

#include "server/kvo_http_connection_table.h"
#include "server/kvo_http_server.h"
#include "server/kvo_server_router.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until pred holds (or, as a guard against a hung test, 20 s pass).
bool waitUntil(const std::function<bool()>& pred) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(20000);
    while (!pred()) {
        if (!guard.isActive()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the server handle what a client has just sent: on loopback the bytes are at the server's
// socket once the client's write returns, and a few passes of the event loop deliver them.
void deliver(RawHttpClient& client) {
    client.socket.flush();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
}

class ServerLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        server.setUploadDir(folder.path() + QStringLiteral("/incoming"));
        server.setLogSink([this](const QString& line) { logLines.append(line); });
        ASSERT_TRUE(server.start(QHostAddress(QHostAddress::LocalHost), 0));
    }
    quint16 port() const { return server.serverPort(); }

    // A client the server has taken in, from the given loopback address.
    std::unique_ptr<RawHttpClient> connect(const char* from = "127.0.0.1") {
        const int before = server.connectionCount();
        auto client = std::make_unique<RawHttpClient>(port(), QHostAddress(QString::fromLatin1(from)));
        EXPECT_TRUE(waitUntil([&]() { return server.connectionCount() > before; }));
        return client;
    }

    QTemporaryDir folder;
    KvoFakeClock clock;
    KvoStaticRoots roots;
    KvoServerRouter router{clock, [this]() { return roots; }};
    KvoHttpServer server{router, clock};
    QStringList logLines;
};

TEST_F(ServerLimits, SlowAndSilentClientsAreClosedWhenTheirTimeRunsOut) {
    router.setHandler(KvoServerRoute::PushState, [](KvoHttpServerRequest) {
        return kvoAnswerNow(KvoHttpServerResponse::json(KvoJson{{"status", "ok"}}));
    });
    QByteArray big(40 * 1024 * 1024, 'x');
    roots.libraryRoot = folder.path() + QStringLiteral("/library");
    QDir().mkpath(roots.libraryRoot + QStringLiteral("/teams"));
    QFile file(roots.libraryRoot + QStringLiteral("/teams/big.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();

    // Steps of a client's life; the connection must be open before the last Advance and closed
    // right after it.
    struct Step {
        enum Kind { Send, ReadAnswer, Advance } kind;
        QByteArray bytes;
        int ms = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool readsAnswers = true;
    };
    const QByteArray ping = rawRequest("GET", "/api/ping");
    const Case cases[] = {
        {"silent new connection: 10 s for the head", {{Step::Advance, {}, 9999}, {Step::Advance, {}, 1}}},
        {"half-sent head, trickled",
         {{Step::Send, "GET /api/ping HTTP/1.1\r\nHo", 0},
          {Step::Advance, {}, 9000},
          {Step::Send, "st: 127.0.0.1\r\n", 0},
          {Step::Advance, {}, 999},
          {Step::Advance, {}, 1}}},
        {"kept alive: 30 s for the next request",
         {{Step::Send, ping, 0},
          {Step::ReadAnswer, {}, 0},
          {Step::Advance, {}, 29999},
          {Step::Advance, {}, 1}}},
        {"half-sent head of a later request: 10 s from its first byte",
         {{Step::Send, ping, 0},
          {Step::ReadAnswer, {}, 0},
          {Step::Advance, {}, 25000},
          {Step::Send, "GET /api/ping HTTP/1.1\r\n", 0},
          {Step::Advance, {}, 9999},
          {Step::Advance, {}, 1}}},
        {"slow body: 30 s without a byte",
         {{Step::Send, "POST /api/push_state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\n{", 0},
          {Step::Advance, {}, 29999},
          {Step::Send, "}", 0},
          {Step::Advance, {}, 29999},
          {Step::Advance, {}, 1}}},
        {"answer not read: 30 s without sending a byte",
         {{Step::Send, rawRequest("GET", "/teams/big.mp3"), 0},
          {Step::Advance, {}, 29999},
          {Step::Advance, {}, 1}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RawHttpClient> client = connect();
        ASSERT_EQ(server.connectionCount(), 1);
        if (!c.readsAnswers) {
            QObject::disconnect(&client->socket, &QTcpSocket::readyRead, nullptr, nullptr);
            client->socket.setReadBufferSize(4096);
        }
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
            case Step::Send:
                client->send(step.bytes);
                deliver(*client);
                break;
            case Step::ReadAnswer:
                ASSERT_TRUE(client->read());
                break;
            case Step::Advance:
                EXPECT_EQ(server.connectionCount(), 1) << "closed too early, before step " << i;
                clock.advance(step.ms);
                break;
            }
        }
        EXPECT_EQ(server.connectionCount(), 0) << "still open when its time ran out";
        if (c.readsAnswers) {
            EXPECT_TRUE(client->waitClosed());
        }
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ServerLimits, RefusedUploadIsDrainedUntil30SecondsOfSilence) {
    // A plain socket: it neither reads the answer nor closes when the server has shut its side,
    // as a careless client may.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(waitUntil([this]() { return server.connectionCount() == 1; }));
    const QByteArray head =
        "POST /api/push_state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 999999999\r\n\r\n";
    ASSERT_EQ(::send(fd, head.constData(), static_cast<size_t>(head.size()), 0), head.size());
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    QByteArray rest(64 * 1024, 'x');
    clock.advance(29000);
    ASSERT_EQ(::send(fd, rest.constData(), static_cast<size_t>(rest.size()), 0), rest.size());
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    clock.advance(29999);
    EXPECT_EQ(server.connectionCount(), 1) << "a byte of the rest restarts the wait";
    clock.advance(1);
    EXPECT_EQ(server.connectionCount(), 0);
    char answer[512] = {};
    const ssize_t received = ::recv(fd, answer, sizeof(answer) - 1, MSG_DONTWAIT);
    EXPECT_TRUE(QByteArray(answer, received > 0 ? static_cast<int>(received) : 0).startsWith("HTTP/1.1 501"));
    ::close(fd);
}

TEST_F(ServerLimits, ClientThatPipelinesAndNeverReadsHoldsAboutOneAnswer) {
    // Answers of a few hundred KB, far more of them asked for than the system's buffers hold.
    const QByteArray document = "{\"pad\":\"" + QByteArray(300 * 1024, 'x') + "\"}";
    int answered = 0;
    qint64 mostUnsent = 0;
    router.setHandler(KvoServerRoute::State, [&](KvoHttpServerRequest) {
        ++answered;
        mostUnsent = std::max(mostUnsent, server.largestUnsentBytes());
        return kvoAnswerNow(KvoHttpServerResponse::jsonText(document));
    });
    constexpr int pipelined = 200;
    QByteArray requests;
    for (int i = 0; i < pipelined; ++i) {
        requests += rawRequest("GET", "/api/state");
    }
    RawSilentClient first(port(), requests);
    RawSilentClient second(port(), requests);
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(waitUntil([&]() { return server.connectionCount() == 2 && answered > 0; }));

    // On loopback every step is at hand at once: the server goes on until each connection waits
    // for its client (or, without the mark, until it has answered every request).
    int quietPasses = 0;
    for (int before = answered; answered < 2 * pipelined && quietPasses < 50; before = answered) {
        QCoreApplication::processEvents();
        mostUnsent = std::max(mostUnsent, server.largestUnsentBytes());
        quietPasses = answered == before ? quietPasses + 1 : 0;
    }
    EXPECT_LE(mostUnsent, KvoHttpConnection::unsentMarkBytes + document.size() + 1024);
    EXPECT_LT(answered, 2 * pipelined) << "the connections stopped reading requests";

    // Another client is answered meanwhile.
    RawHttpClient side(port(), QHostAddress(QStringLiteral("127.0.0.2")));
    side.send(rawRequest("GET", "/api/ping"));
    const auto pong = side.read();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->status, 200);

    side.socket.abort();
    ASSERT_TRUE(waitUntil([this]() { return server.connectionCount() == 2; }));

    // Nothing moves for the transfer time-out: the silent clients lose their connections.
    const int answeredBefore = answered;
    clock.advance(KvoHttpTimeouts{}.transferMs);
    EXPECT_TRUE(waitUntil([this]() { return server.connectionCount() == 0; }));
    EXPECT_EQ(answered, answeredBefore);
}

TEST_F(ServerLimits, ClientThatPipelinesSmallAnswersAndNeverReadsGetsFewOfThemAndKeepsLittleUnparsed) {
    // Small answers, and far more requests than the system's buffers hold: the mark counts what
    // the system has not sent on, not only what waits in the server, and what the client asks
    // next is read ahead only a little.
    const QByteArray document = "{\"pad\":\"" + QByteArray(2000, 'x') + "\"}";
    int answered = 0;
    router.setHandler(KvoServerRoute::State, [&](KvoHttpServerRequest) {
        ++answered;
        return kvoAnswerNow(KvoHttpServerResponse::jsonText(document));
    });
    constexpr int pipelined = 20000;
    QByteArray requests;
    for (int i = 0; i < pipelined; ++i) {
        requests += rawRequest("GET", "/api/state");
    }
    RawSilentClient client(port(), requests, RawSilentClient::Sending::AsTaken);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&]() {
        client.sendMore();
        return answered > 0;
    }));

    // Everything is at hand at once on loopback: the server goes on until the connection waits
    // for its client, and the client sends until the system takes no more.
    qint64 mostUnparsed = 0;
    int quietPasses = 0;
    while (answered < pipelined && quietPasses < 50) {
        const int before = answered;
        const qint64 sent = client.sendMore();
        QCoreApplication::processEvents();
        mostUnparsed = std::max(mostUnparsed, server.largestUnparsedBytes());
        quietPasses = answered == before && sent == 0 ? quietPasses + 1 : 0;
    }
    EXPECT_LT(answered, pipelined) << "the connection stopped reading requests";
    // About the mark's worth, twice over (the system's share and the server's), and one answer.
    EXPECT_LE(qint64{answered} * document.size(), 3 * KvoHttpConnection::unsentMarkBytes)
        << answered << " answers built for a client that reads none";
    EXPECT_LE(mostUnparsed, 2 * KvoHttpConnection::readAheadBytes);

    // Another client is answered meanwhile.
    RawHttpClient side(port(), QHostAddress(QStringLiteral("127.0.0.2")));
    side.send(rawRequest("GET", "/api/ping"));
    const auto pong = side.read();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->status, 200);
}

TEST_F(ServerLimits, AnswersThatClientsNeverTakeAreHeldWithinTheUnsentBudget) {
    // Answers of 1 MB, each its own bytes, to clients that ask and never read; the budget holds
    // four of them.
    constexpr qint64 answerBytes = 1024 * 1024;
    const KvoHttpUnsentBudget budget{.bytes = 4 * answerBytes, .stallMs = 5'000};
    server.setUnsentBudget(budget);
    int answered = 0;
    router.setHandler(KvoServerRoute::State, [&](KvoHttpServerRequest) {
        ++answered;
        return kvoAnswerNow(KvoHttpServerResponse::jsonText("{\"pad\":\"" + QByteArray(answerBytes, 'x') + "\"}"));
    });
    constexpr int silentCount = 12;
    QByteArray requests;
    for (int i = 0; i < 4; ++i) {
        requests += rawRequest("GET", "/api/state");
    }
    std::vector<std::unique_ptr<RawSilentClient>> silent;
    for (int i = 0; i < silentCount; ++i) {
        silent.push_back(std::make_unique<RawSilentClient>(port(), requests));
        ASSERT_TRUE(silent.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&]() {
        return answered == silentCount && std::all_of(silent.begin(), silent.end(), [](const auto& client) {
                   return client->answerStarted();
               });
    }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_GT(server.unsentBytes(), budget.bytes) << "every client holds its answer until it stalls too long";

    // Nothing is taken for the stall time: the connections holding the most are closed until the
    // rest fits, long before the transfer time-out.
    clock.advance(budget.stallMs);
    EXPECT_TRUE(waitUntil([&]() { return server.unsentBytes() <= budget.bytes; })) << server.unsentBytes();
    EXPECT_GT(server.connectionCount(), 0) << "no more are closed than the budget needs";
    EXPECT_LT(server.connectionCount(), silentCount);

    // A client that reads gets its large answer whole; stalled connections give way to it.
    RawHttpClient reader(port(), QHostAddress(QStringLiteral("127.0.0.2")));
    reader.send(rawRequest("GET", "/api/state"));
    const auto answer = reader.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.size(), answerBytes + 10);
    EXPECT_LE(server.unsentBytes(), budget.bytes);
    EXPECT_EQ(answered, silentCount + 1) << "a stalled connection read no further request";
}

TEST_F(ServerLimits, AClientReadingSlowlyInStepsKeepsItsConnectionUnderTheUnsentBudget) {
    // A reader takes 60 KB every 6 s (10 KB/s, in steps further apart than the stall time, as a
    // slow reader over a large TCP window does) of an answer larger than any other; clients that
    // ask and never read come in every second and keep the total over the budget.
    constexpr qint64 answerBytes = 1024 * 1024;
    const KvoHttpUnsentBudget budget{.bytes = 4 * answerBytes, .stallMs = 5'000};
    server.setUnsentBudget(budget);
    int answered = 0;
    router.setHandler(KvoServerRoute::State, [&](KvoHttpServerRequest) {
        const qint64 size = answered == 0 ? 3 * answerBytes : answerBytes;
        ++answered;
        return kvoAnswerNow(KvoHttpServerResponse::jsonText("{\"pad\":\"" + QByteArray(size, 'x') + "\"}"));
    });
    const QByteArray request = rawRequest("GET", "/api/state");
    RawSilentClient reader(port(), request);
    ASSERT_TRUE(reader.connected());
    ASSERT_TRUE(waitUntil([&]() { return reader.answerStarted(); }));
    constexpr qint64 step = 60 * 1024;
    constexpr int stepMs = 6'000;
    std::vector<std::unique_ptr<RawSilentClient>> silent;
    // A non-reader that has held its answer for the stall time is closed by then.
    const auto silentOpen = [&]() {
        return server.connectionCount() - 1;
    };
    for (int second = 1; second <= 36; ++second) {
        SCOPED_TRACE(second);
        clock.advance(1'000);
        if (second % (stepMs / 1'000) == 0) {
            ASSERT_EQ(reader.take(step), step) << "the reader's connection was closed";
        }
        if (second >= 6) {
            silent.push_back(std::make_unique<RawSilentClient>(port(), request));
            ASSERT_TRUE(silent.back()->connected());
            ASSERT_TRUE(waitUntil([&]() { return silent.back()->answerStarted(); }));
        }
        if (second >= 12) {
            ASSERT_GT(server.unsentBytes(), budget.bytes) << "the budget is enforced throughout";
        }
    }
    // The reader is still served, and every non-reader that has held its answer for the stall
    // time without taking a byte is gone: only those of the last seconds are left.
    EXPECT_EQ(reader.take(step), step);
    EXPECT_LE(silentOpen(), budget.stallMs / 1'000);
    EXPECT_EQ(answered, 1 + static_cast<int>(silent.size()));
}

TEST_F(ServerLimits, HandlerTakingLongIsNotTimedOut) {
    // A route may wait for as long as its operation takes.
    bool answered = false;
    router.setHandler(KvoServerRoute::State,
                      [this, &answered](KvoHttpServerRequest) -> QCoro::Task<KvoHttpServerResponse> {
                          co_await clock.delay(120000);
                          answered = true;
                          co_return KvoHttpServerResponse::json(KvoJson{{"ok", true}});
                      });
    std::unique_ptr<RawHttpClient> client = connect();
    client->send(rawRequest("GET", "/api/state"));
    deliver(*client);
    clock.advance(119999);
    EXPECT_FALSE(answered);
    EXPECT_EQ(server.connectionCount(), 1);
    clock.advance(1);
    EXPECT_TRUE(answered);
    const auto response = client->read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(ServerLimits, ConnectionsBeyondTheCapsAre503AndTheTableRecovers) {
    server.setConnectionCaps({3, 2});
    const auto expectBusy = [this](const char* from) {
        RawHttpClient client(port(), QHostAddress(QString::fromLatin1(from)));
        client.send(rawRequest("GET", "/api/ping"));
        const auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 503);
        EXPECT_EQ(response->header("connection"), "close");
        EXPECT_FALSE(response->hasHeader("access-control-allow-origin"));
        EXPECT_EQ(response->body, R"({"ok":false,"error":"server_busy"})");
        EXPECT_TRUE(client.waitClosed());
    };
    // Two busy connections (a request begun) from one address: the address has its share.
    std::vector<std::unique_ptr<RawHttpClient>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(connect("127.0.0.2"));
        busy.back()->send("GET /api/ping HTTP/1.1\r\n");
        deliver(*busy.back());
    }
    expectBusy("127.0.0.2");
    // Another address still gets in, until the table is full and nothing in it is idle.
    busy.push_back(connect("127.0.0.3"));
    busy.back()->send("GET /api/ping HTTP/1.1\r\n");
    deliver(*busy.back());
    expectBusy("127.0.0.4");
    EXPECT_EQ(server.connectionCount(), 3);

    // A connection that closes makes room at once.
    QSignalSpy closed(&server, &KvoHttpServer::connectionClosed);
    busy.front()->socket.abort();
    ASSERT_TRUE(closed.wait());
    RawHttpClient fresh(port(), QHostAddress(QStringLiteral("127.0.0.4")));
    fresh.send(rawRequest("GET", "/api/ping"));
    const auto answered = fresh.read();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);

    // The table is full again, but the fresh connection is idle now: the next newcomer takes its
    // place instead of being refused.
    EXPECT_EQ(server.connectionCount(), 3);
    RawHttpClient next(port(), QHostAddress(QStringLiteral("127.0.0.5")));
    next.send(rawRequest("GET", "/api/ping"));
    const auto nextAnswer = next.read();
    ASSERT_TRUE(nextAnswer);
    EXPECT_EQ(nextAnswer->status, 200);
    EXPECT_TRUE(fresh.waitClosed());
    EXPECT_EQ(server.connectionCount(), 3);
}

// One address (loopback: the host's own self-poll, a browser and tools on the host) that holds its
// share in kept-alive connections gets room from the one of them idle longest, not a 503.
TEST_F(ServerLimits, AnAddressWithItsShareIdleGetsRoomFromItsOwnLongestIdle) {
    server.setConnectionCaps({10, 2});
    const QHostAddress from(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<RawHttpClient>> kept;
    for (int i = 0; i < 2; ++i) {
        kept.push_back(std::make_unique<RawHttpClient>(port(), from));
        kept.back()->send(rawRequest("GET", "/api/ping"));
        const auto answer = kept.back()->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_EQ(server.connectionCount(), 2);
    RawHttpClient third(port(), from);
    third.send(rawRequest("GET", "/api/ping"));
    const auto answer = third.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(kept.front()->waitClosed()) << "the longest idle one made room";
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(ServerLimits, AcceptingGoesOnAfterTheSystemRanOutOfDescriptors) {
    // One descriptor is left below the limit, for the client's socket; the server's accept finds
    // none. Nothing in between may need a descriptor of its own: the sanitizers' checks of a type
    // seen for the first time would (so the same code runs once before, and this fixture is not
    // called in between).
    const quint16 serverPort = port();
    {
        RawHttpClient warmUp(serverPort);
        warmUp.send(rawRequest("GET", "/api/ping"));
        ASSERT_TRUE(warmUp.read());
        warmUp.socket.abort();
        ASSERT_TRUE(waitUntil([this]() { return server.connectionCount() == 0; }));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int placeholder = dup(0);
    ASSERT_GE(placeholder, 0);
    const int next = dup(0);
    ASSERT_GE(next, 0);
    close(next);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    close(placeholder);
    RawHttpClient client(serverPort);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    const int acceptedMeanwhile = server.connectionCount();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(acceptedMeanwhile, 0);

    // With descriptors to spare again, the waiting connection is taken and answered.
    client.send(rawRequest("GET", "/api/ping"));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST(HttpConnectionCaps, CapsStayBelowTheDescriptorLimit) {
    struct Case {
        quint64 limit;
        int total;
        int perAddress;
    };
    const Case cases[] = {
        {0, 16384, 32},                                             // unknown or unlimited
        {20000, 15000, 32},                                         // a quarter stays free
        {1024, 768, 32},    {512, 384, 32}, {200, 136, 32},         // at least 64 stay free
        {80, 16, 16},       {64, 1, 1},     {1'000'000, 16384, 32}, // at most 16384
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const KvoHttpConnectionCaps caps = kvoHttpConnectionCapsFor(c.limit);
        EXPECT_EQ(caps.total, c.total);
        EXPECT_EQ(caps.perAddress, c.perAddress);
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY) {
        EXPECT_LT(static_cast<rlim_t>(kvoHttpConnectionCapsOfProcess().total), limit.rlim_cur);
    }
}

TEST(HttpConnectionTable, AdmitsEvictsTheLongestIdleAndForgets) {
    KvoHttpConnectionTable table({3, 2});
    QObject a, b, c, d;
    const QHostAddress one(QStringLiteral("192.168.1.10"));
    const QHostAddress two(QStringLiteral("192.168.1.11"));
    using A = KvoHttpConnectionTable::Admission;

    EXPECT_EQ(table.admission(one), A::Admit);
    table.add(&a, one);
    table.add(&b, QHostAddress(QStringLiteral("::ffff:192.168.1.10"))); // the same device
    EXPECT_EQ(table.countFor(one), 2);
    // The address has its share, all of it idle: its own longest idle connection makes room.
    EXPECT_EQ(table.admission(one), A::EvictIdleOfAddress);
    EXPECT_EQ(table.longestIdleOf(one), &a);
    table.add(&c, two);
    EXPECT_EQ(table.size(), 3);

    // All three are idle (nothing sent yet): the one idle longest makes room.
    EXPECT_EQ(table.admission(two), A::EvictIdle);
    EXPECT_EQ(table.longestIdle(), &a);
    table.setIdle(&a, false);
    table.setIdle(&b, false);
    EXPECT_EQ(table.longestIdle(), &c);
    EXPECT_EQ(table.longestIdleOf(one), nullptr);
    EXPECT_EQ(table.admission(one), A::AddressFull);
    table.setIdle(&a, true); // a became idle again, after c
    EXPECT_EQ(table.longestIdle(), &c);
    EXPECT_EQ(table.longestIdleOf(one), &a);
    EXPECT_EQ(table.longestIdleOf(two), &c);
    table.setIdle(&c, false);
    EXPECT_EQ(table.longestIdle(), &a);
    table.setIdle(&a, false);
    EXPECT_EQ(table.longestIdle(), nullptr);
    EXPECT_EQ(table.admission(two), A::TableFull);

    table.remove(&b);
    table.remove(&b); // twice, or unknown: ignored
    table.remove(&d);
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.countFor(one), 1);
    EXPECT_EQ(table.admission(one), A::Admit);
    table.remove(&a);
    table.remove(&c);
    EXPECT_EQ(table.size(), 0);
    EXPECT_EQ(table.countFor(one), 0);
    EXPECT_EQ(table.longestIdle(), nullptr);
}

} // namespace
