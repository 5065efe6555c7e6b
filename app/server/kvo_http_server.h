#pragma once

#include "kvo_http_handler.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class KvoHttpConnection;

// The host's HTTP server: a QTcpServer on the UI event loop, every connection served by a
// KvoHttpConnection, every request answered by the handler (the router). No locks, no threads.
class KvoHttpServer final : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString&)>;

    // handler must outlive the server.
    explicit KvoHttpServer(KvoHttpHandler& handler, QObject* parent = nullptr);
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

    // Receives the server's log lines (German); by default they go to qWarning.
    void setLogSink(LogSink sink);
    // Where bodies streamed to files are kept; by default "incoming" under the data root.
    void setUploadDir(const QString& dir) { m_uploadDir = dir; }

Q_SIGNALS:
    // A connection has ended, by either side.
    void connectionClosed();

private:
    void onNewConnection();
    void log(const QString& line) const;

    KvoHttpHandler& m_handler;
    QTcpServer* m_server;
    QList<QPointer<KvoHttpConnection>> m_connections;
    LogSink m_logSink;
    QString m_uploadDir;
};
