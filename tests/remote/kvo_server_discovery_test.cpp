// The remote's server discovery: the candidate builder over made-up addresses, the address
// normaliser, where the program's candidates come from, and scans and checks against fake hosts on
// 127.0.0.2-6 driven by a fake clock.
#include "kvo_counting_listener.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "remote/kvo_server_discovery.h"
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "store/kvo_dialog_outcome.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Sets or unsets KVO_LAN_SCAN_HOSTS for one test and puts the old value back.
class DiscoveryScanHostsEnv {
public:
    // Both old values are read in the initialiser list, before the body changes the environment. A
    // null value removes the variable, while "" goes through qputenv as a blank value; the tests
    // need both forms because they lead to different candidate lists.
    explicit DiscoveryScanHostsEnv(const char* value)
        : m_wasSet(qEnvironmentVariableIsSet("KVO_LAN_SCAN_HOSTS")), m_old(qgetenv("KVO_LAN_SCAN_HOSTS")) {
        if (value) {
            qputenv("KVO_LAN_SCAN_HOSTS", value);
        } else {
            qunsetenv("KVO_LAN_SCAN_HOSTS");
        }
    }
    ~DiscoveryScanHostsEnv() {
        if (m_wasSet) {
            qputenv("KVO_LAN_SCAN_HOSTS", m_old);
        } else {
            qunsetenv("KVO_LAN_SCAN_HOSTS");
        }
    }

private:
    // Kept apart from the value, since qgetenv returns an empty array for an unset variable as
    // well as for a blank one.
    bool m_wasSet;
    QByteArray m_old;
};

// A host on one loopback address that answers /api/state with a fixed status and body, or waits
// for a gate first.
class DiscoveryFakeHost final : public KvoHttpHandler {
public:
    // Port 0 lets the system pick a free port, so two hosts can share one address and the uri can
    // be built only after start. The expectation does not stop the test, because ASSERT macros
    // cannot be used in a constructor.
    DiscoveryFakeHost(KvoClock& clock, const char* address, QByteArray answer, int answerStatus = 200)
        : body(std::move(answer)), status(answerStatus), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        uri =
            QUrl(QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort()));
    }

    QUrl uri;
    QByteArray body;
    int status;
    // Null answers at once. A gate has to be set before the request arrives, as each request takes
    // its own copy of the pointer on entry.
    std::shared_ptr<KvoDialogOutcome<bool>> gate;
    QList<QByteArray> queries;

    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        // Recorded before any wait, so a test can tell from the size that a request has reached
        // the host while its answer is still held back.
        queries.append(request.query);
        // Everything the answer needs is copied before the coroutine can suspend. After the wait
        // only these locals are used, so later changes to the fields do not affect a request that
        // is already waiting.
        const std::shared_ptr<KvoDialogOutcome<bool>> waitFor = gate;
        const QByteArray answer = body;
        const int code = status;
        if (waitFor) {
            auto waiting = kvoWaitFor(waitFor);
            co_await waiting;
        }
        co_return KvoHttpServerResponse::jsonText(answer, code);
    }

private:
    // Declared last, so it is built after the fields that handle() reads and destroyed before
    // them.
    KvoHttpServer m_server;
};

// Answers every request with status 200 and a body that never ends.
class DiscoveryEndlessHost {
public:
    explicit DiscoveryEndlessHost(const char* address) {
        EXPECT_TRUE(m_server.listen(QHostAddress(QString::fromLatin1(address)), 0));
        uri =
            QUrl(QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort()));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Without a Content-Length the body lasts until the connection closes, and the
                // hostName string is never closed, so no prefix of it is complete JSON.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                              "{\"serverKind\":\"sarn-native\",\"teams\":[],\"hostName\":\"");
                const QByteArray chunk(256 * 1024, 'x');
                // Tops up the queue whenever less than one chunk (262144 bytes) is unsent. The
                // backlog therefore stays under two chunks however long the client reads. The
                // socket is also the context object, so the connection ends with it.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
                    if (socket->bytesToWrite() < chunk.size()) {
                        socket->write(chunk);
                    }
                });
                // Deletion is deferred because the socket itself is emitting this signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write(chunk);
            }
        });
    }
    QUrl uri;

