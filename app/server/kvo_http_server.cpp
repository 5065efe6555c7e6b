/*
 * Accepts TCP connections, admits, evicts or refuses each one by the table's verdict, and keeps
 * the bytes of unsent answers within a budget. An accepted socket goes into m_sockets; unless it
 * is refused, it also gets a KvoHttpConnection, which is entered in m_table. The connection's
 * signals then drive the rest: its idle state in the table, the budget check when an answer
 * starts, and its removal when it closes. A socket stays in m_sockets until it is destroyed, so it
 * can outlast its table entry; the byte counts walk m_sockets, while stopping and enforcing the
 * budget walk m_table.
 */
#include "kvo_http_server.h"

#include "store/kvo_paths.h"
#include "util/kvo_clock.h"
#include "util/kvo_memory_trim.h"
#include "util/kvo_network_env.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Connections that end within this time of the first one share a single call to
// kvoReturnFreedMemory.
constexpr int memoryReturnDelayMs = 1000;

} // namespace

// The budget timer comes from the same clock that enforceUnsentBudget reads for its stall times,
// so waiting and measuring follow one time source.
KvoHttpServer::KvoHttpServer(KvoHttpHandler& handler, KvoClock& clock, QObject* parent)
    : QObject(parent), m_handler(handler), m_clock(clock), m_server(new QTcpServer(this)),
      m_table(kvoHttpConnectionCapsOfProcess()), m_budgetTimer(clock.createTimer()),
      m_memoryTimer(new QTimer(this)) {
    // Single shot, because each run of enforceUnsentBudget works out anew when the next check is
    // due.
    m_budgetTimer->setSingleShot(true);
    connect(m_budgetTimer.get(), &KvoTimer::timeout, this, &KvoHttpServer::enforceUnsentBudget);
    m_memoryTimer->setSingleShot(true);
    m_memoryTimer->setInterval(memoryReturnDelayMs);
    connect(m_memoryTimer, &QTimer::timeout, this, [] { kvoReturnFreedMemory(); });
    connect(m_server, &QTcpServer::newConnection, this, &KvoHttpServer::onNewConnection);
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        log(QStringLiteral("Nativer Serverfehler: ") + m_server->errorString());
    });
}

