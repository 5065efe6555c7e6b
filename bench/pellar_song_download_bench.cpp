// The verified song download of Pellar on a generated 100 MB file: from the request to the file
// swapped into place (download streamed into the temporary file while it is hashed, length and
// SHA-256 checked, backup swap), beside `curl -o` of the same route plus `sha256sum` of its file.
// The peer is this program started again with --serve-song, serving the file on 127.0.0.1 as the
// song route does (streamed, with the version headers). Counters: our time as a multiple of the
// tools' sum, and the peak extra resident memory during the download (high-water mark after a
// reset through /proc/self/clear_refs, less the resident size before).
#include "server/kvo_http_handler.h"
#include "server/kvo_http_server.h"
#include "server/kvo_http_server_request.h"
#include "server/kvo_http_server_response.h"
#include "sync/kvo_pellar_song_download.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include "kvo_bench_loop.h"
#include "kvo_bench_memory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// 104,857,600 bytes, a whole multiple of the 1 MiB chunk the rig writes, so its loop ends after
// exactly 100 chunks. Another size must stay such a multiple, because the file would otherwise
// come out longer than the size the fetch expects.
constexpr qint64 kSongBenchBytes = 100LL * 1024 * 1024;

// Seconds from launch to exit, so the tool's process start counts toward its time. A crash or a
// nonzero exit code gives -1, which the caller must test before adding times up.
double songBenchRunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(600'000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? static_cast<double>(timer.nsecsElapsed()) / 1e9
               : -1;
}

// The peer side: the song route over one file.
class SongBenchPeer final : public KvoHttpHandler {
public:
    SongBenchPeer(QString path, QByteArray hash) : m_path(std::move(path)), m_hash(std::move(hash)) {}
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest&) const override { return {}; }
    // The request is not looked at: whatever path is asked for, the answer is the one song, so the
    // client under test and curl receive the same bytes.
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        std::optional<KvoHttpServerResponse> response = KvoHttpServerResponse::file(m_path, "audio/mpeg");
        if (!response) {
            co_return KvoHttpServerResponse::error(404, QStringLiteral("song_not_found"));
        }
        // One digest serves as both content hash and revision, and the benchmark fills
        // expectedHash and expectedRevision from the same value. These headers and the server id
        // have to stay in step with that fetch.
        response->setHeader("x-korvanto-content-sha256", m_hash);
        response->setHeader("x-korvanto-revision", m_hash);
        response->setHeader("x-korvanto-server-id", "kvo-bench-peer");
        co_return *response;
    }

private:
    QString m_path;
    QByteArray m_hash;
};