private:
    QTcpServer m_server;
};

// A null serverId leaves the key out altogether, which is different from sending an empty id.
QByteArray discoveryState(const char* hostName, const char* serverId) {
    KvoJson state{{"serverKind", "sarn-native"}, {"teams", KvoJson::array()}, {"hostName", hostName}};
    if (serverId) {
        state["pellarServerId"] = serverId;
    }
    return kvoJsonCompact(state);
}

QUrl discoveryUri(const char* text) {
    return QUrl(QString::fromLatin1(text));
}

// The flags tell a timeout from any other discovery error: done is set in both cases, timedOut
// follows the error's kind. The discovery is held by reference and the flags by pointer, so they
// have to outlive the task; the uri is a copy.
QCoro::Task<> discoveryVerifyFor900(KvoServerDiscovery& discovery, QUrl uri, bool* timedOut, bool* done) {
    try {
        QCoro::Task<KvoRemoteServerConnection> verifying =
            discovery.verify(std::move(uri), KvoServerDiscovery::defaultQuery(), 900);
        co_await verifying;
    } catch (const KvoServerDiscoveryError& error) {
        *timedOut = error.kind() == KvoServerDiscoveryError::Kind::timeout;
    }
    *done = true;
}

// Scans around the seed; the discovery may be gone once the scan has started.
QCoro::Task<> discoveryScanInto(KvoServerDiscovery& discovery, QUrl seed, QList<KvoRemoteServer>* found,
                                bool* done) {
    // The callback holds the list by pointer, so the list has to live until the scan has ended.
    // Each reported server is copied into it.
    QCoro::Task<> scan =
        discovery.scan(std::move(seed), [found](const KvoRemoteServer& server) { found->append(server); });
    co_await scan;
    *done = true;
}

// The client takes a reference to the clock, so the clock is declared first and destroyed last.
// Tests declare the fixture before their hosts and discovery, which also hold the clock and
// therefore go before it.
struct DiscoveryFixture {
    // Runs before the members are destroyed, so open requests are aborted while client and clock
    // still exist.
    ~DiscoveryFixture() { http.abortAll(); }
    KvoFakeClock clock;
    KvoHttpClient http{clock};
};

} // namespace

