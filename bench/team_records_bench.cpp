// Reading and writing the team library as the local state holds it: 200 teams with two programs of
// 30 cuts each, from the state text to records and back.
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int teamCount = 200;
constexpr int cutsPerProgram = 30;

KvoJson makeCut(int team, int program, int index, bool withIdentity) {
    const double start = index * 7.0;
    KvoJson cut = {
        {"name", "Cut " + std::to_string(index) + " \"Stunt\" Kür"}, {"start", start}, {"end", start + 6.5}};
    if (withIdentity) {
        const std::string id =
            std::to_string(team) + "-" + std::to_string(program) + "-" + std::to_string(index);
        cut["syncId"] = "cut-" + id;
        cut["revision"] = "kvo-host-" + id + "-b";
        cut["ancestorRevisions"] = KvoJson::array({"kvo-host-" + id + "-a"});
        cut["modifiedAt"] = 1760000000.123 + index;
        cut["modifiedBy"] = "kvo-host";
    }
    return cut;
}

// The teams list of a state; without identity the cuts get their sync data filled when read.
KvoJson makeTeams(bool withIdentity) {
    KvoJson teams = KvoJson::array();
    for (int t = 0; t < teamCount; ++t) {
        KvoJson programs = KvoJson::array();
        for (int p = 0; p < 2; ++p) {
            KvoJson cuts = KvoJson::array();
            for (int c = 0; c < cutsPerProgram; ++c) {
                cuts.push_back(makeCut(t, p, c, withIdentity));
            }
            KvoJson anchors = KvoJson::array();
            for (int a = 0; a < 40; ++a) {
                anchors.push_back(1.25 + a * 4.8);
            }
            programs.push_back(
                {{"id", "team-" + std::to_string(t) + ":p" + std::to_string(p)},
                 {"name", "Kür " + std::to_string(p + 1)},
                 {"track", "teams/Team " + std::to_string(t) + "/main/song" + std::to_string(p) + ".mp3"},
                 {"segments", std::move(cuts)},
                 {"eightCountAnchors", std::move(anchors)}});
        }
        teams.push_back(
            {{"id", "team-" + std::to_string(t)},
             {"name", "Team " + std::to_string(t)},
             {"category", "Senior Coed"},
             {"club", "TSV Korvanto"},
             {"musicSetup", "extended"},
             {"extraTracks", KvoJson::array({{{"id", "e1"}, {"name", "Einlauf"}, {"track", "e1.mp3"}},
                                             {{"id", "e2"}, {"name", "Auslauf"}, {"track", "e2.mp3"}}})},
             {"czTrack", "cadenzo/count.mp3"},
             {"pauseResetMode", false},
             {"volMain", 80},
             {"volCz", 60},
             {"teamModified", 1760000000.5},
             {"seasonEpoch", 0.0},
             {"mainPrograms", std::move(programs)},
             {"activeProgramId", "team-" + std::to_string(t) + ":p1"}});
    }
    return teams;
}

QByteArray stateText(bool withIdentity) {
    KvoJson state = KvoJson::object();
    state["teams"] = makeTeams(withIdentity);
    return kvoJsonCompact(state);
}

KvoTeamList teamsOf(const KvoJson& state) {
    KvoTeamList teams;
    for (const auto& entry : state.at("teams")) {
        if (entry.is_object()) {
            teams.append(KvoTeam::fromJson(entry));
        }
    }
    return teams;
}

KvoTeamList readTeams(const QByteArray& text) {
    return teamsOf(*kvoParseJson(text).value);
}

KvoJson stateOf(const KvoTeamList& teams) {
    KvoJson list = KvoJson::array();
    for (const KvoTeam& team : teams) {
        list.push_back(team.toJson());
    }
    KvoJson state = KvoJson::object();
    state["teams"] = std::move(list);
    return state;
}

QByteArray writeTeams(const KvoTeamList& teams) {
    return kvoJsonCompact(stateOf(teams));
}

// State text -> parsed document -> 200 team records.
void BM_ReadTeamState(benchmark::State& state) {
    const QByteArray text = stateText(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readTeams(text));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadTeamState)->Unit(benchmark::kMillisecond);

// The records alone, from an already parsed document (without the JSON text parser).
void BM_ReadTeamRecords(benchmark::State& state) {
    const KvoJson parsed = *kvoParseJson(stateText(true)).value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(teamsOf(parsed));
    }
}
BENCHMARK(BM_ReadTeamRecords)->Unit(benchmark::kMillisecond);

// The same for old data whose 12000 cuts get sync ids and legacy revisions while they are read.
void BM_ReadLegacyTeamState(benchmark::State& state) {
    const QByteArray text = stateText(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readTeams(text));
    }
}
BENCHMARK(BM_ReadLegacyTeamState)->Unit(benchmark::kMillisecond);

// 200 team records -> their JSON maps -> compact state text.
void BM_WriteTeamState(benchmark::State& state) {
    const KvoTeamList teams = readTeams(stateText(true));
    QByteArray text;
    for (auto _ : state) {
        text = writeTeams(teams);
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_WriteTeamState)->Unit(benchmark::kMillisecond);

// The records alone, to JSON maps (without the text writer).
void BM_WriteTeamRecords(benchmark::State& state) {
    const KvoTeamList teams = readTeams(stateText(true));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stateOf(teams));
    }
}
BENCHMARK(BM_WriteTeamRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
