// Pellar's discovery on a fake page: only the addresses of the candidate source are probed (here
// fake hosts on 127.0.0.x); listed hosts connect at once, the others are asked once per run.
#include "kvo_dripping_server.h"
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "server/kvo_display_name.h"
#include "store/kvo_dialog_outcome.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// A host answering the discovery probe with its state; counts the requests.
class DiscoveryHost final : public KvoHttpHandler {
public:
    DiscoveryHost(KvoClock& clock, const char* address, const char* serverId)
        : m_clock(clock), m_server(*this, clock) {
        EXPECT_TRUE(m_server.start(QHostAddress(QString::fromLatin1(address)), 0));
        base = QStringLiteral("http://%1:%2").arg(QString::fromLatin1(address)).arg(m_server.serverPort());
        state = KvoJson::object({{"serverKind", "sarn-native"},
                                 {"pellarServerId", serverId},
                                 {"hostName", std::string("Halle ") + serverId},
                                 {"teams", KvoJson::array()}});
    }
    QString base;
    KvoJson state;
    // Sent as it is instead of the state when not empty.
    QByteArray rawBody;
    // Called with every request before it is answered.
    std::function<void()> onRequest;
    int requests = 0;
    int probes = 0;
    // This many probes are answered only after 2 s, later than the prober waits.
    int lateProbes = 0;
    // Answers 503 to everything (a host restarting, or gone from the network).
    bool down = false;
    QByteArray firstTarget;
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) override {
        ++requests;
        probes += request.target.contains("pellarDiscovery=1") ? 1 : 0;
        if (firstTarget.isEmpty()) {
            firstTarget = request.target;
        }
        if (onRequest) {
            onRequest();
        }
        if (down) {
            co_return KvoHttpServerResponse::error(503, QStringLiteral("down"));
        }
        if (lateProbes > 0 && request.target.contains("pellarDiscovery=1")) {
            --lateProbes;
            co_await m_clock.delay(2000);
        }
        co_return rawBody.isEmpty() ? KvoHttpServerResponse::json(state)
                                    : KvoHttpServerResponse::jsonText(rawBody);
    }
    QUrl url() const { return QUrl(base); }

private:
    KvoClock& m_clock;
    KvoHttpServer m_server;
};

// The pairing question answered from a list (decline when it is empty); records every question.
// With holdNext the next question stays open until held is completed.
class DiscoveryPairingAnswers final : public KvoPellarPairingDialogs {
public:
    struct Question {
        QString hostName;
        QString address;
        bool automaticPossible;
    };
    QList<Question> asked;
    std::deque<std::optional<KvoPellarPairingChoice>> answers;
    bool holdNext = false;
    std::shared_ptr<KvoDialogOutcome<KvoPellarPairingChoice>> held;

    QCoro::Task<std::optional<KvoPellarPairingChoice>> askPellarPairing(QString hostName, QString address,
                                                                        bool automaticPossible) override {
        asked.append({hostName, address, automaticPossible});
        if (holdNext) {
            holdNext = false;
            held = std::make_shared<KvoDialogOutcome<KvoPellarPairingChoice>>();
            auto waiting = kvoWaitFor(held);
            co_return co_await waiting;
        }
        if (answers.empty()) {
            co_return KvoPellarPairingChoice::decline;
        }
        const std::optional<KvoPellarPairingChoice> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
};

// A fixture whose sweeps ask the recorded pairing answers.
struct DiscoveryFixture : KvoPellarFixture {
    DiscoveryFixture() { sync.setPairingDialogs(&pairing); }
    DiscoveryPairingAnswers pairing;

    // Runs one sweep to its end, moving the fake clock over the pauses between batches.
    void sweep() {
        kvoWaitWhileIdling(sync._discoverPellarPeer(), [this]() { clock.advance(1); });
    }
    // Lets the runs, checks and sweeps the sweep started come to their end, moving the clock 1 ms
    // per idle turn (less than a heartbeat period in all).
    bool settle() {
        for (int turn = 0; turn < 3000; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!sync._pellarSyncRunning && !sync._pellarHeartbeatRunning && !sync._pellarDiscoveryRunning) {
                return true;
            }
            clock.advance(1);
        }
        return false;
    }
};

