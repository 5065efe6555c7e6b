#pragma once

#include "kvo_http_connection.h"
#include "kvo_http_connection_table.h"
#include "kvo_http_handler.h"

#include "util/kvo_free_space.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class KvoClock;
class KvoTimer;
class QTcpServer;
class QTcpSocket;

// The host's HTTP server: a QTcpServer on the UI event loop, every connection served by a
// KvoHttpConnection, every request answered by the handler (the router). No locks, no threads.
//
// Connections are capped (KvoHttpConnectionCaps, by default from the process's descriptor limit):
// a connection beyond its address's share, or beyond the total when no connection is idle, is
// answered 503 {"ok": false, "error": "server_busy"} and closed at once; when the table is full
// and a connection is idle, the one idle longest is closed to make room. A slow or silent client
// is closed by the time-outs of KvoHttpTimeouts.
//
// What the answers not taken by their clients hold in all is bounded (KvoHttpUnsentBudget): each
// connection holds a small window of its answer in its socket and the rest in the answer's own
// bytes, which answers sharing them (the state document's teams) hold once. While the total is
// over the budget, a connection holding more than its share that has not had a byte taken for
// stallMs, or for twice the longest its client has made it wait before when that is longer (a slow
// reader over a large TCP window takes its bytes at a steady rate in steps seconds apart), is
// closed, the largest
// first, until the total is within the budget again. Closing,
// rather than waiting, is what frees the memory: an answer already built is held until it is
// sent, and a client that has stopped reading may never take it; a reading client moves its bytes
// and keeps its connection, and a connection holding little (a new one) is never closed for it.
struct KvoHttpUnsentBudget {
    qint64 bytes = 64 * 1024 * 1024;
    int stallMs = 5'000;
};

class KvoHttpServer final : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString&)>;

    // handler and clock must outlive the server.
    KvoHttpServer(KvoHttpHandler& handler, KvoClock& clock, QObject* parent = nullptr);
    ~KvoHttpServer() override;

    // Listens on KVO_SERVER_BIND / KVO_SERVER_PORT (all IPv4 addresses, port 8000 by default).
    bool start();
    // Listens on the given address and port (0: any free port, see serverPort()). True when it
    // listens, also when it already did; otherwise errorString() says why.
    bool start(const QHostAddress& address, quint16 port);
    // Stops listening and ends every open connection at once; answers still being prepared are
    // dropped when they are ready.
    void stop();

    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;
    int connectionCount() const;
    // The most that one connection still holds of its answers, not yet taken by the system.
    qint64 largestUnsentBytes() const;
    // What all unsent answers hold together: the bytes waiting in sockets and the answers' pieces
    // not handed to them yet, a piece shared by several answers counted once.
    qint64 unsentBytes() const;
    // The most that one connection holds of what its client has sent and is not parsed yet.
    qint64 largestUnparsedBytes() const;

    // Receives the server's log lines (German); by default they go to qWarning.
    void setLogSink(LogSink sink);
    // Where bodies streamed to files are kept; by default "incoming" under the data root.
    void setUploadDir(const QString& dir) { m_uploadDir = dir; }
    // How the free space of the upload folder's disk is read (kvoFreeBytesOf by default); an upload
    // must leave kvoDiskReserveBytes of it free.
    void setFreeSpaceProbe(KvoFreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    // Caps for the connections accepted from now on.
    void setConnectionCaps(KvoHttpConnectionCaps caps) { m_table.setCaps(caps); }
    void setUnsentBudget(KvoHttpUnsentBudget budget) { m_budget = budget; }

Q_SIGNALS:
    // A connection has ended, by either side.
    void connectionClosed();

private:
    void onNewConnection();
    void onConnectionClosed(KvoHttpConnection* connection);
    void refuseBusy(QTcpSocket* socket);
    // Closes connections over their share of the unsent budget while the total is over it (see
    // KvoHttpUnsentBudget); when one is not stalled long enough yet, checks again when it is.
    void enforceUnsentBudget();
    void log(const QString& line) const;

    KvoHttpHandler& m_handler;
    KvoClock& m_clock;
    QTcpServer* m_server;
    KvoHttpConnectionTable m_table;
    KvoHttpTimeouts m_timeouts;
    KvoHttpUnsentBudget m_budget;
    std::unique_ptr<KvoTimer> m_budgetTimer;
    // Runs a second after connections have ended (at most once a second): what they held is given
    // back to the system. Housekeeping of the process, not of the clients' time: a timer of its own
    // rather than the clock's.
    QTimer* m_memoryTimer;
    // Every socket the server has taken and not yet deleted: they have no parent, so that closing
    // one of thousands is no walk over a list of children.
    QSet<QTcpSocket*> m_sockets;
    LogSink m_logSink;
    QString m_uploadDir;
    KvoFreeSpaceProbe m_freeSpace = &kvoFreeBytesOf;
};
