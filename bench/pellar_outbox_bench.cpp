// The Pellar outbox at 10,000 queued cut upserts while the one peer is down (a page of this process,
// team "t1", a peer id mapped to a loopback port where nothing listens). Counters:
// - outbox_MiB beside outbox_json_MiB (its compact JSON) and their ratio (target <= 5);
// - save_ms (the page's _saveLocalState) beside write_ms (one kvoWriteFileAtomic of the state
//   file's bytes) and their ratio (target <= 3);
// - queue_one_ms: the synchronous part of queuing one more upsert (target < 5 ms), and
//   queue_one_save_ms the save it requested, which runs at the next turn of the event loop;
//   queue_ten_ms and queue_ten_save_ms the same for ten upserts in one turn (one shared save);
// - state_ms (the /api/state document) beside state_empty_ms (the same with an empty outbox);
// - ack_all_s (a benchmark of its own): a built host started as the peer, the time until it
//   acknowledged every event.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "kvo_app_pellar_pair.h"
#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "server/kvo_host_server.h"
#include "store/kvo_local_state_files.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int outboxEvents = 10000;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

double medianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work> double elapsedMs(Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct OutboxRig : KvoBenchPage {
    OutboxRig() {
        page->teamLibrary().setTeams({KvoTeam::fromJson(kvoPellarPairTeamState()["teams"][0])});
        page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        page->_pellar->_pellarServerId = QStringLiteral("kvo-bench-host");
        connectPeer(kvoFreeLoopbackPort()); // nothing listens there
    }

    void connectPeer(quint16 port) {
        KvoPellarSync& pellar = *page->_pellar;
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
        pellar._pellarPeers.clear();
        pellar._pellarPeers.insert(address);
        pellar._pellarPeerAddressByServerId.clear();
        pellar._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-bench-peer"), address);
        pellar._pellarFailureCounts.clear();
        pellar._pellarNextRetryAt.clear();
    }
    // 10,000 upserts in the outbox: one queued as an edit queues it, the rest its copies with their
    // own ids and revisions (queuing each through the page would save the growing state 10,000
    // times); then saved.
    bool fillOutbox() {
        queueUpsert();
        KvoSharedJsonList& outbox = page->_pellar->_pellarOutbox;
        const KvoJson first = outbox.front();
        for (int i = 1; i < outboxEvents; ++i) {
            KvoJson event = first;
            event["id"] = first["id"].get<std::string>() + "-" + std::to_string(i);
            event["payload"]["cut"]["revision"] = "bench-" + std::to_string(++queued);
            outbox.push_back(std::move(event));
        }
        await(page->teamLibrary().saveLocalState());
        return outbox.size() == static_cast<std::size_t>(outboxEvents);
    }
    // A new revision of cut 1 for each call.
    void queueUpsert() {
        const KvoTeam team = page->teamLibrary().teams().first();
        KvoJson cut = team.segments().at(1).toJson();
        cut["revision"] = "bench-" + std::to_string(++queued);
        page->_pellar->_queueCutUpsert(team, KvoSegment::fromJson(cut), 1);
    }
    void await(QCoro::Task<> task) {
        kvoBenchRunLoop(
            600'000, [&]() { return task.isReady(); }, 1);
    }

    int queued = 0;
};

void BM_PellarOutboxWithPeerDown(benchmark::State& state) {
    OutboxRig rig;
    for (auto _ : state) {
        if (!rig.fillOutbox()) {
            state.SkipWithError("the outbox does not hold every event");
            return;
        }
        const KvoSharedJsonList& outbox = rig.page->_pellar->_pellarOutbox;

        // Memory: a copy of the outbox is built the same way as the outbox itself.
        const std::size_t before = heapInUse();
        const auto copy = std::make_unique<KvoSharedJsonList>(outbox.toVector());
        const double outboxMiB = static_cast<double>(heapInUse() - before) / (1 << 20);
        const double jsonMiB =
            static_cast<double>(kvoJsonCompact(KvoJson(outbox.toVector())).size()) / (1 << 20);

        // The save beside one atomic write of the same bytes.
        std::vector<double> saves;
        std::vector<double> writes;
        const QString stateFile = rig.page->teamLibrary().localConfigFile();
        for (int i = 0; i < 5; ++i) {
            saves.push_back(elapsedMs([&]() { rig.await(rig.page->teamLibrary().saveLocalState()); }));
            QFile file(stateFile);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            writes.push_back(elapsedMs(
                [&]() { kvoWriteFileAtomic(rig.dir.filePath(QStringLiteral("copy.json")), bytes); }));
        }

        // Queuing one more: the call itself (its save runs at the next turn of the event loop), then
        // separately that save, which a request made now joins.
        std::vector<double> queueOne;
        std::vector<double> queueOneSave;
        for (int i = 0; i < 5; ++i) {
            queueOne.push_back(elapsedMs([&]() { rig.queueUpsert(); }));
            queueOneSave.push_back(elapsedMs([&]() { rig.await(rig.page->teamLibrary().saveLocalState()); }));
        }
        // A burst of ten edits in one turn: the calls, then the one save they share.
        std::vector<double> queueTen;
        std::vector<double> queueTenSave;
        for (int i = 0; i < 5; ++i) {
            queueTen.push_back(elapsedMs([&]() {
                for (int edit = 0; edit < 10; ++edit) {
                    rig.queueUpsert();
                }
            }));
            queueTenSave.push_back(elapsedMs([&]() { rig.await(rig.page->teamLibrary().saveLocalState()); }));
        }

        // The state document with the outbox and with an empty one.
        std::vector<double> full;
        std::vector<double> empty;
        for (int i = 0; i < 5; ++i) {
            full.push_back(elapsedMs(
                [&]() { benchmark::DoNotOptimize(rig.page->hostServer()._nativeStateDocumentText({})); }));
        }
        KvoSharedJsonList kept = std::move(rig.page->_pellar->_pellarOutbox);
        rig.page->_pellar->_pellarOutbox.clear();
        for (int i = 0; i < 5; ++i) {
            empty.push_back(elapsedMs(
                [&]() { benchmark::DoNotOptimize(rig.page->hostServer()._nativeStateDocumentText({})); }));
        }
        rig.page->_pellar->_pellarOutbox = std::move(kept);

        state.counters["outbox_MiB"] = outboxMiB;
        state.counters["outbox_json_MiB"] = jsonMiB;
        state.counters["outbox_vs_json"] = outboxMiB / jsonMiB;
        state.counters["save_ms"] = medianMs(saves);
        state.counters["write_ms"] = medianMs(writes);
        state.counters["save_vs_write"] = medianMs(saves) / medianMs(writes);
        state.counters["queue_one_ms"] = medianMs(queueOne);
        state.counters["queue_one_max_ms"] = *std::max_element(queueOne.begin(), queueOne.end());
        state.counters["queue_one_save_ms"] = medianMs(queueOneSave);
        state.counters["queue_ten_ms"] = medianMs(queueTen);
        state.counters["queue_ten_save_ms"] = medianMs(queueTenSave);
        state.counters["state_ms"] = medianMs(full);
        state.counters["state_empty_ms"] = medianMs(empty);
    }
}
BENCHMARK(BM_PellarOutboxWithPeerDown)->Iterations(1)->Unit(benchmark::kSecond);

// The peer comes up: a built host with team "t1" acknowledges the whole outbox; the time until the
// outbox is empty (at most 10 minutes).
void BM_PellarOutboxAcknowledgedByPeer(benchmark::State& state) {
    OutboxRig rig;
    for (auto _ : state) {
        if (!rig.fillOutbox()) {
            state.SkipWithError("the outbox does not hold every event");
            return;
        }
        KvoAppProcess peer;
        QString failure = kvoSeedPellarPairHost(peer, QStringLiteral("kvo-bench-peer"), QString(), 0);
        if (failure.isEmpty() && peer.startHost(&failure)) {
            rig.connectPeer(peer.port);
            QElapsedTimer timer;
            timer.start();
            rig.page->_pellar->_schedulePellarEventSync();
            if (kvoBenchRunLoop(
                    600'000, [&]() { return rig.page->_pellar->_pellarOutbox.empty(); }, 5)) {
                state.counters["ack_all_s"] = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            } else {
                failure = QStringLiteral("not within 10 minutes");
            }
            peer.stopHost();
        }
        if (!state.counters.contains("ack_all_s")) {
            state.SkipWithError(
                ("the peer did not acknowledge every event: " + failure.left(500)).toStdString().c_str());
        }
    }
}
BENCHMARK(BM_PellarOutboxAcknowledgedByPeer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
