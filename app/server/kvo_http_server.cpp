#include "kvo_http_server.h"

#include "kvo_http_connection.h"

#include "store/kvo_paths.h"
#include "util/kvo_network_env.h"

#include <QTcpServer>
#include <QTcpSocket>

KvoHttpServer::KvoHttpServer(KvoHttpHandler& handler, QObject* parent)
    : QObject(parent), m_handler(handler), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &KvoHttpServer::onNewConnection);
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        log(QStringLiteral("Nativer Serverfehler: ") + m_server->errorString());
    });
}

KvoHttpServer::~KvoHttpServer() {
    stop();
}

bool KvoHttpServer::start() {
    return start(kvoServerBindAddress(), kvoServerPort());
}

bool KvoHttpServer::start(const QHostAddress& address, quint16 port) {
    if (m_server->isListening()) {
        return true;
    }
    return m_server->listen(address, port);
}

void KvoHttpServer::stop() {
    m_server->close();
    const QList<QPointer<KvoHttpConnection>> connections = std::exchange(m_connections, {});
    for (const QPointer<KvoHttpConnection>& connection : connections) {
        if (connection) {
            connection->disconnect(this);
            connection->forceClose();
        }
    }
}

bool KvoHttpServer::isListening() const {
    return m_server->isListening();
}

QHostAddress KvoHttpServer::serverAddress() const {
    return m_server->serverAddress();
}

quint16 KvoHttpServer::serverPort() const {
    return m_server->serverPort();
}

QString KvoHttpServer::errorString() const {
    return m_server->errorString();
}

int KvoHttpServer::connectionCount() const {
    int count = 0;
    for (const QPointer<KvoHttpConnection>& connection : m_connections) {
        if (connection && !connection->isClosed()) {
            ++count;
        }
    }
    return count;
}

void KvoHttpServer::setLogSink(LogSink sink) {
    m_logSink = std::move(sink);
}

void KvoHttpServer::log(const QString& line) const {
    if (m_logSink) {
        m_logSink(line);
    } else {
        qWarning("%s", qPrintable(line));
    }
}

void KvoHttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const QString uploadDir =
            m_uploadDir.isEmpty() ? kvoDataRoot() + QStringLiteral("/incoming") : m_uploadDir;
        auto* connection =
            new KvoHttpConnection(socket, m_handler, uploadDir, [this](const QString& line) { log(line); });
        m_connections.append(connection);
        connect(connection, &KvoHttpConnection::closed, this, [this, connection]() {
            m_connections.removeAll(connection);
            emit connectionClosed();
        });
    }
}
