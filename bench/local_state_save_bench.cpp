// A save of the local state with 10,000 Pellar events queued (a page of this process; team "t1"
// with eight cuts, each event a cut upsert of it), beside one kvoWriteFileAtomic of the state
// file's bytes in the same run. A 1 ms timer on the page's event loop stands for the UI: the
// longest gap between two of its ticks during a save is how long the UI was held. Counters:
// - save_ms: median time from the request to the completed save (both copies on disk);
// - write_ms: median time of one atomic write of the state file's bytes;
// - save_vs_write: their ratio (target <= 3);
// - ui_stall_ms: the longest hold of the event loop over all saves (target <= 8);
// - ui_stall_median_ms: the median of the saves' longest holds.
#include "audio/kvo_host_playback.h"
#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_page.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "store/kvo_local_state_files.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int saveBenchEvents = 10000;
constexpr int saveBenchRounds = 7;

double saveBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

KvoTeam saveBenchTeam() {
    KvoSegmentList cuts;
    for (int i = 0; i < 8; ++i) {
        cuts.append(KvoSegment(KvoSegment::Fields{.name = QStringLiteral("Teil %1").arg(i),
                                                  .start = i * 8.0,
                                                  .end = i * 8.0 + 7.5,
                                                  .syncId = QStringLiteral("cut-%1").arg(i),
                                                  .revision = QStringLiteral("r1")}));
    }
    return KvoTeam(
        KvoTeam::Fields{.id = QStringLiteral("t1"), .name = QStringLiteral("Sparks"), .segments = cuts});
}

struct SaveBenchRig : KvoBenchPage {
    SaveBenchRig() {
        page->teamLibrary().setTeams({saveBenchTeam()});
        page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        KvoPellarSync& pellar = *page->_pellar;
        pellar._pellarServerId = QStringLiteral("kvo-bench-host");
        const QString address = QStringLiteral("http://127.0.0.1:1"); // nothing listens there
        pellar._pellarPeers.insert(address);
        pellar._pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-bench-peer"), address);
        // One upsert queued as an edit queues it, the rest its copies with ids and revisions of
        // their own.
        const KvoTeam team = page->teamLibrary().teams().first();
        page->_pellar->_queueCutUpsert(team, team.segments().at(1), 1);
        const KvoJson first = std::as_const(pellar._pellarOutbox).front();
        for (int i = 1; i < saveBenchEvents; ++i) {
            KvoJson event = first;
            event["id"] = first["id"].get<std::string>() + "-" + std::to_string(i);
            event["payload"]["cut"]["revision"] = "bench-" + std::to_string(i);
            pellar._pellarOutbox.push_back(std::move(event));
        }
        page->_pellar->_pellarSendTimer.reset();
    }
    bool awaitSave(QCoro::Task<> task) {
        return kvoBenchRunLoop(
            600'000, [&]() { return task.isReady(); }, 1);
    }
};

void BM_LocalStateSaveWith10000QueuedEvents(benchmark::State& state) {
    SaveBenchRig rig;
    if (!rig.awaitSave(rig.page->teamLibrary().saveLocalState())) {
        state.SkipWithError("the first save did not finish");
        return;
    }
    for (auto _ : state) {
        std::vector<double> saves;
        std::vector<double> writes;
        std::vector<double> stalls;
        for (int round = 0; round < saveBenchRounds; ++round) {
            // A change, so each save writes something new.
            rig.page->hostPlayback().state()._volMain = 50 + round;

            QElapsedTimer gap;
            double stallMs = 0;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            QObject::connect(&ticker, &QTimer::timeout, [&]() {
                stallMs = std::max(stallMs, static_cast<double>(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            });
            ticker.start(1);
            gap.start();
            kvoBenchRunLoop(20, []() { return false; });
            stallMs = 0;
            gap.restart();

            QElapsedTimer timer;
            timer.start();
            QCoro::Task<> saving = rig.page->teamLibrary().saveLocalState();
            stallMs = std::max(stallMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (!rig.awaitSave(std::move(saving))) {
                state.SkipWithError("a save did not finish");
                return;
            }
            saves.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // The tick after the save closes the gap its last step may have left open.
            kvoBenchRunLoop(5, []() { return false; });
            ticker.stop();
            stalls.push_back(stallMs);

            QFile file(rig.page->teamLibrary().localConfigFile());
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            QElapsedTimer write;
            write.start();
            kvoWriteFileAtomic(rig.dir.filePath(QStringLiteral("copy.json")), bytes);
            writes.push_back(static_cast<double>(write.nsecsElapsed()) / 1e6);
            state.counters["state_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
        }
        state.counters["save_ms"] = saveBenchMedian(saves);
        state.counters["write_ms"] = saveBenchMedian(writes);
        state.counters["save_vs_write"] = saveBenchMedian(saves) / saveBenchMedian(writes);
        state.counters["ui_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
        state.counters["ui_stall_median_ms"] = saveBenchMedian(stalls);
    }
}
BENCHMARK(BM_LocalStateSaveWith10000QueuedEvents)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
