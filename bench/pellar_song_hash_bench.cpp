// The content hash of a song file on a cold cache: a generated 100 MB file hashed through the song
// hash cache (worker thread, streamed) beside `sha256sum` of the same file in the same run, with
// QCryptographicHash over the same stream for reference. The file is read once before timing, so
// every contender reads from the page cache. Counters: seconds of each and the cache's time as a
// multiple of sha256sum's (target: at most 1.0).
#include "sync/kvo_pellar_song_hash_cache.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_main.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr qint64 songHashBenchBytes = 100LL * 1000 * 1000;

// Seeded random bytes, written in 1 MiB blocks.
bool songHashBenchWrite(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    std::mt19937_64 random(36);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    while (written < songHashBenchBytes) {
        for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
            const std::uint64_t value = random();
            memcpy(block.data() + i, &value, 8);
        }
        const qint64 chunk = std::min<qint64>(block.size(), songHashBenchBytes - written);
        if (file.write(block.constData(), chunk) != chunk) {
            return false;
        }
        written += chunk;
    }
    return true;
}

// The digest sha256sum prints and its time; an empty digest when it failed.
std::pair<QString, double> songHashBenchTool(const QString& path) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sha256sum"), {path});
    process.waitForFinished(600'000);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (process.exitCode() != 0) {
        return {QString(), -1};
    }
    return {QString::fromLatin1(process.readAllStandardOutput().split(' ').first()), seconds};
}

QCoro::Task<> songHashBenchRequest(KvoPellarSongHashCache* cache, QString path, KvoPellarFileStatus status,
                                   std::optional<QString>* hash) {
    try {
        *hash = co_await cache->contentHash(std::move(path), status);
    } catch (const std::exception&) {
        *hash = QString();
    }
}

void BM_SongContentHashBesideSha256sum(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    if (!songHashBenchWrite(path)) {
        state.SkipWithError("Datei konnte nicht geschrieben werden");
        return;
    }
    songHashBenchTool(path); // into the page cache
    for (auto _ : state) {
        KvoJson entries = KvoJson::object();
        KvoPellarSongHashCache cache(entries);
        const std::optional<KvoPellarFileStatus> status = kvoPellarFileStatus(path);
        QElapsedTimer timer;
        timer.start();
        std::optional<QString> hash;
        QCoro::Task<> request = songHashBenchRequest(&cache, path, *status, &hash);
        if (!kvoBenchRunLoop(
                600'000, [&] { return hash.has_value(); }, 1)) {
            state.SkipWithError("Prüfsumme kam nicht");
            return;
        }
        const double cacheSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (hash->isEmpty()) {
            state.SkipWithError("Prüfsumme fehlgeschlagen");
            return;
        }

        const auto [toolHash, toolSeconds] = songHashBenchTool(path);
        if (toolHash != *hash) {
            state.SkipWithError("sha256sum meldet eine andere Prüfsumme");
            return;
        }

        QFile file(path);
        file.open(QIODevice::ReadOnly);
        timer.restart();
        QCryptographicHash qtHash(QCryptographicHash::Sha256);
        qtHash.addData(&file);
        benchmark::DoNotOptimize(qtHash.result());
        const double qtSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

        state.SetIterationTime(cacheSeconds);
        state.counters["cache_s"] = cacheSeconds;
        state.counters["sha256sum_s"] = toolSeconds;
        state.counters["cache_vs_sha256sum"] = toolSeconds > 0 ? cacheSeconds / toolSeconds : -1;
        state.counters["qcryptographichash_s"] = qtSeconds;
    }
    state.SetBytesProcessed(state.iterations() * songHashBenchBytes);
}
BENCHMARK(BM_SongContentHashBesideSha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
