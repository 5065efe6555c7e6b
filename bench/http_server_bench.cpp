// The host server over loopback: small JSON answers on one keep-alive connection (what remotes
// polling the state do) and a large library file streamed in chunks (a song download).
#include "kvo_bench_main.h"
#include "server/kvo_http_connection_table.h"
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

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Reads from the socket until `size` bytes past the head of one answer are in.
bool readAnswer(QTcpSocket& socket, QByteArray& buffer) {
    for (;;) {
        // The buffer is searched before any waiting, so an answer that is already complete returns
        // at once, even if the connection has closed since.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ");
            const qsizetype lengthEnd = buffer.indexOf("\r\n", lengthAt);
            // 16 is the length of "Content-Length: ", so "Content-Length: 12" yields 12.
            const qsizetype length = buffer.mid(lengthAt + 16, lengthEnd - lengthAt - 16).toLongLong();
            // The 4 bytes are the blank line ending the head: with end at 60 and a length of 12,
            // 76 bytes must be in.
            if (buffer.size() >= end + 4 + length) {
                // Only this answer is cut off; bytes after it stay for the next call.
                buffer.remove(0, end + 4 + length);
                return true;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            return false;
        }
        // Running an event loop here also delivers the events of the server, which is created on
        // this same thread. Without the disconnected signal, a dropped connection would leave the
        // loop waiting forever.
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        loop.exec();
        buffer += socket.readAll();
    }
}

// Holds the server and its one client together. Members are built in declaration order, so the
// clock exists before the router that takes it, and both before the server.
struct BenchServer {
    explicit BenchServer(const QString& libraryRoot)
        : router(clock,
                 [libraryRoot]() {
                     // The path is captured by value because the constructor's argument may be a
                     // temporary that is gone when the router calls this.
                     return KvoStaticRoots{libraryRoot, QString()};
                 }),
          server(router, clock) {
        // Port 0 lets the system pick a free port, so serverPort() can only be asked after the
        // start.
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
    // Declared after the folder, so the server is destroyed before the folder is deleted.
    BenchServer bench(folder.path());
    const QByteArray request = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        // Each request waits for its answer before the next is sent, so this measures round trips,
        // not pipelining.
        bench.socket.write(request);
        if (!readAnswer(bench.socket, bench.buffer)) {
            state.SkipWithError("connection ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time is used because part of each round trip is spent waiting for events, which CPU time
// would miss.
BENCHMARK(BM_PingKeepAlive)->UseRealTime();

void BM_StreamLibraryFile(benchmark::State& state) {
    QTemporaryDir folder;
    const qint64 size = state.range(0);
    QDir().mkpath(folder.path() + QStringLiteral("/teams"));
    QFile file(folder.path() + QStringLiteral("/teams/song.mp3"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 's'));
    // Closing flushes the file, so its full size is on disk before the first request.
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
    // Counts the body only, without the head. The time also covers the client collecting the whole
    // body in its buffer.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_StreamLibraryFile)->Arg(64 * 1024 * 1024)->UseRealTime()->Unit(benchmark::kMillisecond);

// The server's connection table with n connections from many addresses: all come in, turn busy
// and idle again, then close in random order. The time per connection must not grow with n.
void BM_ConnectionTableOpenAndClose(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Plain QObjects take the place of connections, so no sockets are opened and only the table's
    // own work is timed.
    std::vector<std::unique_ptr<QObject>> connections;
    std::vector<QHostAddress> peers;
    for (int i = 0; i < count; ++i) {
        connections.push_back(std::make_unique<QObject>());
        peers.emplace_back(static_cast<quint32>(0x0A000000 + i / 16));
    }
    std::vector<int> closeOrder(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        closeOrder[static_cast<std::size_t>(i)] = i;
    }
    // The fixed seed repeats the same order on each run with the same standard library, which
    // keeps results comparable.
    std::shuffle(closeOrder.begin(), closeOrder.end(), std::mt19937(7));
    for (auto _ : state) {
        // A fresh table per iteration starts empty. Its two numbers match the total and the 16
        // connections per address set up above.
        KvoHttpConnectionTable table({count, 16});
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(i);
            if (table.admission(peers[index]) == KvoHttpConnectionTable::Admission::Admit) {
                table.add(connections[index].get(), peers[index]);
            }
            table.setIdle(connections[index].get(), false);
            table.setIdle(connections[index].get(), true);
        }
        for (const int i : closeOrder) {
            table.remove(connections[static_cast<std::size_t>(i)].get());
        }
        benchmark::DoNotOptimize(table.size());
    }
    // Counting connections gives a rate that can be compared between 1000 and 20000: steady cost
    // per connection means about 20 times the time but the same rate.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ConnectionTableOpenAndClose)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kvoBenchMain(argc, argv);
}
