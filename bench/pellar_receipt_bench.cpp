// A peer's batch of 200 new cuts ("team.cut.upsert" for team "t1", which this host knows) received by
// a page of this process, from the receipt to its answer (applied, saved once and acknowledged).
// Beside it a 2 ms timer on the same event loop stands for a side request such as GET /api/ping:
// the longest gap between two of its ticks while the batch is applied is how long such a request
// waits. Counters:
// - apply_ms: median time from the receipt to the answer (target < 100 ms in Release);
// - apply_max_ms: the slowest round;
// - loop_gap_ms: the longest gap between two timer ticks over all rounds (target < 25 ms);
// - state_changes: the page's state changes per batch (one is meant).
#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"
#include "kvo_bench_page.h"
#include "kvo_bench_pellar_events.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int receiptBatchEvents = 200;
constexpr int receiptKnownCuts = 20;

// Team "t1" with 20 cuts of its own in its one program.
KvoTeam receiptTeam() {
    return kvoBenchPellarTeam(QStringLiteral("t1"), QStringLiteral("Sparks"), receiptKnownCuts);
}

// The peer's batch of the round: 200 cuts this host has not seen, each as its own event.
KvoJson receiptBatch(int round) {
    return KvoJson::object({{"events", kvoBenchPellarNewCutEvents(std::to_string(round) + "-", "t1",
                                                                  receiptBatchEvents, receiptKnownCuts)},
                            {"sourceServerId", "kvo-bench-peer"},
                            {"sourceName", "Halle B"}});
}

// Receives the batch as the peer's route does once the sender is accepted; the answer, or null when
// it threw.
QCoro::Task<> receiptReceive(KvoPellarSync& pellar, KvoJson body, std::optional<KvoJson>* answer) {
    try {
        *answer = co_await pellar._receivePellarEvents(std::move(body), QStringLiteral("127.0.0.1"));
    } catch (...) {
        *answer = KvoJson();
    }
}

struct ReceiptRig : KvoBenchPage {
    ReceiptRig() {
        page->_pellar->_pellarServerId = QStringLiteral("kvo-bench-host");
        const QString address = QStringLiteral("http://127.0.0.1:1");
        page->_pellar->_pellarPeers.insert(address);
        page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-bench-peer"), address);
        QObject::connect(page.get(), &KorvantoDesktopPageState::stateChanged, page.get(),
                         [this]() { ++stateChanges; });
    }
    int stateChanges = 0;
};

void BM_PellarReceiptOf200NewCuts(benchmark::State& state) {
    ReceiptRig rig;
    std::vector<double> applies;
    double loopGapMs = 0;
    std::vector<int> changes;
    int round = 0;
    bool allApplied = true;
    for (auto _ : state) {
        state.PauseTiming();
        rig.page->teamLibrary().setTeams({receiptTeam()});
        rig.page->teamLibrary().setCurrentId(QStringLiteral("t1"));
        const KvoJson body = receiptBatch(++round);
        // Earlier rounds' saves and journal lines are written before this one starts.
        kvoBenchRunLoop(200, []() { return false; });
        rig.stateChanges = 0;
        state.ResumeTiming();

        QElapsedTimer gap;
        gap.start();
        double roundGapMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&]() {
            roundGapMs = std::max(roundGapMs, static_cast<double>(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        ticker.start(2);
        QElapsedTimer timer;
        timer.start();
        std::optional<KvoJson> answer;
        QCoro::Task<> receiving = receiptReceive(*rig.page->_pellar, body, &answer);
        kvoBenchRunLoop(
            60'000, [&]() { return answer.has_value(); }, 1);
        const double applyMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // The tick after the answer closes the gap the answer's last step may have left open.
        kvoBenchRunLoop(10, []() { return false; });
        ticker.stop();

        state.PauseTiming();
        applies.push_back(applyMs);
        loopGapMs = std::max(loopGapMs, roundGapMs);
        changes.push_back(rig.stateChanges);
        allApplied = allApplied && answer && answer->is_object() &&
                     answer->value("applied", 0) == receiptBatchEvents &&
                     rig.page->teamLibrary().teams().first().segments().size() ==
                         receiptKnownCuts + receiptBatchEvents;
        state.ResumeTiming();
    }
    if (!allApplied) {
        state.SkipWithError("a batch was not applied whole");
        return;
    }
    std::sort(applies.begin(), applies.end());
    state.counters["apply_ms"] = applies[applies.size() / 2];
    state.counters["apply_max_ms"] = applies.back();
    state.counters["loop_gap_ms"] = loopGapMs;
    state.counters["state_changes"] = *std::max_element(changes.begin(), changes.end());
}
BENCHMARK(BM_PellarReceiptOf200NewCuts)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
