// 2,000 deferred Pellar events applied when playback pauses, in the running program: two built
// hosts paired on loopback (five teams on both, team "t1" on screen with its track), the real
// remote client polling A as a tablet does, A playing while B's batches arrive and wait, then the
// pause. Beside it a thread asks A's GET /api/ping every 5 ms: how long a ping waits for its
// answer is how long A's event loop was held, as a remote or a peer sees it. Counters:
// - ping_p50_ms, ping_p99_ms, ping_max_ms: the pings' waits from the pause until everything is
//   applied (target for the longest: < 100 ms in Release);
// - done_ms: from the pause until A has no deferred event left and team "t1" shows every new cut.
//
// Run it under `perf record -g -p <A's pid>` (the pid is printed) to see what a long turn holds.
#include "kvo_app_pellar_pair.h"
#include "kvo_bench_main.h"
#include "kvo_bench_pellar_events.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_mirror.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int deferredEvents = 2000;
// No program holds more than 500 cuts: the team on screen is filled up, the others take the rest.
constexpr int deferredOnScreen = 480;
constexpr int seededCuts = 3;
constexpr const char* deferredTeamIds[] = {"t1", "t2", "t3", "t4", "t5"};

// The pair's team "t1" (with the track) and four more like it.
KvoJson deferredTeams() {
    KvoJson state = kvoPellarPairTeamState();
    const KvoJson first = state["teams"][0];
    for (const char* id : deferredTeamIds) {
        if (std::string(id) == "t1") {
            continue;
        }
        KvoJson team = first;
        team["id"] = id;
        team["name"] = std::string("Team ") + id;
        state["teams"].push_back(team);
    }
    return state;
}

// B's events for A: new cuts behind each team's seeded ones, as B would send them.
KvoJson deferredEventsFor(const char* teamId, int count) {
    KvoJson events = kvoBenchPellarNewCutEvents(std::string("d-") + teamId + "-", teamId, count, seededCuts);
    for (KvoJson& event : events) {
        event["sourceServerId"] = "kvo-bench-b";
        event["payload"]["seasonEpoch"] = 1700000000.0;
    }
    return events;
}

struct DeferredRig {
    KvoAppProcess a;
    KvoAppProcess b;
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    KvoPreferences preferences{remoteHome.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoNoRemoteNameDialogs names;
    std::unique_ptr<KvoRemotePageState> remote;
    QString failure;

    DeferredRig() {
        failure = kvoStartPellarPair(a, QStringLiteral("kvo-bench-a"), b, QStringLiteral("kvo-bench-b"),
                                     deferredTeams());
        if (!failure.isEmpty()) {
            return;
        }
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bench"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey),
                              QStringLiteral("http://127.0.0.1:%1").arg(a.port));
        remote = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        remote->attach();
        if (!kvoRunUntil(
                [this] {
                    return remote->connection().connected && remote->mirror().values.teams.size() == 5;
                },
                30000)) {
            failure = QStringLiteral("the remote did not connect");
        }
    }
    ~DeferredRig() {
        if (remote) {
            remote->dispose();
            remote.reset();
        }
        http.abortAll();
        a.stopHost();
        b.stopHost();
    }

    // A's whole output, for a failure: the benchmark's own report keeps one line.
    void printOutputOfA() {
        a.output += a.app.readAll();
        std::fprintf(stderr, "A%s:\n%s\n", a.running() ? "" : " (ended)", a.output.constData());
    }

    bool command(const KvoJson& body) const {
        const std::optional<RawResponse> answer = a.request(
            rawRequest("POST", "/api/cmd", "Content-Type: application/json\r\n", kvoJsonCompact(body)));
        return answer && answer->status == 200;
    }
    KvoJson pellarEvents() const {
        const std::optional<RawResponse> answer = a.request(rawRequest("GET", "/api/pellar/events"));
        const KvoJsonResult parsed = kvoParseJson(answer ? answer->body : QByteArray());
        return parsed.ok() ? *parsed.value : KvoJson();
    }
    std::size_t cutsOfT1() const {
        return kvoField(kvoPellarPairTeamOf(a.stateDocument().value_or(KvoJson())), "segments").size();
    }