KvoHttpServer::~KvoHttpServer() {
    stop();
    // Sockets still waiting for their deferred deletion go now.
    const QSet<QTcpSocket*> sockets = std::exchange(m_sockets, {});
    // The set was emptied before this loop and each socket is cut off from the server first, so
    // deleting one neither calls back into the server nor changes the set being walked.
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

bool KvoHttpServer::start() {
    return start(kvoServerBindAddress(), kvoServerPort());
}

bool KvoHttpServer::start(const QHostAddress& address, quint16 port) {
    // A server that already listens keeps its address and port; the ones passed in are then
    // ignored.
    if (m_server->isListening()) {
        return true;
    }
    return m_server->listen(address, port);
}

// Each connection leaves the table and loses its links to the server before it is closed.
// onConnectionClosed therefore does not run for it: connectionClosed is not emitted and the memory
// timer is not started. The sockets stay in m_sockets until they are deleted.
void KvoHttpServer::stop() {
    m_server->close();
    m_budgetTimer->stop();
    const QList<QObject*> connections = m_table.connections();
    for (QObject* object : connections) {
        m_table.remove(object);
        // The cast holds because onNewConnection enters nothing but KvoHttpConnection objects in
        // the table.
        auto* connection = static_cast<KvoHttpConnection*>(object);
        connection->disconnect(this);
        connection->forceClose();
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
    return m_table.size();
}

qint64 KvoHttpServer::largestUnsentBytes() const {
    qint64 largest = 0;
    for (const QTcpSocket* socket : m_sockets) {
        // The lookup relies on a connection being a direct child of its socket. A socket without
        // one counts with its own write buffer.
        const auto* connection =
            socket->findChild<const KvoHttpConnection*>(QString(), Qt::FindDirectChildrenOnly);
        largest = std::max(largest, connection ? connection->unsentBytes() : socket->bytesToWrite());
    }
    return largest;
}

qint64 KvoHttpServer::unsentBytes() const {
    qint64 total = 0;
    QSet<const char*> pieces;
    for (const QTcpSocket* socket : m_sockets) {
        const auto* connection =
            socket->findChild<const KvoHttpConnection*>(QString(), Qt::FindDirectChildrenOnly);
        if (!connection) {
            total += socket->bytesToWrite(); // a refusal on its way out
            continue;
        }
        total += connection->socketUnsentBytes();
        for (const QByteArray& piece : connection->unsentPieces()) {
            // Copies of a QByteArray share their bytes, so the data address identifies a piece.
            // Two answers that both still wait to send the same 10 MB piece add 10 MB here, not
            // 20.
            if (!pieces.contains(piece.constData())) {
                pieces.insert(piece.constData());
                total += piece.size();
            }
        }
    }
    return total;
}

// Runs when an answer starts and when the budget timer fires. It closes stalled connections from
// the largest down and, if the total is still too high, arms the timer for the earliest moment
// another one counts as stalled.
void KvoHttpServer::enforceUnsentBudget() {
    qint64 total = unsentBytes();
    if (total <= m_budget.bytes) {
        m_budgetTimer->stop();
        return;
    }
    std::vector<std::pair<qint64, KvoHttpConnection*>> holders;
    const QList<QObject*> connections = m_table.connections();
    for (QObject* object : connections) {
        auto* connection = static_cast<KvoHttpConnection*>(object);
        if (const qint64 held = connection->unsentBytes(); held > 0) {
            holders.emplace_back(held, connection);
        }
    }
    // Largest first, so the loop below can stop at the first connection within its share.
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // With 64 MiB and four holders the share is 16 MiB each. The list can be empty, since refusals
    // on their way out count in the total without having a connection; the 1 avoids a division by
    // zero then.
    const qint64 share = m_budget.bytes / static_cast<qint64>(std::max<std::size_t>(holders.size(), 1));
    const std::int64_t stallMicros = std::int64_t{m_budget.stallMs} * 1000;
    const std::int64_t now = m_clock.monotonicMicros();
    std::optional<std::int64_t> nextDue;
    for (const auto& [held, connection] : holders) {
        if (held <= share || total <= m_budget.bytes) {
            break;
        }
        // A client that has taken bytes in steps waits as long again before it counts as stalled.
        const std::int64_t limit = std::max(stallMicros, 2 * connection->longestWaitMicros());
        // With stallMs at 5000, a client whose longest wait was 4 s gets a limit of 8 s, and one
        // whose longest wait was 1 s gets 5 s.
        const std::int64_t stalledFor = now - connection->lastProgressMicros();
        if (stalledFor >= limit) {
            // Closing it takes it out of the table (onConnectionClosed).
            connection->forceClose();
            // Counted anew rather than lowered by held, because pieces shared with other open
            // answers are still in memory.
            total = unsentBytes();
        } else if (!nextDue || limit - stalledFor < *nextDue) {
            nextDue = limit - stalledFor;
        }
    }
    if (total <= m_budget.bytes) {
        m_budgetTimer->stop();
    } else if (nextDue) {
        // Rounded up to whole milliseconds, so the check does not come before the stall is due:
        // 1500 microseconds become 2 ms.
        m_budgetTimer->start(static_cast<int>((*nextDue + 999) / 1000));
    }
}

// Sockets being refused have no connection and are left out.
qint64 KvoHttpServer::largestUnparsedBytes() const {
    qint64 largest = 0;
    for (const QTcpSocket* socket : m_sockets) {
        if (const auto* connection =
                socket->findChild<const KvoHttpConnection*>(QString(), Qt::FindDirectChildrenOnly)) {
            largest = std::max(largest, connection->unparsedBytes());
        }
    }
    return largest;
}

void KvoHttpServer::setLogSink(LogSink sink) {
    m_logSink = std::move(sink);
}

void KvoHttpServer::log(const QString& line) const {
    if (m_logSink) {
        m_logSink(line);
    } else {
        // The line is passed as an argument, not as the format, so a percent sign in it is printed
        // as it is.
        qWarning("%s", qPrintable(line));
    }
}

void KvoHttpServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Qt makes the socket a child of the QTcpServer. Without that parent it must be deleted
        // explicitly, and the destructor does so for those left in m_sockets.
        socket->setParent(nullptr);
        m_sockets.insert(socket);
        // The socket is already being destroyed when this runs, so the pointer serves only as a
        // key and is not dereferenced.
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_sockets.remove(socket); });
        const QHostAddress peer = socket->peerAddress();
        // Both evicting cases leave the switch and go on to serve the new socket; the two full
        // cases skip to the next pending one.
        switch (m_table.admission(peer)) {
        case KvoHttpConnectionTable::Admission::Admit:
            break;
        case KvoHttpConnectionTable::Admission::EvictIdle:
            // Closing it takes it out of the table (onConnectionClosed).
            static_cast<KvoHttpConnection*>(m_table.longestIdle())->forceClose();
            break;
        case KvoHttpConnectionTable::Admission::EvictIdleOfAddress:
            // A peer with its share open gets room from its own longest idle connection, so a
            // client that keeps many kept-alive connections locks out neither itself nor the
            // others behind the same address (the host's own self-poll on loopback).
            static_cast<KvoHttpConnection*>(m_table.longestIdleOf(peer))->forceClose();
            break;
        case KvoHttpConnectionTable::Admission::AddressFull:
        case KvoHttpConnectionTable::Admission::TableFull:
            refuseBusy(socket);
            continue;
        }
        const QString uploadDir =
            m_uploadDir.isEmpty() ? kvoIncomingDir() : m_uploadDir;
        auto* connection = new KvoHttpConnection(socket, m_handler, m_clock, m_timeouts, uploadDir, m_freeSpace,
                                                 [this](const QString& line) { log(line); });
        // Entered before the signals are connected, so their handlers find the connection in the
        // table.
        m_table.add(connection, peer);
        connect(connection, &KvoHttpConnection::idleChanged, this,
                [this, connection](bool idle) { m_table.setIdle(connection, idle); });
        connect(connection, &KvoHttpConnection::answerStarted, this, &KvoHttpServer::enforceUnsentBudget);
        connect(connection, &KvoHttpConnection::closed, this,
                [this, connection]() { onConnectionClosed(connection); });
    }
}

// A running memory timer is not restarted: under a steady stream of closings, restarting would
// keep pushing the release back.
void KvoHttpServer::onConnectionClosed(KvoHttpConnection* connection) {
    m_table.remove(connection);
    // The buffers of many connections that end together lie between blocks still in use, where
    // the allocator keeps them unless asked.
    if (!m_memoryTimer->isActive()) {
        m_memoryTimer->start();
    }
    // Emitted after the removal, so a listener that asks connectionCount() no longer sees this
    // connection.
    emit connectionClosed();
}

void KvoHttpServer::refuseBusy(QTcpSocket* socket) {
    const KvoHttpServerResponse response = KvoHttpServerResponse::error(503, QStringLiteral("server_busy"));
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(kvoHttpResponseHead(response, response.body.size(), false) + response.body);
    // Closed as soon as the answer is handed to the system; nothing of the request is read.
    socket->disconnectFromHost();
    // A socket that is already unconnected here may not emit disconnected any more, so its
    // deletion is scheduled directly. A second deleteLater does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    }
}
