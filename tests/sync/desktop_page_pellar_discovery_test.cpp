// The page's side of Pellar's LAN discovery: a test program never sweeps, and the control center's
// "Sync Debug" route shows the Pellar state to this machine only.
#include "kvo_counting_listener.h"
#include "kvo_fake_window.h"
#include "kvo_pellar_test_support.h"
#include "kvo_raw_http_client.h"
#include "kvo_task_wait.h"

#include "server/kvo_host_server.h"
#include "server/kvo_json_request.h"
#include "server/kvo_server_router.h"
#include "sync/kvo_pellar_sync.h"
#include "sync/kvo_pellar_sync_debug.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

int discoverySweeps(const KvoTestPage& t) {
    return t.page->_pellar->_pellarSyncDebugDocument()["discovery"]["sweeps"].get<int>();
}

// Loads the settings (which asks for heartbeat and discovery), ends the start as the boot does, and
// lets two discovery periods pass.
void sweepLoadAndWait(KvoTestPage& t) {
    kvoWait(t.page->_loadDesktopSettings());
    // An ASSERT that fails here returns from this helper and not from the test that called it; the
    // test then goes on with its own checks.
    ASSERT_FALSE(t.page->_pellar->_pellarServerId.isEmpty()) << "a sweep needs the own id";
    kvoRunFor(t, 200);
    EXPECT_EQ(discoverySweeps(t), 0) << "no sweep before the start has ended";
    // The flag and the call below stand in for the end of a boot, which sets the first sweep free.
    // The two clock steps of 60'000 ms bring one more each, so a caller can expect three.
    t.page->_bootDone = true;
    t.page->_pellar->_pellarStartupFinished();
    kvoRunFor(t, 200);
    t.clock.advance(60'000);
    kvoRunFor(t, 200);
    t.clock.advance(60'000);
    kvoRunFor(t, 200);
}

TEST(DesktopPagePellarDiscovery, PageInATestProgramOpensNoConnectionAfterTheSettingsLoad) {
    // Declared before the page and so destroyed after it: the listener still exists while the page
    // shuts down.
    KvoCountingListener listener;
    // Even with addresses given, the page of a test program has no candidate source.
    const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS", listener.base());
    KvoTestPage t;
    sweepLoadAndWait(t);
    EXPECT_EQ(listener.connections, 0);
    // Zero connections alone would also fit a discovery that never ran. The timer and the count
    // rule that out: a sweep is counted even when it has no candidates.
    EXPECT_NE(t.page->_pellar->_pellarDiscoveryTimer, nullptr) << "the discovery ran its periods";
    const KvoJson quiet = t.page->_pellar->_pellarSyncDebugDocument()["discovery"];
    EXPECT_GE(quiet["sweeps"], 3);
    EXPECT_EQ(quiet["lastCandidateCount"], 0);

    // The listener does count: the program's source probes exactly the given address.
    t.pellarCandidates = kvoPellarProgramCandidates;
    // The source is set before the restart, so that the new start works with it. The helper
    // expects a count of 0 again, so no sweeps may carry over.
    t.restart();
    sweepLoadAndWait(t);
    EXPECT_GE(listener.connections, 2) << "one probe per sweep";
    EXPECT_EQ(t.page->_pellar->_pellarSyncDebugDocument()["discovery"]["lastCandidateCount"], 1);
}

// The page's own boot: the first sweep goes out only after the boot has ended.
TEST(DesktopPagePellarDiscovery, FirstSweepFollowsTheEndOfTheBoot) {
    KvoCountingListener listener;
    const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS", listener.base());
    const KvoScopedEnv nativeIntro("KVO_NATIVE_INTRO_PLAYED", QStringLiteral("1"));
    KvoTestPage t;
    KvoFakeWindow window(t.channels);
    t.pellarCandidates = kvoPellarProgramCandidates;
    t.boot = true;
    t.restart();
    bool serverStarted = false;
    for (int step = 0; step < 300 && !t.page->_bootDone; ++step) {
        kvoRunFor(t, 10);
        serverStarted = serverStarted || t.page->_serverRuns();
        // Asked again because the boot can end inside the kvoRunFor above. In that step the first
        // sweep may already be out, so the two zero checks hold just for steps that end with the
        // boot still going.
        if (!t.page->_bootDone) {
            ASSERT_EQ(listener.connections, 0) << "probed during the boot, at step " << step;
            ASSERT_EQ(discoverySweeps(t), 0) << "at step " << step;
        }
    }
    ASSERT_TRUE(t.page->_bootDone);
    EXPECT_TRUE(serverStarted) << "Pellar was started during the boot";
    // The probe's connection arrives through the loop; bounded only against a hung test.
    QDeadlineTimer deadline(30'000);
    // Waits in real time and leaves t.clock alone, so a slow connection does not bring the next
    // discovery period nearer and the count below can be exactly 1.
    while (listener.connections == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_GT(listener.connections, 0) << "the sweep after the boot";
    EXPECT_EQ(discoverySweeps(t), 1) << "only the sweep at the end of the boot";
    ASSERT_NE(t.page->_pellar->_pellarDiscoveryTimer, nullptr);
}

// Builds a request without a socket, so that the peer address can be chosen freely, also one that
// a client in this process could not connect from.
KvoHttpServerRequest syncDebugRequest(const QByteArray& method, const QHostAddress& peer) {
    KvoHttpServerRequest request;
    request.method = method;
    request.target = "/api/sync_debug";
    kvoSplitRequestTarget(request.target, &request.path, &request.query);
    request.peerAddress = peer;
    return request;
}

// Writes lines with the statuses tag-0 to tag-(count-1), so a status tells which file and line it
// came from. An existing file is replaced.
void syncDebugWriteLines(const QString& path, const QString& tag, int count) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i) {
        file.write(QStringLiteral("{\"status\":\"%1-%2\"}\n").arg(tag).arg(i).toUtf8());
    }
}

TEST(DesktopPagePellarDiscovery, SyncDebugAnswersALoopbackGetOnlyWithTheReadOnlyState) {
    KvoTestPage t;
    KvoPellarSync& pellar = *t.page->_pellar;
    const QString peer = QStringLiteral("http://127.0.0.2:8000");
    const QString other = QStringLiteral("http://127.0.0.3:8000");
    pellar._pellarServerId = QStringLiteral("kvo-host");
    pellar._pellarPeers.insert(peer);
    pellar._pellarPeers.insert(other);
    pellar._pellarPeerAddress = peer;
    // Just the first peer gets a server id. Outbox events name their targets by server id, so none
    // can count as pending for the second peer, which ends with 0.
    pellar._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-b"), peer);
    pellar._pellarFailureCounts.insertOrAssign(other, 2);
    pellar._pellarNextRetryAt.insertOrAssign(other, 1'760'000'030'000'000);
    // Both events target kvo-b, and kvo-b has acknowledged e2: the outbox holds 2 events, of which
    // 1 is pending for that peer.
    pellar._pellarOutbox = {
        KvoJson::object({{"id", "e1"}, {"targetServerIds", {"kvo-b"}}, {"ackedServerIds", KvoJson::array()}}),
        KvoJson::object({{"id", "e2"}, {"targetServerIds", {"kvo-b"}}, {"ackedServerIds", {"kvo-b"}}}),
    };
    pellar._pellarDeferredEvents = {KvoJson::object(
        {{"id", "d1"}, {"type", "team.volumes"}, {"teamId", "a"}, {"payload", {{"volMain", 40}}}})};
    pellar._pellarCutConflicts = {KvoJson::object(), KvoJson::object()};
    QDir().mkpath(pellar._pellarJournalDir());
    // 70 lines in two files against 50 in the answer: the 40 of the newer day and the last 10 of
    // the older. Index 0 is therefore old-20, index 10 is new-0 and index 49 is new-39.
    syncDebugWriteLines(pellar._pellarJournalDir() + "/pellar_2026-12-13.jsonl", "old", 30);
    syncDebugWriteLines(pellar._pellarJournalDir() + "/pellar_2026-12-14.jsonl", "new", 40);

    kvoWait(t.page->hostServer()._startServer());
    ASSERT_TRUE(t.page->_serverRuns());
    RawHttpClient client(kvoServerPort());
    client.send(rawRequest("GET", "/api/sync_debug"));
    const std::optional<RawResponse> answer = client.read();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const KvoJson body = *kvoParseJson(answer->body).value;
    EXPECT_EQ(body["ok"], true);
    EXPECT_EQ(body["serverId"], "kvo-host");
    EXPECT_EQ(body["primaryAddress"], kvoToUtf8(peer));
    ASSERT_EQ(body["peers"].size(), 2u);
    EXPECT_EQ(body["peers"][0]["address"], kvoToUtf8(peer));
    EXPECT_EQ(body["peers"][0]["serverId"], "kvo-b");
    EXPECT_EQ(body["peers"][0]["outboxPending"], 1) << "e2 is acknowledged by it";
    EXPECT_EQ(body["peers"][1]["failureCount"], 2);
    EXPECT_EQ(body["peers"][1]["nextRetryAt"], kvoToUtf8(kvoIsoFromMicros(1'760'000'030'000'000)));
    EXPECT_EQ(body["peers"][1]["outboxPending"], 0);
    EXPECT_EQ(body["outboxCount"], 2);
    ASSERT_EQ(body["deferredEvents"].size(), 1u);
    EXPECT_EQ(body["deferredEvents"][0]["type"], "team.volumes");
    EXPECT_FALSE(body["deferredEvents"][0].contains("payload")) << "no event contents";
    EXPECT_EQ(body["pendingDecisions"]["cutConflicts"], 2);
    ASSERT_EQ(body["journal"].size(), 50u);
    EXPECT_EQ(body["journal"][0]["status"], "old-20") << "the last 50 lines over both days";
    EXPECT_EQ(body["journal"][49]["status"], "new-39");

    struct Case {
        const char* name;
        QByteArray method;
        QHostAddress from;
    };
    // Each row breaks one condition: the first has the right method and a foreign peer, the other
    // two a loopback peer and a method other than GET.
    const Case refused[] = {
        {"GET from the LAN", "GET", QHostAddress(QStringLiteral("192.168.1.20"))},
        {"POST from this machine", "POST", QHostAddress(QStringLiteral("127.0.0.1"))},
        {"DELETE from this machine", "DELETE", QHostAddress(QStringLiteral("127.0.0.1"))},
    };
    KvoServerRouter router(t.clock);
    t.page->hostServer()._installServerRoutes(router);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const KvoHttpServerResponse response = kvoWait(router.handle(syncDebugRequest(c.method, c.from)));
        EXPECT_EQ(response.status, 403);
        EXPECT_FALSE(response.body.contains("kvo-host"));
    }
    const KvoHttpServerResponse local =
        kvoWait(router.handle(syncDebugRequest("GET", QHostAddress(QStringLiteral("127.0.0.5")))));
    EXPECT_EQ(local.status, 200);
    kvoWait(t.page->hostServer()._stopServer());
}

TEST(DesktopPagePellarDiscovery, JournalTailReadsOnlyTheLastLinesOfLongFiles) {
    QTemporaryDir dir;
    // Longer than the part of a file that is read: the first line read is a whole one.
    QFile file(dir.filePath("pellar_2026-12-14.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines run from 37 bytes (n = 0) to 41 (n = 19999), newline included, about 809 kB together.
    // More than 1000 returned lines below thus means that at least some 41 kB of the end is read.
    for (int i = 0; i < 20000; ++i) {
        file.write(
            QStringLiteral("{\"n\":%1,\"pad\":\"%2\"}\n").arg(i).arg(QString(20, QLatin1Char('x'))).toUtf8());
    }
    file.close();
    const QStringList tail = kvoPellarJournalTail(dir.path(), 3);
    ASSERT_EQ(tail.size(), 3);
    EXPECT_TRUE(tail[0].startsWith("{\"n\":19997,")) << tail[0].toStdString();
    EXPECT_TRUE(tail[2].startsWith("{\"n\":19999,"));
    const QStringList many = kvoPellarJournalTail(dir.path(), 20000);
    EXPECT_LT(many.size(), 20000) << "only the end of a file is read";
    EXPECT_GT(many.size(), 1000);
    // A read that starts partway into the file can land inside a line. Such a piece lacks the
    // opening {"n": and would fail this check, so it has to be dropped.
    for (const QString& line : many) {
        ASSERT_TRUE(line.startsWith("{\"n\":") && line.endsWith("\"}")) << line.toStdString();
    }
    EXPECT_TRUE(kvoPellarJournalTail(dir.path() + "/missing", 5).isEmpty());
}

// The journal's lines go through the same JSON reader as everything else the host takes in: what it
// refuses (too deep, damaged) is shown as the line's text.
TEST(DesktopPagePellarDiscovery, SyncDebugShowsJournalLinesTheReaderRefusesAsText) {
    KvoTestPage t;
    KvoPellarSync& pellar = *t.page->_pellar;
    QDir().mkpath(pellar._pellarJournalDir());
    // One level over the limit, and below it exactly the limit, so both sides of the boundary are
    // tested. With a limit of 2 these would be [[[]]] and [[]].
    const QByteArray deep = QByteArray(kvoJsonMaxDepth + 1, '[') + QByteArray(kvoJsonMaxDepth + 1, ']');
    const QByteArray fits = QByteArray(kvoJsonMaxDepth, '[') + QByteArray(kvoJsonMaxDepth, ']');
    QFile file(pellar._pellarJournalDir() + "/pellar_2026-12-14.jsonl");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four lines: readable, too deep, cut off, and at the limit. Refused lines keep their place,
    // so the indexes below follow the order written here.
    file.write("{\"status\":\"ok\"}\n" + deep + "\n{\"status\":\n" + fits + "\n");
    file.close();

    const KvoJson journal = pellar._pellarSyncDebugDocument()["journal"];
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0]["status"], "ok");
    EXPECT_EQ(journal[1], deep.toStdString()) << "deeper than the reader allows";
    EXPECT_EQ(journal[2], "{\"status\":");
    EXPECT_TRUE(journal[3].is_array());
}

} // namespace