    // B's batches (at most 200 events each, as B sends them) posted to A while A plays; true when A
    // holds all of them deferred.
    bool defer() {
        if (!command({{"action", "play_main"}}) ||
            kvoField(a.stateDocument().value_or(KvoJson()), "mainPlaying") != true) {
            failure = QStringLiteral("A does not play");
            return false;
        }
        KvoJson all = KvoJson::array();
        for (const char* id : deferredTeamIds) {
            const int count =
                std::string(id) == "t1" ? deferredOnScreen : (deferredEvents - deferredOnScreen) / 4;
            for (KvoJson& event : deferredEventsFor(id, count)) {
                all.push_back(std::move(event));
            }
        }
        for (std::size_t from = 0; from < all.size(); from += 200) {
            KvoJson batch = KvoJson::array();
            for (std::size_t i = from; i < std::min(all.size(), from + 200); ++i) {
                batch.push_back(all[i]);
            }
            const KvoJson body{
                {"sourceServerId", "kvo-bench-b"}, {"sourceName", "Halle B"}, {"events", batch}};
            const std::optional<RawResponse> answer = a.request(rawRequest(
                "POST", "/api/pellar/events", "Content-Type: application/json\r\n", kvoJsonCompact(body)));
            if (!answer || answer->status != 200) {
                failure = QStringLiteral("a batch was not taken: ") +
                          QString::fromUtf8(answer ? answer->body : QByteArray("no answer"));
                printOutputOfA();
                return false;
            }
        }
        if (kvoField(pellarEvents(), "deferred") != deferredEvents) {
            failure = QStringLiteral("A did not defer every event: ") + kvoJsonCompact(pellarEvents());
            return false;
        }
        return true;
    }
};

// Asks A's /api/ping every 5 ms on a thread of its own (with an event loop for its socket) until
// stopped; the waits in milliseconds, -1 for a ping without an answer.
class DeferredPinger {
public:
    explicit DeferredPinger(quint16 port)
        : m_thread(QThread::create([this, port]() {
              using Clock = std::chrono::steady_clock;
              while (!m_stop.load()) {
                  const Clock::time_point sent = Clock::now();
                  RawHttpClient client(port);
                  client.guardMs = 30000;
                  client.send(rawRequest("GET", "/api/ping"));
                  const std::optional<RawResponse> answer = client.read();
                  const double waited =
                      std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                  m_waits.push_back(answer && answer->status == 200 ? waited : -1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })) {
        m_thread->start();
    }
    std::vector<double> stop() {
        m_stop = true;
        m_thread->wait();
        return m_waits;
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<double> m_waits;
    std::unique_ptr<QThread> m_thread;
};

void BM_2000DeferredEventsAppliedOnPauseInTheRunningProgram(benchmark::State& state) {
    std::vector<double> waits;
    std::vector<double> dones;
    for (auto _ : state) {
        state.PauseTiming();
        DeferredRig rig;
        if (!rig.failure.isEmpty() || !rig.defer()) {
            state.SkipWithError(rig.failure.left(2000).toStdString().c_str());
            return;
        }
        std::fprintf(stderr, "host A runs as pid %lld\n", static_cast<long long>(rig.a.app.processId()));
        state.ResumeTiming();
        DeferredPinger pinger(rig.a.port);
        QElapsedTimer since;
        since.start();
        const bool paused = rig.command({{"action", "pause_main"}});
        const bool applied = paused && kvoPollAppsUntil(120000, [&]() {
                                 return kvoField(rig.pellarEvents(), "deferred") == 0 &&
                                        rig.cutsOfT1() == seededCuts + deferredOnScreen;
                             });
        dones.push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        const std::vector<double> round = pinger.stop();
        state.PauseTiming();
        if (!applied) {
            std::fprintf(stderr, "not applied: %s, cuts of t1: %zu\n",
                         kvoJsonCompact(rig.pellarEvents()).left(500).constData(), rig.cutsOfT1());
            rig.printOutputOfA();
            state.SkipWithError("the events were not applied");
            return;
        }
        if (std::any_of(round.begin(), round.end(), [](double wait) { return wait < 0; })) {
            state.SkipWithError("a ping went unanswered");
            return;
        }
        waits.insert(waits.end(), round.begin(), round.end());
        state.ResumeTiming();
    }
    if (waits.empty()) {
        state.SkipWithError("no ping was answered");
        return;
    }
    std::sort(waits.begin(), waits.end());
    std::sort(dones.begin(), dones.end());
    state.counters["ping_p50_ms"] = waits[waits.size() / 2];
    state.counters["ping_p99_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    state.counters["ping_max_ms"] = waits.back();
    state.counters["done_ms"] = dones[dones.size() / 2];
}
BENCHMARK(BM_2000DeferredEventsAppliedOnPauseInTheRunningProgram)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