TEST(PellarDiscovery, ConnectsListedHostsAtOnceAndAsksForTheOthers) {
    DiscoveryFixture f;
    DiscoveryHost listed(f.clock, "127.0.0.2", "kvo-b");
    DiscoveryHost other(f.clock, "127.0.0.3", "kvo-c");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.discoveryAddresses = {other.url(), listed.url(), QUrl("http://127.0.0.4:1")};

    f.sweep();
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({listed.base}));
    EXPECT_EQ(f.sync._pellarPeerAddress, listed.base);
    EXPECT_EQ(*f.sync._pellarPeerAddressByServerId.find("kvo-b"), listed.base);
    EXPECT_TRUE(f.host.logs.contains("Pellar: Automatisch mit Halle kvo-b verbunden: " + listed.base));
    ASSERT_EQ(f.pairing.asked.size(), 1) << "only the unlisted host is asked";
    EXPECT_EQ(f.pairing.asked[0].address, other.base);
    EXPECT_EQ(f.pairing.asked[0].hostName, "Halle kvo-c");
    EXPECT_TRUE(f.pairing.asked[0].automaticPossible);
    EXPECT_TRUE(f.host.logs.contains("Pellar: Verbindung für diese Sitzung abgelehnt: " + other.base));
    EXPECT_TRUE(listed.firstTarget.startsWith("/api/state?pellarDiscovery=1&t="));
    ASSERT_NE(f.sync._pellarHeartbeatTimer, nullptr) << "a sweep that connected restarts the heartbeat";
    // The heartbeat's check and the run with the connected host reach it too; the fresh sweep of
    // the restart asks nobody again.
    ASSERT_TRUE(f.settle());
    EXPECT_GE(listed.requests - listed.probes, 2);
    EXPECT_EQ(f.pairing.asked.size(), 1);
    EXPECT_FALSE(f.sync._pellarPairingDialogOpen);
}

// One sweep to its end; the probes each host had got by then (a sweep that connects starts a fresh
// one as it ends, whose probes do not count here).
QCoro::Task<> sweepCountingProbes(KvoPellarSync* sync, const DiscoveryHost* first, int* firstProbes,
                                  const DiscoveryHost* second, int* secondProbes) {
    co_await sync->_discoverPellarPeer();
    *firstProbes = first->probes;
    *secondProbes = second->probes;
}

// A probe that gets no answer in time is repeated once, after the pass, while a host listed for
// automatic connection is still missing; a busy peer is then found in the same sweep.
// A found host's name reaches the question, the log and the dialog cleaned and bounded like every
// host name; a name with nothing left shows the probed host.
TEST(PellarDiscovery, FoundHostNamesAreCleanedBeforeTheQuestionShowsThem) {
    DiscoveryFixture f;
    DiscoveryHost hostile(f.clock, "127.0.0.2", "kvo-b");
    hostile.state["hostName"] = "\u202e\u2066 <b>Halle</b>\n B\u2069\u0085" + std::string(100, 'x');
    DiscoveryHost empty(f.clock, "127.0.0.3", "kvo-c");
    empty.state["hostName"] = "\u200e\u2028\t";
    f.discoveryAddresses = {hostile.url(), empty.url()};

    f.sweep();
    ASSERT_EQ(f.pairing.asked.size(), 2);
    EXPECT_EQ(f.pairing.asked[0].hostName,
              QStringLiteral("<b>Halle</b> B ") + QString(kvoHostNameMaxLength - 15, QLatin1Char('x')));
    EXPECT_EQ(f.pairing.asked[1].hostName, QStringLiteral("127.0.0.3"));
}