TEST(ServerDiscoveryCandidates, Table) {
    // Only the first two entries give a prefix to scan; the loopback, link-local and IPv6
    // addresses add nothing.
    const QStringList machine{"192.168.178.20", "10.0.0.5", "127.0.0.1", "169.254.3.4", "fe80::1"};
    {
        SCOPED_TRACE("two prefixes around a seed on port 8000");
        const QUrl seed = discoveryUri("http://192.168.178.101:8000");
        const QList<QUrl> list = KvoServerDiscovery::candidates(machine, seed);
        // Each prefix gives the hosts 1 to 254. The seed is one of the first prefix, so moving it
        // to the front leaves 2 * 254 = 508 entries and not 509.
        ASSERT_EQ(list.size(), 508);
        EXPECT_EQ(list.at(0), seed);
        EXPECT_EQ(list.at(1), discoveryUri("http://192.168.178.1:8000"));
        EXPECT_EQ(list.at(100), discoveryUri("http://192.168.178.100:8000"));
        // Up to .100 the index equals the last number of the address. With .101 moved to the
        // front, .102 takes index 101, and from there the index is one lower: .254 is at 253.
        EXPECT_EQ(list.at(101), discoveryUri("http://192.168.178.102:8000")) << "the seed is not repeated";
        EXPECT_EQ(list.at(253), discoveryUri("http://192.168.178.254:8000"));
        // The second prefix follows as a block: .1 at 254 and .254 at 254 + 253 = 507.
        EXPECT_EQ(list.at(254), discoveryUri("http://10.0.0.1:8000"));
        EXPECT_EQ(list.at(507), discoveryUri("http://10.0.0.254:8000"));
        EXPECT_EQ(list.count(seed), 1) << ".101 is not repeated";
    }
    {
        SCOPED_TRACE("a seed on port 9000 gives pairs");
        const QUrl seed = discoveryUri("https://192.168.178.101:9000");
        const QList<QUrl> list = KvoServerDiscovery::candidates({"192.168.178.20"}, seed);
        // A seed port other than 8000 tries each host twice, first over http on 8000 and then with
        // the seed's own scheme and port.
        ASSERT_EQ(list.size(), 2 * 254) << "the seed is one of the pairs";
        EXPECT_EQ(list.at(1), discoveryUri("http://192.168.178.1:8000"));
        EXPECT_EQ(list.at(2), discoveryUri("https://192.168.178.1:9000"));
        EXPECT_EQ(list.at(3), discoveryUri("http://192.168.178.2:8000"));
        // Host n has its 8000 entry at 2n - 1, so .101 is at 201. Its partner on 9000 would be at
        // 202 but is the seed, so .102 moves up into that place.
        EXPECT_EQ(list.at(201), discoveryUri("http://192.168.178.101:8000"));
        EXPECT_EQ(list.at(202), discoveryUri("http://192.168.178.102:8000")) << "the seed stays at the start";
        EXPECT_EQ(list.count(seed), 1);
    }
    {
        SCOPED_TRACE("a host-name seed adds no prefix");
        const QUrl seed = discoveryUri("http://halle.example:8000");
        // The name is not part of the generated prefix, so the seed counts on top of the 254
        // hosts.
        EXPECT_EQ(KvoServerDiscovery::candidates({"10.1.2.3"}, seed).size(), 1 + 254);
        EXPECT_EQ(KvoServerDiscovery::candidates({"127.0.0.1", "169.254.3.4", "fe80::1"}, seed),
                  QList<QUrl>{seed});
    }
}

