// The remotes registry behind every state document: the snapshot of n remotes with ids of the
// longest kept length, and a registration of a new id into a full registry (the oldest remote
// goes). The snapshot should grow linearly with n.
#include "server/kvo_display_name.h"
#include "server/kvo_remote_registry.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t t0 = 1'760'000'000'000'000;

KvoRemoteCaller caller(int index) {
    KvoRemoteCaller c;
    c.id = QString::number(index).rightJustified(6, QLatin1Char('0')) +
           QString(kvoRemoteIdentityMaxLength - 6, QLatin1Char('x'));
    c.name = QStringLiteral("Handy ") + QString::number(index);
    c.ip = QStringLiteral("192.168.1.30");
    return c;
}

struct Registry {
    KvoOrderedMap<std::int64_t> lastSeen;
    KvoOrderedMap<KvoJson> profiles;

    explicit Registry(int remotes) {
        for (int i = 0; i < remotes; ++i) {
            kvoRecordRemoteContact(lastSeen, profiles, caller(i), QString(), t0 + i);
        }
    }
};

void remoteSnapshot(benchmark::State& state) {
    const Registry registry(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kvoRemoteSnapshot(registry.profiles, registry.lastSeen, QString(), t0 + state.range(0)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(remoteSnapshot)
    ->RangeMultiplier(2)
    ->Range(64, static_cast<int>(kvoRemoteRegistryCapacity))
    ->Complexity();

void newRemoteIntoAFullRegistry(benchmark::State& state) {
    Registry registry(static_cast<int>(kvoRemoteRegistryCapacity));
    int next = static_cast<int>(kvoRemoteRegistryCapacity);
    for (auto _ : state) {
        kvoRecordRemoteContact(registry.lastSeen, registry.profiles, caller(next), QString(), t0 + next);
        ++next;
    }
}
BENCHMARK(newRemoteIntoAFullRegistry);

} // namespace

BENCHMARK_MAIN();