// Runs in the child process. Port 0 lets the system pick a free port, which the parent learns from
// the first line on stdout.
int serveSong(const QString& path, const QByteArray& hash) {
    KvoRealClock clock;
    SongBenchPeer peer(path, hash);
    KvoHttpServer server(peer, clock);
    if (!server.start(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        return 1;
    }
    std::printf("%d\n", server.serverPort());
    // Stdout is a pipe here and therefore buffered; without the flush the port would stay in the
    // buffer while exec() runs, and the parent would wait in vain.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Owns the temporary directory, the generated song and the serving child process. The song is
// written, hashed and closed before the child starts, since the child gets the digest as an
// argument.
struct SongBenchRig {
    SongBenchRig() {
        const QString source = dir.path() + QStringLiteral("/peer-song.mp3");
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        // The fixed seed yields the same bytes, and so the same digest, on every run.
        std::mt19937_64 bytes(7);
        QCryptographicHash sha(QCryptographicHash::Sha256);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < kSongBenchBytes; done += chunk.size()) {
            // Eight bytes per step fill the uninitialized chunk completely, because 1 MiB is
            // divisible by 8.
            for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
                const std::uint64_t value = bytes();
                memcpy(chunk.data() + i, &value, 8);
            }
            file.write(chunk);
            sha.addData(chunk);
        }
        file.close();
        hash = sha.result().toHex();
        peer.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--serve-song"), source, QString::fromLatin1(hash)});
        // If no line arrives within 30 s the port stays 0, which the benchmark takes as a failed
        // start.
        if (peer.waitForReadyRead(30'000)) {
            port = peer.readLine().trimmed().toInt();
        }
        target = dir.path() + QStringLiteral("/library/teams/Bench/cadenzo/song.mp3");
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Gives the first swap an existing file to replace; later rounds replace the song of the
        // round before.
        QFile old(target);
        old.open(QIODevice::WriteOnly);
        old.write("old song");
    }
    ~SongBenchRig() {
        // The child sits in its event loop until it is killed. Waiting for its end comes before
        // the members are destroyed, and with them the directory it serves from.
        peer.kill();
        peer.waitForFinished(10'000);
    }

    QTemporaryDir dir;
    QByteArray hash;
    QProcess peer;
    int port = 0;
    QString target;
};

// The fetch and target are taken by value so that they live in the coroutine's frame across
// suspensions; the client is a reference and must outlive the task. A failed fetch throws past the
// swap, leaving the target untouched, and the task still completes, so the caller's wait ends
// either way.
QCoro::Task<bool> songBenchAccept(KvoHttpClient& client, KvoPellarSongFetch fetch, QString target) {
    try {
        co_await kvoFetchPellarSong(client, fetch, kvoDefaultPellarSongFileOps());
        kvoSwapPellarSongFile(kvoDefaultPellarSongFileOps(), fetch.tempPath, target);
        co_return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        co_return false;
    }
}

void BM_PellarSongDownload(benchmark::State& state) {
    SongBenchRig rig;
    if (rig.port <= 0) {
        state.SkipWithError("peer did not start");
        return;
    }
    KvoRealClock clock;
    KvoHttpClient client(clock);
    const KvoPellarSongFetch fetch{.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(rig.port)),
                                   .teamId = QStringLiteral("bench"),
                                   .slot = QStringLiteral("cadenzo"),
                                   .expectedHash = QString::fromLatin1(rig.hash),
                                   .expectedRevision = QString::fromLatin1(rig.hash),
                                   .serverId = QStringLiteral("kvo-bench-peer"),
                                   .expectedSize = kSongBenchBytes,
                                   .tempPath = rig.target + QStringLiteral(".pellar-download")};
    const QString curled = rig.dir.path() + QStringLiteral("/curl-song.mp3");
    for (auto _ : state) {
        const std::int64_t before = kvoBenchResetPeak();
        QElapsedTimer timer;
        timer.start();
        auto accepting = songBenchAccept(client, fetch, rig.target);
        // The download shares this thread's event loop, so it advances only while the loop runs.
        kvoBenchRunLoop(
            600'000, [&]() { return accepting.isReady(); }, 5);
        const double oursSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Read before the tools run. The mark covers this process alone, so the memory of the
        // serving child, curl and sha256sum is not in it.
        const std::int64_t peak = kvoBenchStatusKb("VmHWM:") - before;
        if (QFileInfo(rig.target).size() != kSongBenchBytes) {
            state.SkipWithError("song not taken over");
            return;
        }
        QFile::remove(curled);
        const double curlSeconds =
            songBenchRunTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curled,
                                                      kvoPellarSongUrl(fetch).toString()});
        const double shaSeconds = songBenchRunTool(QStringLiteral("sha256sum"), {curled});
        const double tools = curlSeconds + shaSeconds;
        state.SetIterationTime(oursSeconds);
        state.counters["ours_s"] = oursSeconds;
        state.counters["curl_s"] = curlSeconds;
        state.counters["sha256sum_s"] = shaSeconds;
        // A failed tool reports -1, which would distort the sum: -1 and 0.4 s give -0.6. So both
        // times must be positive, otherwise the ratio is -1. With 0.2 s and 0.4 s for the tools,
        // 0.9 s of ours gives 1.5.
        state.counters["ours_vs_tools"] = curlSeconds > 0 && shaSeconds > 0 ? oursSeconds / tools : -1;
        state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    }
}
// Manual time makes the reported duration that of our download alone, without the tool runs. The
// counters are overwritten each round, so they show the last of the three.
BENCHMARK(BM_PellarSongDownload)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Checked before the benchmark library sees the arguments, so the child started by the rig
    // serves the song instead of running benchmarks. The four arguments are the program, the flag,
    // the path and the hash.
    if (argc == 4 && QByteArray(argv[1]) == "--serve-song") {
        return serveSong(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