TEST(PellarDiscovery, AddressesWithoutAnAnswerAreProbedOnceMoreWhileAListedHostIsMissing) {
    struct Case {
        const char* name;
        bool listed;         // the late host is listed for automatic connection
        int lateProbes;      // of the late host
        bool otherListed;    // a second, punctual host is listed too
        int expectedProbes;  // of the late host
        bool lateConnected;
    };
    const Case cases[] = {
        {"listed, late once", true, 1, false, 2, true},
        {"listed, late twice: given up", true, 2, false, 2, false},
        {"not listed", false, 1, false, 1, false},
        {"the listed host answered", false, 1, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscoveryFixture f;
        DiscoveryHost late(f.clock, "127.0.0.2", "kvo-b");
        DiscoveryHost punctual(f.clock, "127.0.0.3", "kvo-c");
        late.lateProbes = c.lateProbes;
        if (c.listed) {
            f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
        }
        if (c.otherListed) {
            f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-c"));
        }
        f.discoveryAddresses = {late.url(), punctual.url()};
        int lateProbes = -1;
        int punctualProbes = -1;
        kvoWaitWhileIdling(sweepCountingProbes(&f.sync, &late, &lateProbes, &punctual, &punctualProbes),
                           [&f]() { f.clock.advance(1); });
        EXPECT_EQ(lateProbes, c.expectedProbes);
        EXPECT_EQ(punctualProbes, 1);
        EXPECT_EQ(f.sync._pellarPeers.contains(late.base), c.lateConnected);
        EXPECT_EQ(f.sync._pellarPeers.contains(punctual.base), c.otherListed);
        // The late answers are sent (to nobody) before the hosts go.
        f.clock.advance(2500);
        ASSERT_TRUE(f.settle());
    }
}

// A device among the candidates that answers a probe's head and then a byte every 2 s: its probe
// gives up with the probe's time, the sweep ends, and the next sweep finds the paired host.
TEST(PellarDiscovery, ADeviceThatDripsItsAnswerDoesNotHoldUpTheSweep) {
    DiscoveryFixture f;
    KvoDrippingServer dripping(f.clock, QStringLiteral("127.0.0.2"));
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.discoveryAddresses = {QUrl(dripping.base())};

    f.sync._startPellarDiscovery();
    ASSERT_TRUE(f.sync._pellarDiscoveryRunning);
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 30000, [&f]() { return !f.sync._pellarDiscoveryRunning; }));
    EXPECT_EQ(dripping.requestsTo("/api/state"), 2)
        << "probed, and once more while the paired host is missing";
    EXPECT_EQ(f.sync._pellarStatus, "Nicht verbunden");

    DiscoveryHost paired(f.clock, "127.0.0.3", "kvo-b");
    f.discoveryAddresses.append(paired.url());
    ASSERT_TRUE(kvoAdvanceUntil(f.clock, 70000, [&]() { return f.sync._pellarPeers.contains(paired.base); }));
    EXPECT_EQ(dripping.requestsTo("/api/state"), 3);
    ASSERT_TRUE(f.settle());
}

// While the program starts its loop is too busy to read a probe's answer in time: the first sweep
// (and its period) waits for the end of the start, which then sweeps at once.
TEST(PellarDiscovery, FirstSweepWaitsForTheEndOfTheStart) {
    DiscoveryFixture f;
    DiscoveryHost listed(f.clock, "127.0.0.2", "kvo-b");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.discoveryAddresses = {listed.url()};
    f.host.startupDone = false;

    f.sync._startPellarHeartbeat();
    EXPECT_EQ(f.sync._pellarDiscoveryTimer, nullptr) << "no period runs yet";
    ASSERT_TRUE(f.settle());
    f.clock.advance(120'000);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(listed.probes, 0) << "nothing is probed during the start";
    EXPECT_TRUE(f.sync._pellarPeers.isEmpty());

    f.host.startupDone = true;
    f.sync._pellarStartupFinished();
    ASSERT_NE(f.sync._pellarDiscoveryTimer, nullptr);
    EXPECT_EQ(f.sync._pellarDiscoveryTimer->interval(), 60'000);
    EXPECT_TRUE(kvoPellarDrain([&]() { return f.sync._pellarPeers.contains(listed.base); }))
        << "the sweep at the end of the start connects the listed host";
    EXPECT_GE(listed.probes, 1);
    ASSERT_TRUE(f.settle());

    // Once started, a later end of the start (there is none) or a second call changes nothing.
    const int probes = listed.probes;
    f.sync._pellarStartupFinished();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(listed.probes, probes);
}

TEST(PellarDiscovery, ProbesNothingWithoutCandidatesAndInTestProgramsByDefault) {
    DiscoveryFixture f;
    DiscoveryHost host(f.clock, "127.0.0.2", "kvo-b");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.sweep();
    EXPECT_EQ(host.requests, 0);
    EXPECT_TRUE(f.sync._pellarPeers.isEmpty());

    // Without a source of its own a Pellar object probes nothing, whatever the environment says.
    const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS", host.base);
    KvoPellarSync plain(KvoPellarSyncDeps{
        .clock = f.clock, .preferences = f.preferences, .random = f.random, .host = f.host});
    plain._pellarServerId = QStringLiteral("kvo-self");
    plain._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    EXPECT_TRUE(plain._pellarDiscoveryCandidates().isEmpty());
    kvoWait(plain._discoverPellarPeer());
    EXPECT_EQ(host.requests, 0);
    EXPECT_TRUE(plain._pellarPeers.isEmpty());
}

TEST(PellarDiscovery, IgnoresForeignHostsItselfAndKnownPeersWithoutAsking) {
    DiscoveryFixture f;
    DiscoveryHost otherKind(f.clock, "127.0.0.2", "kvo-b");
    otherKind.state["serverKind"] = "other";
    DiscoveryHost noTeams(f.clock, "127.0.0.3", "kvo-c");
    noTeams.state["teams"] = 3;
    DiscoveryHost itself(f.clock, "127.0.0.4", "kvo-self");
    DiscoveryHost known(f.clock, "127.0.0.5", "kvo-e");
    f.sync._pellarPeers.insert(known.base);
    f.sync._pellarPeerAddress = known.base;
    f.sync._pellarStatus = QStringLiteral("Bereit");
    f.discoveryAddresses = {otherKind.url(), noTeams.url(), itself.url(), known.url()};

    kvoWait(f.sync._discoverPellarPeer());
    for (const DiscoveryHost* host : {&otherKind, &noTeams, &itself, &known}) {
        EXPECT_EQ(host->probes, 1) << host->base.toStdString();
    }
    EXPECT_TRUE(f.pairing.asked.isEmpty());
    EXPECT_TRUE(f.sync._pellarPairingAsked.isEmpty());
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({known.base}));
    EXPECT_EQ(f.sync._pellarStatus, "Bereit") << "a sweep beside a working peer leaves the status";
    EXPECT_EQ(f.sync._pellarHeartbeatTimer, nullptr) << "nothing connected, nothing restarted";

    const std::optional<KvoPellarCandidate> unnamed = kvoPellarCandidateFromState(
        QUrl("http://127.0.0.2:8000"),
        KvoJson::object({{"serverKind", "sarn-native"}, {"teams", KvoJson::array()}}), "kvo-self");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->hostName, "127.0.0.2");
}

