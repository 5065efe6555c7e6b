#pragma once

#include "kvo_http_connection.h"
#include "kvo_http_connection_table.h"
#include "kvo_http_handler.h"

#include "util/kvo_free_space.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class KvoClock;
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

Q_SIGNALS:
    // A connection has ended, by either side.
    void connectionClosed();

private:
    void onNewConnection();
    void onConnectionClosed(KvoHttpConnection* connection);
    void refuseBusy(QTcpSocket* socket);
    void log(const QString& line) const;

    KvoHttpHandler& m_handler;
    KvoClock& m_clock;
    QTcpServer* m_server;
    KvoHttpConnectionTable m_table;
    KvoHttpTimeouts m_timeouts;
    // Every socket the server has taken and not yet deleted: they have no parent, so that closing
    // one of thousands is no walk over a list of children.
    QSet<QTcpSocket*> m_sockets;
    LogSink m_logSink;
    QString m_uploadDir;
    KvoFreeSpaceProbe m_freeSpace = &kvoFreeBytesOf;
};
