// Pellar between two built hosts on loopback (own homes and ports, paired through their discovery,
// team "t1" on both): 20 cut renames on A, B's /api/state polled every 5 ms; the time from the
// edit's request to B showing the new name, as median and maximum. Beside it the same for one event
// posted straight to B's /api/pellar/events (no send debounce). Target: median under 1,000 ms
// (900 ms debounce and under 100 ms), maximum under 1,200 ms.
#include "kvo_app_pellar_pair.h"
#include "kvo_bench_main.h"
#include "util/kvo_lenient.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int deliveryEdits = 20;

struct DeliveryPair {
    KvoAppProcess a;
    KvoAppProcess b;
    QString failure;

    DeliveryPair()
        : failure(kvoStartPellarPair(a, QStringLiteral("kvo-bench-a"), b, QStringLiteral("kvo-bench-b"))) {}

    static KvoJson team(const KvoAppProcess& host) {
        const std::optional<KvoJson> document = host.stateDocument();
        for (const KvoJson& team : document ? kvoField(*document, "teams") : KvoJson()) {
            if (kvoReadText(kvoField(team, "id")) == QLatin1String("t1")) {
                return team;
            }
        }
        return KvoJson();
    }
    static KvoJson cutAt(const KvoAppProcess& host, std::size_t index) {
        const KvoJson found = team(host);
        const KvoJson& cuts = kvoField(found, "segments");
        return cuts.is_array() && index < cuts.size() ? cuts[index] : KvoJson();
    }
    bool post(const KvoAppProcess& host, const QByteArray& target, const KvoJson& body) const {
        const std::optional<RawResponse> answer = host.request(
            rawRequest("POST", target, "Content-Type: application/json\r\n", kvoJsonCompact(body)));
        return answer && answer->status == 200;
    }
    // Milliseconds until B's cut at the index carries the name, polled every 5 ms; -1 after 10 s.
    double untilOnB(const QElapsedTimer& since, std::size_t index, const QString& name) const {
        double seen = -1;
        QElapsedTimer deadline;
        deadline.start();
        while (deadline.elapsed() < 10000) {
            if (kvoReadText(kvoField(cutAt(b, index), "name")) == name) {
                seen = static_cast<double>(since.nsecsElapsed()) / 1e6;
                break;
            }
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return seen;
    }
};

void reportDelays(benchmark::State& state, std::vector<double> delays, const char* prefix) {
    std::sort(delays.begin(), delays.end());
    const std::string name(prefix);
    state.counters[name + "_median_ms"] = delays[delays.size() / 2];
    state.counters[name + "_max_ms"] = delays.back();
}

void BM_PellarEditReachesPeer(benchmark::State& state) {
    DeliveryPair pair;
    if (!pair.failure.isEmpty()) {
        state.SkipWithError(pair.failure.left(2000).toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> edits;
        std::vector<double> direct;
        bool failed = false;
        for (int i = 0; i < deliveryEdits && !failed; ++i) {
            // An edit of cut 1 on A.
            const QString name = QStringLiteral("Sprung %1").arg(i);
            QElapsedTimer since;
            since.start();
            if (!pair.post(pair.a, "/api/cmd",
                           {{"action", "update_segment"},
                            {"teamId", "t1"},
                            {"index", 1},
                            {"name", kvoToUtf8(name)}})) {
                state.SkipWithError("the edit was refused");
                failed = true;
                break;
            }
            edits.push_back(pair.untilOnB(since, 1, name));

            // A change as one event posted straight to B: a new revision of cut 2 (A leaves that
            // one alone, so the two kinds of change never meet).
            KvoJson cut = DeliveryPair::cutAt(pair.b, 2);
            const QString directName = QStringLiteral("Direkt %1").arg(i);
            const std::string revision = "bench-direct-" + std::to_string(i);
            cut["ancestorRevisions"].push_back(cut["revision"]);
            cut["revision"] = revision;
            cut["name"] = kvoToUtf8(directName);
            const KvoJson batch{
                {"sourceServerId", "kvo-bench-direct"},
                {"sourceName", "Bench"},
                {"events",
                 {{{"id", revision},
                   {"sourceServerId", "kvo-bench-direct"},
                   {"type", "team.cut.upsert"},
                   {"teamId", "t1"},
                   {"payload",
                    {{"cut", cut},
                     {"index", 2},
                     {"programId", "p1"},
                     {"seasonEpoch", kvoField(DeliveryPair::team(pair.b), "seasonEpoch")}}}}}}};
            since.restart();
            if (!pair.post(pair.b, "/api/pellar/events", batch)) {
                state.SkipWithError("the direct post was refused");
                failed = true;
                break;
            }
            direct.push_back(pair.untilOnB(since, 2, directName));
            if (edits.back() < 0 || direct.back() < 0) {
                const std::string which = edits.back() < 0 ? "edit " : "direct event ";
                state.SkipWithError((which + std::to_string(i) + " did not reach B within 10 s; A: " +
                                     pair.a.output.right(1500).toStdString())
                                        .c_str());
                failed = true;
                break;
            }
        }
        if (failed) {
            break;
        }
        reportDelays(state, edits, "edit");
        reportDelays(state, direct, "direct");
    }
}
BENCHMARK(BM_PellarEditReachesPeer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