TEST(PellarDiscovery, ListedHostOnANewAddressReplacesItsOldAddressAndBackoff) {
    DiscoveryFixture f;
    const QString old = QStringLiteral("http://127.0.0.9:8000");
    DiscoveryHost moved(f.clock, "127.0.0.3", "kvo-b");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.sync._pellarPeers.insert(old);
    f.sync._pellarPeerAddress = old;
    f.sync._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"), old);
    f.sync._pellarFailureCounts.insertOrAssign(old, 3);
    f.sync._pellarNextRetryAt.insertOrAssign(old, f.clock.nowMicros() + 60'000'000);
    f.sync._pellarStatus = QStringLiteral("Nicht erreichbar");
    f.discoveryAddresses = {moved.url()};

    f.sweep();
    EXPECT_TRUE(f.pairing.asked.isEmpty()) << "no dialog for a listed host";
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({moved.base}));
    EXPECT_EQ(f.sync._pellarPeerAddress, moved.base);
    EXPECT_EQ(*f.sync._pellarPeerAddressByServerId.find("kvo-b"), moved.base);
    EXPECT_FALSE(f.sync._pellarFailureCounts.contains(old));
    EXPECT_FALSE(f.sync._pellarNextRetryAt.contains(old));
    EXPECT_TRUE(f.host.logs.contains("Pellar: Automatisch mit Halle kvo-b verbunden: " + moved.base));
    ASSERT_TRUE(f.settle());
}