TEST(ServerDiscoveryCandidates, NormalizeAddressTable) {
    // Blanks are removed even inside the address. A missing scheme becomes http and a missing port
    // 8000, for https too, while a given port such as 80 is kept. Scheme and host come out in
    // lower case, path and query are dropped. Other schemes, blank text and a missing host give no
    // address.
    const struct {
        const char* text;
        const char* expected; // nullptr: none
    } cases[] = {
        {" 192.168. 1.20 ", "http://192.168.1.20:8000"},
        {"https://h.example:9443/p?q=1", "https://h.example:9443"},
        {"https://h", "https://h:8000"},
        {"HTTP://H.example:80", "http://h.example:80"},
        {"ftp://h", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"http://", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> uri = KvoServerDiscovery::normalizeAddress(QString::fromUtf8(c.text));
        if (!c.expected) {
            // The message dereferences the optional, which is fine because it is evaluated only
            // when the expectation fails and a value is present.
            EXPECT_FALSE(uri) << uri->toString().toStdString();
            // Rows without an expected address must stop here, as the checks below dereference the
            // result.
            continue;
        }
        ASSERT_TRUE(uri);
        EXPECT_EQ(uri->toString(), QString::fromLatin1(c.expected));
        EXPECT_TRUE(uri->path().isEmpty() && uri->query().isEmpty());
    }
}

TEST(ServerDiscoveryCandidates, ProgramSourceFollowsTheScanHostsVariable) {
    const QUrl seed = discoveryUri("http://127.0.0.9:8123");
    // Stands in for the machine's interface addresses. It matters only while the variable is
    // unset; the first two blocks expect none of its hosts.
    const KvoDiscoveryAddressSource madeUp = [] { return QStringList{"192.168.178.20"}; };
    {
        // Entries are split at commas, trimmed and normalised: the bare address gets port 8000,
        // the third equals the seed once its slash is gone and is not listed twice, and the ftp
        // entry is dropped.
        DiscoveryScanHostsEnv env("http://127.0.0.2:18001, 127.0.0.3 ,http://127.0.0.9:8123/,ftp://x");
        EXPECT_EQ(kvoProgramServerCandidates(madeUp)(seed),
                  (QList<QUrl>{seed, discoveryUri("http://127.0.0.2:18001"),
                               discoveryUri("http://127.0.0.3:8000")}));
    }
    {
        DiscoveryScanHostsEnv env("");
        EXPECT_EQ(kvoProgramServerCandidates(madeUp)(seed), QList<QUrl>{seed}) << "blank: the seed only";
    }
    {
        DiscoveryScanHostsEnv env(nullptr);
        // The seed's port is 8123, so each of the 254 hosts comes as a pair. The seed is a
        // loopback address that adds no prefix and is in no pair, which gives 1 + 508 = 509.
        EXPECT_EQ(kvoProgramServerCandidates(madeUp)(seed).size(), 1 + 2 * 254)
            << "unset: around the interfaces";
        EXPECT_TRUE(kvoServerDiscoveryInterfaceAddresses().isEmpty()) << "a test build lists no interface";
        // Without an argument the program's own address source is used, which the line above shows
        // to be empty here.
        EXPECT_EQ(kvoProgramServerCandidates()(seed), QList<QUrl>{seed});
    }
}

TEST(ServerDiscoveryScan, UnsetVariableConnectsToNothingButTheSeed) {
    DiscoveryScanHostsEnv env(nullptr);
    DiscoveryFixture f;
    KvoCountingListener listener;
    KvoServerDiscovery discovery(f.clock, f.http);
    int found = 0;
    kvoWait(discovery.scan(QUrl(listener.base()), [&found](const KvoRemoteServer&) { ++found; }));
    // Waits for at least one connection; the exact check follows separately, so a second
    // connection would still fail the test.
    EXPECT_TRUE(kvoRunUntil([&listener] { return listener.connections >= 1; }, 30000));
    EXPECT_EQ(listener.connections, 1);
    EXPECT_EQ(found, 0);
}

TEST(ServerDiscoveryVerify, FailuresAndTheServerRecord) {
    DiscoveryFixture f;
    DiscoveryFakeHost good(f.clock, "127.0.0.2", discoveryState("  Halle 1 ", "srv-a"));
    DiscoveryFakeHost blank(f.clock, "127.0.0.3", discoveryState("   ", nullptr));
    DiscoveryFakeHost other(f.clock, "127.0.0.4", R"({"serverKind":"other","teams":[]})");
    DiscoveryFakeHost noTeams(f.clock, "127.0.0.5", R"({"serverKind":"sarn-native","teams":{}})");
    DiscoveryFakeHost missing(f.clock, "127.0.0.6", R"({"ok":false})", 404);
    // The byte 0xff never occurs in UTF-8. The text is otherwise a valid answer, so decoding is
    // the only thing that can fail.
    DiscoveryFakeHost badUtf8(f.clock, "127.0.0.3",
                              "{\"serverKind\":\"sarn-native\",\"teams\":[],\"hostName\":\"\xff\"}");
    DiscoveryFakeHost notJson(f.clock, "127.0.0.4", "[1,");
    KvoServerDiscovery discovery(f.clock, f.http);

    const KvoRemoteServerConnection a = kvoWait(discovery.verify(good.uri));
    // The host name is trimmed for the record. The blank host below falls back to the host of its
    // uri, and its missing id becomes an empty string.
    EXPECT_EQ(a.server, (KvoRemoteServer{good.uri, "Halle 1", "srv-a"}));
    EXPECT_EQ(kvoReadText(kvoField(a.state, "pellarServerId")), "srv-a");
    EXPECT_EQ(good.queries.value(0), "pellarDiscovery=1");
    // A query passed in replaces the default one instead of being added to it. The space and the &
    // are percent-encoded, so the & cannot split the value.
    const KvoRemoteServerConnection b =
        kvoWait(discovery.verify(blank.uri, {{QStringLiteral("cid"), QStringLiteral("r 1&")}}));
    EXPECT_EQ(b.server, (KvoRemoteServer{blank.uri, "127.0.0.3", ""}));
    EXPECT_EQ(blank.queries.value(0), "cid=r%201%26");

    // A null text leaves the message unchecked, so that row fixes only the kind of error.
    const struct {
        const char* name;
        QUrl uri;
        KvoServerDiscoveryError::Kind kind;
        const char* text;
    } failures[] = {
        {"another serverKind", other.uri, KvoServerDiscoveryError::Kind::format, "Not a Korvanto server"},
        {"no teams list", noTeams.uri, KvoServerDiscoveryError::Kind::format, "Not a Korvanto server"},
        {"404", missing.uri, KvoServerDiscoveryError::Kind::http, "HTTP 404"},
        {"bad UTF-8", badUtf8.uri, KvoServerDiscoveryError::Kind::decode, "Antwort ist kein gültiges UTF-8"},
        {"not JSON", notJson.uri, KvoServerDiscoveryError::Kind::decode, nullptr},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            kvoWait(discovery.verify(c.uri));
            // Reached only if verify returned normally. It records the failure and lets the loop
            // go on to the next row.
            ADD_FAILURE() << "no failure";
        } catch (const KvoServerDiscoveryError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            if (c.text) {
                EXPECT_STREQ(error.what(), c.text);
            }
            // The error carries the address as it was passed in, without the query that is added
            // for the request.
            EXPECT_EQ(error.uri(), c.uri);
        }
        EXPECT_EQ(discovery.runningRequests(), 0) << "nothing is left behind";
    }

    discovery.dispose();
    try {
        kvoWait(discovery.verify(good.uri));
        ADD_FAILURE() << "a closed discovery still checked";
    } catch (const KvoServerDiscoveryError& error) {
        EXPECT_EQ(error.kind(), KvoServerDiscoveryError::Kind::closed);
        EXPECT_STREQ(error.what(), "Discovery closed");
    }
    // The one entry is from the first check at the top of this test.
    EXPECT_EQ(good.queries.size(), 1) << "nothing was sent after dispose";
}

