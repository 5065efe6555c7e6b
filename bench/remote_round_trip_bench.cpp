// The remote client against the built host on loopback (two seeded teams), on the real clock.
// (a) A tap's round trip: select_team goes through _dispatchRemoteAction (t1 and t2 in turn), which
//     marks the interaction, posts it and starts a poll, until the first applied document shows the
//     new current team; beside it a bare POST /api/cmd plus GET /api/state of a plain client in the
//     same run (the anchor). Target: median at most the anchor's + 50 ms (one poll period), 95th
//     percentile at most + 100 ms.
// (b) Applying a document of 200 teams with 30 cuts each to an empty mirror, beside parsing its
//     bytes. Target: at most 3 times the parse and under 10 ms.
#include "kvo_app_environment.h"
#include "kvo_bench_main.h"
#include "kvo_task_wait.h"

#include "remote/kvo_remote_identity.h"
#include "remote/kvo_remote_mirror.h"
#include "remote/kvo_remote_name_dialogs.h"
#include "remote/kvo_remote_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int roundTrips = 40;

double millisSince(const QElapsedTimer& since) {
    return static_cast<double>(since.nsecsElapsed()) / 1e6;
}

void reportSpread(benchmark::State& state, std::vector<double> values, const std::string& prefix) {
    std::sort(values.begin(), values.end());
    state.counters[prefix + "_median_ms"] = values[values.size() / 2];
    state.counters[prefix + "_p95_ms"] = values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

struct RoundTripHost {
    KvoAppProcess host;
    QTemporaryDir remoteHome;
    KvoRealClock clock;
    KvoPreferences preferences{remoteHome.filePath(QStringLiteral("kvo_preferences.json"))};
    KvoHttpClient http{clock};
    KvoHttpClient plainHttp{clock};
    KvoNoRemoteNameDialogs names;
    std::unique_ptr<KvoRemotePageState> remote;
    QString failure;

    RoundTripHost() {
        const KvoJson seed{{"teams", {{{"id", "t1"}, {"name", "Blau"}}, {{"id", "t2"}, {"name", "Rot"}}}},
                           {"currentId", "t1"}};
        QDir().mkpath(QFileInfo(kvoStateFileIn(host.home)).absolutePath());
        QDir().mkpath(QFileInfo(kvoPreferencesFileIn(host.home)).absolutePath());
        QFile state(kvoStateFileIn(host.home));
        QFile prefs(kvoPreferencesFileIn(host.home));
        if (!state.open(QIODevice::WriteOnly) || state.write(kvoJsonIndented(seed)) < 0 ||
            !prefs.open(QIODevice::WriteOnly) || prefs.write(R"({"mirel.kvo_app_mode":"player"})") < 0) {
            failure = QStringLiteral("cannot seed the host");
            return;
        }
        state.close();
        prefs.close();
        if (!host.startHost(&failure)) {
            return;
        }
        preferences.setString(QString::fromLatin1(kvoRemoteNameKey), QStringLiteral("Bench"));
        preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), base());
        remote = std::make_unique<KvoRemotePageState>(KvoRemotePageDeps{clock, http, preferences, names});
        remote->attach();
        if (!kvoRunUntil(
                [this] {
                    return remote->connection().connected && remote->mirror().values.teams.size() == 2;
                },
                30000)) {
            failure = QStringLiteral("the remote did not connect");
        }
    }
    ~RoundTripHost() {
        if (remote) {
            remote->dispose();
            remote.reset();
        }
        http.abortAll(); // the disconnect notice, answered or not
        host.stopHost();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(host.port); }

    // A tap on a team through the remote's one command path (marked, master rule, posted, polled
    // at once); milliseconds until the mirror shows it.
    double tap(const QString& teamId) {
        QElapsedTimer since;
        since.start();
        kvoWait(
            remote->commands()._dispatchRemoteAction(QStringLiteral("select_team"), KvoJson{{"id", kvoToUtf8(teamId)}}));
        if (!kvoRunUntil([&] { return remote->mirror().values.currentId == teamId; }, 10000)) {
            return -1;
        }
        return millisSince(since);
    }

    // The anchor: the same command and one state read by a plain client.
    double bare(const QString& teamId) {
        QElapsedTimer since;
        since.start();
        KvoHttpRequest command;
        command.method = "POST";
        command.url = QUrl(base() + QStringLiteral("/api/cmd"));
        command.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        command.body = kvoJsonCompact(
            KvoJson{{"action", "select_team"}, {"id", kvoToUtf8(teamId)}, {"cid", "bench-plain"}});
        const KvoHttpResponse posted = kvoWait(plainHttp.send(command));
        KvoHttpRequest read;
        read.url = QUrl(base() + QStringLiteral("/api/state"));
        const KvoHttpResponse answer = kvoWait(plainHttp.send(read));
        if (!posted.ok() || posted.status != 200 || !answer.ok() || answer.status != 200) {
            return -1;
        }
        return millisSince(since);
    }
};