// A device that answers with the id of a connected peer is not taken in the peer's place while the
// peer answers at its address, whichever way the device turns up: on the scan list, as the sender
// of a batch, or by a sync run with its address. Once the peer has not answered for the window, the
// id moves, as a host that changed its address is found again.
TEST(PellarDiscovery, AnAnsweringPeersIdIsNotMovedToADeviceThatClaimsIt) {
    enum class Path { sweep, batch, syncRun };
    struct Case {
        const char* name;
        Path path;
        bool peerSilent;
    };
    const Case cases[] = {
        {"scan list", Path::sweep, false},
        {"batch sender", Path::batch, false},
        {"sync run", Path::syncRun, false},
        {"scan list, peer silent", Path::sweep, true},
        {"batch sender, peer silent", Path::batch, true},
        {"sync run, peer silent", Path::syncRun, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DiscoveryFixture f;
        auto peer = std::make_unique<DiscoveryHost>(f.clock, "127.0.0.2", "kvo-b");
        DiscoveryHost impostor(f.clock, "127.0.0.3", "kvo-b");
        const QString peerBase = peer->base;
        f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
        f.discoveryAddresses = {peer->url()};
        f.sweep();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.sync._pellarPeers.values(), QStringList({peerBase}));
        if (row.peerSilent) {
            peer.reset();
            f.clock.advance(kvoPellarPeerAnsweringWindowMs);
            ASSERT_TRUE(f.settle());
        }

        f.discoveryAddresses = {impostor.url()};
        bool accepted = false;
        switch (row.path) {
        case Path::sweep:
            f.sweep();
            break;
        case Path::batch:
            accepted = kvoWait(
                f.sync._pellarBatchSenderAccepted(QStringLiteral("kvo-b"), QStringLiteral("127.0.0.3")));
            break;
        case Path::syncRun:
            kvoWait(f.sync._runPellarSync(true, impostor.base));
            break;
        }
        ASSERT_TRUE(f.settle());
        const QString expected = row.peerSilent ? impostor.base : peerBase;
        EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({expected}));
        ASSERT_TRUE(f.sync._pellarPeerAddressByServerId.find("kvo-b"));
        EXPECT_EQ(*f.sync._pellarPeerAddressByServerId.find("kvo-b"), expected);
        if (row.path == Path::batch) {
            EXPECT_EQ(accepted, row.peerSilent);
        }
        EXPECT_GE(impostor.requests, 1) << "the device was asked";
        EXPECT_TRUE(f.pairing.asked.isEmpty());
    }
}

// The address where a peer was paired takes its id back when it answers again, from a device that
// took the id while the peer was silent (the device is dropped and logged), whether the peer turns
// up on the scan list or as the sender of a batch. An address where the id has answered for long
// becomes its home instead: the old address no longer takes it back.
TEST(PellarDiscovery, ThePeersHomeAddressTakesItsIdBack) {
    enum class Path { sweep, batch };
    struct Case {
        const char* name;
        Path path;
        bool deviceAnsweredLong;
    };
    const Case cases[] = {
        {"scan list", Path::sweep, false},
        {"batch sender", Path::batch, false},
        {"scan list, device answered long", Path::sweep, true},
        {"batch sender, device answered long", Path::batch, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DiscoveryFixture f;
        DiscoveryHost peer(f.clock, "127.0.0.2", "kvo-b");
        DiscoveryHost device(f.clock, "127.0.0.3", "kvo-b");
        f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
        f.discoveryAddresses = {peer.url()};
        f.sweep();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.sync._pellarPeers.values(), QStringList({peer.base}));

        // The peer is silent for the window; the device takes its id.
        peer.down = true;
        f.clock.advance(kvoPellarPeerAnsweringWindowMs);
        ASSERT_TRUE(f.settle());
        f.discoveryAddresses = {device.url()};
        f.sweep();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.sync._pellarPeers.values(), QStringList({device.base}));
        if (row.deviceAnsweredLong) {
            // The heartbeat (every 5 s) hears the device for longer than the home time; the clock
            // stops at each check so that its request is answered in time.
            for (std::int64_t passed = 0; passed <= kvoPellarPeerHomeAfterMs; passed += 5000) {
                f.clock.advance(5000);
                ASSERT_TRUE(f.settle());
            }
            ASSERT_EQ(f.sync._pellarPeers.values(), QStringList({device.base}));
        }

        // The peer answers again; the device still answers too.
        peer.down = false;
        const int deviceRequests = device.requests;
        bool accepted = false;
        switch (row.path) {
        case Path::sweep:
            f.discoveryAddresses = {device.url(), peer.url()};
            f.sweep();
            break;
        case Path::batch:
            f.discoveryAddresses = {peer.url()};
            accepted = kvoWait(
                f.sync._pellarBatchSenderAccepted(QStringLiteral("kvo-b"), QStringLiteral("127.0.0.2")));
            break;
        }
        ASSERT_TRUE(f.settle());
        const QString expected = row.deviceAnsweredLong ? device.base : peer.base;
        EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({expected}));
        ASSERT_TRUE(f.sync._pellarPeerAddressByServerId.find("kvo-b"));
        EXPECT_EQ(*f.sync._pellarPeerAddressByServerId.find("kvo-b"), expected);
        EXPECT_EQ(f.sync._pellarPeerAddress, expected);
        if (row.path == Path::batch) {
            EXPECT_EQ(accepted, !row.deviceAnsweredLong);
        }
        const QString dropped = "Pellar: " + device.base +
                                " hatte die Server-ID des Partners übernommen, der wieder unter " +
                                peer.base + " antwortet; getrennt.";
        EXPECT_EQ(f.host.logs.contains(dropped), !row.deviceAnsweredLong);
        if (row.path == Path::sweep) {
            EXPECT_GT(device.requests, deviceRequests) << "the device answered meanwhile";
        }

        // Later the device is refused while the peer answers (and the other way round).
        f.discoveryAddresses = {device.url(), peer.url()};
        f.sweep();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({expected}));
        EXPECT_TRUE(f.pairing.asked.isEmpty());
    }
}

