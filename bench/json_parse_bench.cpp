// The JSON reader on a 4 MiB object of short keys, the largest body the host server takes. With
// KVO_BENCH_JSON_FILE set, the document is read from that file instead (bench/json_parse_vs_python.sh
// hands the same bytes to Python's json.loads for comparison).
#include "util/kvo_json.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// {"k0":0,"k1":1,...} up to just under 4 MiB.
QByteArray manyKeysDocument() {
    constexpr qsizetype limit = 4 * 1024 * 1024;
    QByteArray text = "{";
    for (int i = 0;; ++i) {
        const QByteArray entry = "\"k" + QByteArray::number(i, 36) + "\":" + QByteArray::number(i) + ",";
        if (text.size() + entry.size() + 1 > limit) {
            break;
        }
        text += entry;
    }
    text.back() = '}';
    return text;
}

QByteArray benchDocument() {
    const char* path = std::getenv("KVO_BENCH_JSON_FILE");
    if (path == nullptr || *path == '\0') {
        return manyKeysDocument();
    }
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ParseManyKeys(benchmark::State& state) {
    const QByteArray text = benchDocument();
    const KvoJsonResult check = kvoParseJson(text);
    if (!check.ok()) {
        state.SkipWithError("the document does not read");
        return;
    }
    state.counters["keys"] = static_cast<double>(check.value->size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kvoParseJson(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