TEST(ServerDiscoveryVerify, TheWholeRequestHasItsTimeOut) {
    DiscoveryFixture f;
    DiscoveryFakeHost slow(f.clock, "127.0.0.2", discoveryState("Langsam", nullptr));
    // Set before the check starts, since the handler reads the gate when the request arrives.
    slow.gate = std::make_shared<KvoDialogOutcome<bool>>();
    KvoServerDiscovery discovery(f.clock, f.http);
    bool failed = false;
    bool done = false;
    QCoro::Task<> checking = discoveryVerifyFor900(discovery, slow.uri, &failed, &done);
    // Fake time moves only once the host has the request, so the 900 ms are tested on a request
    // that is really under way.
    ASSERT_TRUE(kvoRunUntil([&slow] { return slow.queries.size() == 1; }, 30000));
    // Just below the limit; the 2 ms added later make 901, just above it. Events are processed in
    // between so that a timeout firing too early would show.
    f.clock.advance(899);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "still within its time";
    f.clock.advance(2);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    EXPECT_TRUE(failed);
    slow.gate->complete(true); // the late answer finds nobody
    QCoreApplication::processEvents();
}

TEST(ServerDiscoveryScan, ReportsOnlyHostsThatAnswerInTime) {
    DiscoveryFixture f;
    // Only this host should be reported. Each of the others fails in its own way: wrong kind, no
    // teams list, status 404, bad UTF-8, too late, or a body without end.
    DiscoveryFakeHost good(f.clock, "127.0.0.2", discoveryState("Halle", "srv-a"));
    DiscoveryFakeHost other(f.clock, "127.0.0.3", R"({"serverKind":"other","teams":[]})");
    DiscoveryFakeHost noTeams(f.clock, "127.0.0.3", R"({"serverKind":"sarn-native"})");
    DiscoveryFakeHost missing(f.clock, "127.0.0.4", "{}", 404);
    // 0xc3 opens a two-byte sequence, but 0x28 is no continuation byte. It sits in a field of no
    // interest, so the body has to be refused as a whole.
    DiscoveryFakeHost badUtf8(f.clock, "127.0.0.4",
                              "{\"serverKind\":\"sarn-native\",\"teams\":[],\"x\":\"\xc3\x28\"}");
    DiscoveryFakeHost late(f.clock, "127.0.0.5", discoveryState("Spät", "srv-late"));
    late.gate = std::make_shared<KvoDialogOutcome<bool>>();
    // The clock stands still until a single request is left, so the timeout cannot be what ends
    // this body.
    DiscoveryEndlessHost endless("127.0.0.6");
    // The seed is the good host.
    const QList<QUrl> listed{other.uri, noTeams.uri, missing.uri, badUtf8.uri, late.uri, endless.uri};
    // The third argument replaces the program's candidate source. It captures the list by
    // reference, so the list is declared before the discovery.
    KvoServerDiscovery discovery(f.clock, f.http,
                                 [&listed](const QUrl& seed) { return QList<QUrl>{seed} + listed; });

    QList<KvoRemoteServer> found;
    bool done = false;
    QCoro::Task<> scanning = discoveryScanInto(discovery, good.uri, &found, &done);
    // Everything but the late host has ended in real time; the late one is cut at 900 ms.
    ASSERT_TRUE(
        kvoRunUntil([&] { return late.queries.size() == 1 && discovery.runningRequests() == 1; }, 60000));
    // A server already found does not end the scan while another candidate is still open.
    EXPECT_FALSE(done);
    f.clock.advance(901);
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000));
    // The answer is valid and would add a second server if the scan still listened to it.
    late.gate->complete(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0), (KvoRemoteServer{good.uri, "Halle", "srv-a"}));
    EXPECT_EQ(good.queries.size(), 1);
}