TEST(PellarDiscovery, DeclinedHostIsNotAskedAgainOnAnotherAddress) {
    DiscoveryFixture f;
    DiscoveryHost first(f.clock, "127.0.0.2", "kvo-c");
    DiscoveryHost later(f.clock, "127.0.0.3", " kvo-c ");
    f.discoveryAddresses = {first.url()};
    f.sweep();
    ASSERT_EQ(f.pairing.asked.size(), 1);
    EXPECT_TRUE(f.sync._pellarPairingAsked.contains("server:kvo-c"));
    EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
    EXPECT_EQ(f.sync._pellarStatus, "Nicht verbunden");

    f.discoveryAddresses = {later.url(), first.url()};
    f.sweep();
    EXPECT_EQ(later.probes, 1);
    EXPECT_EQ(f.pairing.asked.size(), 1) << "the key is the server id, whatever the address";
    EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
}

TEST(PellarDiscovery, HostWithoutIdIsAskedWithoutTheAutomaticChoiceUnderItsAddress) {
    DiscoveryFixture f;
    DiscoveryHost anonymous(f.clock, "127.0.0.4", "");
    anonymous.state["hostName"] = "  ";
    f.pairing.answers = {KvoPellarPairingChoice::session};
    f.discoveryAddresses = {anonymous.url()};

    f.sweep();
    ASSERT_EQ(f.pairing.asked.size(), 1);
    EXPECT_FALSE(f.pairing.asked[0].automaticPossible);
    EXPECT_EQ(f.pairing.asked[0].hostName, "127.0.0.4") << "a blank name shows the address's host";
    EXPECT_EQ(f.sync._pellarPairingAsked.values(), QStringList({"address:" + anonymous.base}));
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({anonymous.base}));
    EXPECT_EQ(f.sync._pellarPeerAddress, anonymous.base);
    EXPECT_TRUE(f.host.logs.contains("Pellar: Für diese Sitzung mit 127.0.0.4 verbunden: " + anonymous.base));
    EXPECT_TRUE(f.sync._pellarAutoConnectServerIds.isEmpty());
    ASSERT_TRUE(f.settle());
}

TEST(PellarDiscovery, ConnectWhenAvailableIsRememberedSortedAndConnectsAutomatically) {
    DiscoveryFixture f;
    DiscoveryHost host(f.clock, "127.0.0.2", "kvo-d");
    f.sync._rememberPellarAutoConnect(QStringLiteral(" kvo-z "));
    f.sync._rememberPellarAutoConnect(QStringLiteral("  "));
    f.pairing.answers = {KvoPellarPairingChoice::automatic};
    f.discoveryAddresses = {host.url()};

    f.sweep();
    EXPECT_EQ(f.preferences.getStringList("kvo_pellar_auto_connect_server_ids_v1"),
              QStringList({"kvo-d", "kvo-z"}));
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({host.base}));
    EXPECT_TRUE(f.host.logs.contains("Pellar: Automatisch mit Halle kvo-d verbunden: " + host.base));
    ASSERT_TRUE(f.settle());
}

