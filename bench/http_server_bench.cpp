// The host server over loopback: small JSON answers on one keep-alive connection (what remotes
// polling the state do) and a large library file streamed in chunks (a song download).
#include "server/kvo_http_server.h"
#include "server/kvo_server_router.h"
#include "util/kvo_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Reads from the socket until `size` bytes past the head of one answer are in.
bool readAnswer(QTcpSocket& socket, QByteArray& buffer) {
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ");
            const qsizetype lengthEnd = buffer.indexOf("\r\n", lengthAt);
            const qsizetype length = buffer.mid(lengthAt + 16, lengthEnd - lengthAt - 16).toLongLong();
            if (buffer.size() >= end + 4 + length) {
                buffer.remove(0, end + 4 + length);
                return true;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            return false;
        }
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        loop.exec();
        buffer += socket.readAll();
    }
}

struct BenchServer {
    explicit BenchServer(const QString& libraryRoot)
        : router(clock,
                 [libraryRoot]() {
                     return KvoStaticRoots{libraryRoot, QString()};
                 }),
          server(router, clock) {
        server.start(QHostAddress(QHostAddress::LocalHost), 0);
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        socket.waitForConnected(5000);
    }
    KvoRealClock clock;
    KvoServerRouter router;
    KvoHttpServer server;
    QTcpSocket socket;
    QByteArray buffer;
};

void BM_PingKeepAlive(benchmark::State& state) {
    QTemporaryDir folder;
    BenchServer bench(folder.path());
    const QByteArray request = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        bench.socket.write(request);
        if (!readAnswer(bench.socket, bench.buffer)) {
            state.SkipWithError("connection ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingKeepAlive)->UseRealTime();

void BM_StreamLibraryFile(benchmark::State& state) {
    QTemporaryDir folder;
    const qint64 size = state.range(0);
    QDir().mkpath(folder.path() + QStringLiteral("/teams"));
    QFile file(folder.path() + QStringLiteral("/teams/song.mp3"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 's'));
    file.close();
    BenchServer bench(folder.path());
    const QByteArray request = "GET /teams/song.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        bench.socket.write(request);
        if (!readAnswer(bench.socket, bench.buffer)) {
            state.SkipWithError("connection ended");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_StreamLibraryFile)->Arg(64 * 1024 * 1024)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