void BM_RemoteTapRoundTrip(benchmark::State& state) {
    RoundTripHost setup;
    if (!setup.failure.isEmpty()) {
        state.SkipWithError(setup.failure.left(2000).toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> taps;
        std::vector<double> anchors;
        for (int i = 0; i < roundTrips; ++i) {
            const QString teamId = i % 2 == 0 ? QStringLiteral("t2") : QStringLiteral("t1");
            const QString otherId =
                teamId == QLatin1String("t2") ? QStringLiteral("t1") : QStringLiteral("t2");
            const double anchor = setup.bare(otherId);
            // The remote sees the anchor's pick first, so the tap's change is a change.
            const bool seen =
                kvoRunUntil([&] { return setup.remote->mirror().values.currentId == otherId; }, 10000);
            const double tap = seen ? setup.tap(teamId) : -1;
            if (anchor < 0 || tap < 0) {
                state.SkipWithError("a round trip failed");
                return;
            }
            anchors.push_back(anchor);
            taps.push_back(tap);
        }
        reportSpread(state, taps, "tap");
        reportSpread(state, anchors, "anchor");
    }
}
BENCHMARK(BM_RemoteTapRoundTrip)->Iterations(1)->Unit(benchmark::kSecond);

KvoJson largeStateDocument() {
    KvoJson teams = KvoJson::array();
    for (int t = 0; t < 200; ++t) {
        KvoJson segments = KvoJson::array();
        for (int c = 0; c < 30; ++c) {
            segments.push_back({{"name", "Teil " + std::to_string(c)},
                                {"start", c * 4},
                                {"end", c * 4 + 4},
                                {"syncId", "cut-" + std::to_string(t) + "-" + std::to_string(c)},
                                {"revision", "rev-" + std::to_string(c)},
                                {"ancestorRevisions", KvoJson::array()},
                                {"modifiedAt", 1765700000.5},
                                {"modifiedBy", "bench"}});
        }
        teams.push_back({{"id", "team-" + std::to_string(t)},
                         {"name", "Team " + std::to_string(t)},
                         {"category", "Senior"},
                         {"track", "teams/" + std::to_string(t) + "/main.mp3"},
                         {"volMain", 80},
                         {"volCz", 60},
                         {"teamModified", 1765700000.25},
                         {"segments", segments}});
    }
    return KvoJson{{"server_ts", 1765700000.125}, {"teams_ts", 1765700000.5}, {"teams", teams},
                   {"currentId", "team-3"},       {"hostName", "Halle"},      {"currentTime", 12.5},
                   {"duration", 180.0},           {"activeSegment", 2},       {"mainPlaying", true}};
}

void BM_RemoteApplyLargeDocument(benchmark::State& state) {
    const QByteArray bytes = kvoJsonCompact(largeStateDocument());
    for (auto _ : state) {
        std::vector<double> parses;
        std::vector<double> applies;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer parse;
            parse.start();
            const KvoJsonResult parsed = kvoParseJson(bytes);
            parses.push_back(millisSince(parse));
            QElapsedTimer apply;
            apply.start();
            const KvoRemoteMirror mirror = applyState(KvoRemoteMirror{}, *parsed.value, 1'765'700'000'000);
            applies.push_back(millisSince(apply));
            benchmark::DoNotOptimize(mirror.values.teams.size());
        }
        reportSpread(state, parses, "parse");
        reportSpread(state, applies, "apply");
        std::sort(parses.begin(), parses.end());
        std::sort(applies.begin(), applies.end());
        state.counters["apply_over_parse"] = applies[applies.size() / 2] / parses[parses.size() / 2];
        state.counters["document_kib"] = static_cast<double>(bytes.size()) / 1024.0;
    }
}
BENCHMARK(BM_RemoteApplyLargeDocument)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