TEST(PellarDiscovery, QuestionIsNotShownWhileItCannotBeAndTheHostIsAskedLater) {
    const KvoPellarCandidate found{QUrl("http://127.0.0.2:8000"), "Halle B", "kvo-b"};
    struct Case {
        const char* name;
        std::function<void(DiscoveryFixture&)> arrange;
    };
    const Case cases[] = {
        {"page off screen", [](DiscoveryFixture& f) { f.host.mounted = false; }},
        {"something plays", [](DiscoveryFixture& f) { f.host.busy = true; }},
        {"a notice or offer is open", [](DiscoveryFixture& f) { f.sync._pellarNoticeOpen = true; }},
        {"another pairing question is open",
         [](DiscoveryFixture& f) { f.sync._pellarPairingDialogOpen = true; }},
        {"no place to ask", [](DiscoveryFixture& f) { f.sync.setPairingDialogs(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscoveryFixture f;
        c.arrange(f);
        EXPECT_FALSE(kvoWait(f.sync._confirmDiscoveredPellarPeer(found)));
        EXPECT_TRUE(f.pairing.asked.isEmpty());
        EXPECT_TRUE(f.sync._pellarPairingAsked.isEmpty()) << "not recorded, so a later sweep asks";
        EXPECT_TRUE(f.sync._pellarPeers.isEmpty());
    }
}

TEST(PellarDiscovery, WorkHeldBackByTheQuestionGetsItsTurnAfterEveryAnswer) {
    const KvoPellarCandidate found{QUrl("http://127.0.0.2:8000"), "Halle B", "kvo-b"};
    const std::optional<KvoPellarPairingChoice> answers[] = {KvoPellarPairingChoice::decline,
                                                             KvoPellarPairingChoice::session,
                                                             KvoPellarPairingChoice::automatic, std::nullopt};
    for (const std::optional<KvoPellarPairingChoice>& answer : answers) {
        SCOPED_TRACE(answer ? static_cast<int>(*answer) : -1);
        DiscoveryFixture f;
        // A stored cut conflict of a team this host does not have: its resolution just drops it.
        f.sync._pellarCutConflicts = {KvoJson::object({{"teamId", "elsewhere"}, {"cutId", "c1"}})};
        f.pairing.answers = {answer};
        const bool connected = kvoWait(f.sync._confirmDiscoveredPellarPeer(found));
        EXPECT_EQ(connected,
                  answer == KvoPellarPairingChoice::session || answer == KvoPellarPairingChoice::automatic);
        EXPECT_TRUE(f.sync._pellarCutConflicts.empty()) << "the held-back resolution ran";
        EXPECT_FALSE(f.sync._pellarPairingDialogOpen);
        EXPECT_EQ(f.sync._pellarPairingAsked.values(), QStringList({"server:kvo-b"}));
    }
}

TEST(PellarDiscovery, SweepWaitsWhileTheQuestionIsOpen) {
    DiscoveryFixture f;
    DiscoveryHost asked(f.clock, "127.0.0.2", "kvo-b");
    DiscoveryHost next(f.clock, "127.0.0.3", "kvo-c");
    f.pairing.holdNext = true;
    f.discoveryAddresses = {asked.url(), next.url()};
    // A dialog that ends without an answer counts as "no".
    f.pairing.answers = {std::nullopt};

    QCoro::Task<> sweeping = f.sync._discoverPellarPeer();
    ASSERT_TRUE(kvoPellarDrain([&]() { return f.pairing.held != nullptr; }));
    EXPECT_TRUE(f.sync._pellarPairingDialogOpen);
    EXPECT_TRUE(f.sync._pellarDiscoveryRunning);
    EXPECT_EQ(f.pairing.asked.size(), 1) << "the second host waits for the first answer";
    kvoWait(f.sync._discoverPellarPeer());
    EXPECT_EQ(asked.probes, 1) << "a sweep during a sweep does nothing";

    f.pairing.held->complete(KvoPellarPairingChoice::session);
    kvoWait(std::move(sweeping));
    EXPECT_FALSE(f.sync._pellarPairingDialogOpen);
    ASSERT_EQ(f.pairing.asked.size(), 2);
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({asked.base}));
    EXPECT_TRUE(f.host.logs.contains("Pellar: Verbindung für diese Sitzung abgelehnt: " + next.base));
    ASSERT_TRUE(f.settle());
}

TEST(PellarDiscovery, PlaybackPausesTheSweepAndShowsItOnlyWithoutAWorkingPeer) {
    struct Case {
        const char* name;
        QString primary;
        QString status;
        QString expected;
    };
    const Case cases[] = {
        {"no primary address", "", "Nicht verbunden", "Suche pausiert"},
        {"peers unreachable", "http://127.0.0.9:8000", "Nicht erreichbar", "Suche pausiert"},
        {"a working peer", "http://127.0.0.9:8000", "Bereit", "Bereit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscoveryFixture f;
        DiscoveryHost host(f.clock, "127.0.0.2", "kvo-b");
        f.discoveryAddresses = {host.url()};
        f.sync._pellarPeerAddress = c.primary;
        f.sync._pellarStatus = c.status;
        f.host.busy = true;
        kvoWait(f.sync._discoverPellarPeer());
        EXPECT_EQ(host.requests, 0);
        EXPECT_EQ(f.sync._pellarStatus, c.expected);
        EXPECT_FALSE(f.sync._pellarDiscoveryRunning);
    }

    // Playback that starts during a sweep stops it before the next batch.
    DiscoveryFixture f;
    DiscoveryHost first(f.clock, "127.0.0.2", "kvo-b");
    DiscoveryHost ninth(f.clock, "127.0.0.3", "kvo-c");
    first.onRequest = [&]() { f.host.busy = true; };
    f.discoveryAddresses = {first.url()};
    for (int port = 1; port <= 7; ++port) {
        f.discoveryAddresses.append(QUrl(QStringLiteral("http://127.0.0.4:%1").arg(port)));
    }
    f.discoveryAddresses.append(ninth.url());
    f.sweep();
    EXPECT_EQ(first.probes, 1);
    EXPECT_EQ(ninth.requests, 0) << "the second batch is not probed";
    EXPECT_TRUE(f.pairing.asked.isEmpty()) << "nobody is asked while something plays";
    EXPECT_EQ(f.sync._pellarStatus, "Suche pausiert");
    EXPECT_FALSE(f.sync._pellarDiscoveryRunning);
}

TEST(PellarDiscovery, SecondBatchWaitsForThePauseAfterTheFirst) {
    DiscoveryFixture f;
    DiscoveryHost ninth(f.clock, "127.0.0.3", "kvo-c");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-c"));
    for (int port = 1; port <= 8; ++port) {
        f.discoveryAddresses.append(QUrl(QStringLiteral("http://127.0.0.4:%1").arg(port)));
    }
    f.discoveryAddresses.append(ninth.url());
    const std::int64_t startedAt = f.clock.monotonicMicros();
    std::optional<std::int64_t> ninthProbedAt;
    ninth.onRequest = [&]() { ninthProbedAt = f.clock.monotonicMicros(); };

    // The first batch fails at once (nothing listens there); the clock moves 1 ms per idle turn.
    QCoro::Task<> sweeping = f.sync._discoverPellarPeer();
    EXPECT_EQ(f.sync._pellarStatus, "Suche...");
    kvoWaitWhileIdling(std::move(sweeping), [&]() { f.clock.advance(1); });
    ASSERT_TRUE(ninthProbedAt);
    EXPECT_GE(*ninthProbedAt - startedAt, 40'000) << "the second batch waits 40 ms after the first";
    EXPECT_EQ(ninth.probes, 1);
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({ninth.base}));
    ASSERT_TRUE(f.settle());
}

TEST(PellarDiscovery, TwoConnectedHostsStartOneRunAtOnceAndTheHeartbeatReachesBoth) {
    DiscoveryFixture f;
    DiscoveryHost b(f.clock, "127.0.0.2", "kvo-b");
    DiscoveryHost c(f.clock, "127.0.0.3", "kvo-c");
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    f.sync._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-c"));
    // A manual run clears its peer's backoff when it starts: the marks show which runs started.
    f.sync._pellarFailureCounts.insertOrAssign(b.base, 1);
    f.sync._pellarFailureCounts.insertOrAssign(c.base, 1);
    f.discoveryAddresses = {b.url(), c.url()};

    f.sweep();
    EXPECT_EQ(f.sync._pellarPeers.values(), QStringList({b.base, c.base}));
    EXPECT_EQ(f.sync._pellarPeerAddress, c.base) << "each connection becomes the primary address";
    EXPECT_FALSE(f.sync._pellarFailureCounts.contains(b.base)) << "the run with the first host started";
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.sync._pellarFailureCounts.contains(c.base)) << "the second run was dropped, not queued";
    EXPECT_GE(c.requests - c.probes, 1) << "the heartbeat's check reached the second host";
}

TEST(PellarDiscovery, ProbeReadsAtMost16MiBOfBody) {
    constexpr qsizetype limit = 16 * 1024 * 1024;
    struct Case {
        const char* name;
        qsizetype bodySize;
        bool found;
    };
    const Case cases[] = {{"exactly the limit", limit, true}, {"one byte more", limit + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscoveryFixture f;
        DiscoveryHost host(f.clock, "127.0.0.2", "kvo-b");
        // A valid state document padded with blanks to the size.
        host.rawBody = QByteArray(R"({"serverKind":"sarn-native","pellarServerId":"kvo-b","teams":[]})");
        host.rawBody.append(QByteArray(c.bodySize - host.rawBody.size(), ' '));
        EXPECT_EQ(kvoWait(f.sync._probePellarCandidate(host.url())).has_value(), c.found);
    }
}

} // namespace