TEST(ServerDiscoveryScan, DisposeEndsTheScanAtOnce) {
    DiscoveryFixture f;
    // Held by pointer because each host passes itself to its server; when the vector grows, only
    // the pointers move.
    std::vector<std::unique_ptr<DiscoveryFakeHost>> hosts;
    QList<QUrl> listed;
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        hosts.push_back(
            std::make_unique<DiscoveryFakeHost>(f.clock, address, discoveryState("Wartet", nullptr)));
        hosts.back()->gate = std::make_shared<KvoDialogOutcome<bool>>();
        listed.append(hosts.back()->uri);
    }
    auto discovery =
        std::make_unique<KvoServerDiscovery>(f.clock, f.http, [&listed](const QUrl&) { return listed; });
    QList<KvoRemoteServer> found;
    bool done = false;
    QCoro::Task<> scanning = discoveryScanInto(*discovery, listed.at(0), &found, &done);
    // Moves on only when each request is held at its gate, so dispose meets five open requests and
    // no finished ones.
    ASSERT_TRUE(kvoRunUntil(
        [&hosts] {
            return std::all_of(hosts.begin(), hosts.end(),
                               [](const auto& h) { return h->queries.size() == 1; });
        },
        30000));
    EXPECT_EQ(discovery->runningRequests(), 5);
    // The scan task is still suspended when the discovery is closed and destroyed. It has to end
    // all the same, and the clock is never advanced here to help it.
    discovery->dispose();
    discovery.reset();
    ASSERT_TRUE(kvoRunUntil([&done] { return done; }, 30000)) << "no fake time passed";
    for (const auto& host : hosts) {
        host->gate->complete(true); // the late answers find nobody
    }
    QCoreApplication::processEvents();
    // All five answers were valid servers, so an empty list shows that none was reported after
    // dispose.
    EXPECT_TRUE(found.isEmpty());
}
