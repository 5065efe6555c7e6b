// The canonical writer and FNV-1a over a large cut list, as cut revisions are computed when a
// whole library is read.
#include "util/kvo_base36.h"
#include "util/kvo_canonical_json.h"
#include "util/kvo_fnv.h"

#include <benchmark/benchmark.h>

namespace {

// Times three stages apart: writing each cut as canonical text, writing plus hashing and base-36
// encoding it, and hashing one long text alone. The cut list is built before each timed loop, so
// its cost stays out of the results. The first two work cut by cut, while the last hashes the
// whole list as a single text.
KvoJson makeCutList(int count) {
    KvoJson cuts = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        // Cut 2 becomes "sync-2", a name, 14.5, 45.0 and ["kvo-abc-2"]. The quotes around Stunt
        // make the writer escape characters in every name.
        cuts.push_back(
            KvoJson::array({"sync-" + std::to_string(i), "Cut Nummer " + std::to_string(i) + " \"Stunt\"",
                            i * 7.25, i * 7.25 + 30.5, KvoJson::array({"kvo-abc-" + std::to_string(i)})}));
    }
    return cuts;
}

void BM_CanonicalCutList(benchmark::State& state) {
    const KvoJson cuts = makeCutList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const auto& cut : cuts) {
            benchmark::DoNotOptimize(kvoCanonicalJson(cut));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanonicalCutList)->Arg(6000);

void BM_CanonicalAndHash(benchmark::State& state) {
    const KvoJson cuts = makeCutList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const auto& cut : cuts) {
            const auto text = kvoCanonicalJson(cut);
            benchmark::DoNotOptimize(
                kvoBase36(static_cast<std::uint64_t>(kvoFnv1a32(QByteArrayView(*text)))));
        }
    }
    // Counts 6000 items per iteration, so the rate is per cut and not per list.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanonicalAndHash)->Arg(6000);

void BM_Fnv1aLargeText(benchmark::State& state) {
    const auto text = kvoCanonicalJson(makeCutList(6000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kvoFnv1a32(QByteArrayView(*text)));
    }
    state.SetBytesProcessed(state.iterations() * text->size());
}
BENCHMARK(BM_Fnv1aLargeText);

} // namespace

BENCHMARK_MAIN();
