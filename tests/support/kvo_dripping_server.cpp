/*
 * Accepts plain or TLS connections and answers each with a fixed beginning, then sends it single
 * spaces on a timer. A connection passes from take() to read(), which waits for a whole request,
 * and from then on drip() feeds it. The timer comes from the clock passed in, so with a fake clock
 * bytes flow only as kvoAdvanceUntil() moves time and turns the event loop.
 */
#include "kvo_dripping_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QSslServer>

#include <gtest/gtest.h>

namespace {

// The request head and the body its Content-Length announces are in.
bool drippingRequestComplete(const QByteArray& received) {
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    // Stays 0 without a Content-Length, so the blank line ends the request. With the blank line at
    // offset 60 and a length of 5, the request is complete at 60 + 4 + 5 = 69 bytes.
    qint64 length = 0;
    for (const QByteArray& line : received.left(headEnd).split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.toLower().startsWith("content-length:")) {
            length = field.mid(15).trimmed().toLongLong();
        }
    }
    return received.size() >= headEnd + 4 + length;
}

} // namespace

KvoDrippingServer::KvoDrippingServer(KvoClock& clock, const QString& address, quint16 port,
                                     std::optional<QSslConfiguration> tls, int dripMs)
    : m_dripTimer(clock.createTimer()), m_scheme(tls ? QStringLiteral("https") : QStringLiteral("http")),
      m_address(address) {
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    EXPECT_TRUE(m_server->listen(QHostAddress(address), port)) << m_server->errorString().toStdString();
    // QSslServer queues a socket only after its handshake, later than newConnection, so this
    // signal is the one to take sockets on.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this]() {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            take(socket);
        }
    });
    m_dripTimer->setSingleShot(false);
    QObject::connect(m_dripTimer.get(), &KvoTimer::timeout, m_server.get(), [this]() { drip(); });
    m_dripTimer->start(dripMs);
}

KvoDrippingServer::~KvoDrippingServer() {
    // The timer goes first so that no tick reaches a closing socket; disconnecting each socket
    // keeps abort() from calling back into this object.
    m_dripTimer.reset();
    for (const auto& peer : m_peers) {
        if (peer->socket) {
            peer->socket->disconnect();
            peer->socket->abort();
        }
    }
    m_server->close();
}

QString KvoDrippingServer::base() const {
    return QStringLiteral("%1://%2:%3").arg(m_scheme, m_address).arg(port());
}

int KvoDrippingServer::requestsTo(const QByteArray& path) const {
    int count = 0;
    for (const QByteArray& target : targets) {
        // The query is cut off: "/a?x=1" counts for "/a".
        count += target.split('?').first() == path ? 1 : 0;
    }
    return count;
}

void KvoDrippingServer::take(QTcpSocket* socket) {
    // Peers are held by pointer because the lambda below keeps the address while the list grows.
    m_peers.push_back(std::make_unique<Peer>());
    Peer* peer = m_peers.back().get();
    peer->socket = socket;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, peer]() { read(*peer); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came in before the connect raise no further readyRead, so they are read here.
    read(*peer);
}

void KvoDrippingServer::read(Peer& peer) {
    if (!peer.socket) {
        return;
    }
    peer.received += peer.socket->readAll();
    // One answer per connection; later input is read but starts no second one.
    if (peer.answered || !drippingRequestComplete(peer.received)) {
        return;
    }
    peer.answered = true;
    const QByteArray requestLine = peer.received.left(peer.received.indexOf("\r\n"));
    targets.append(requestLine.split(' ').value(1));
    peer.socket->write(answerStart);
    peer.socket->flush();
}

void KvoDrippingServer::drip() {
    if (!m_dripping) {
        return;
    }
    for (const auto& peer : m_peers) {
        if (peer->answered && peer->socket && peer->socket->state() == QAbstractSocket::ConnectedState) {
            peer->socket->write(" ");
            peer->socket->flush();
            ++bytesDripped;
        }
    }
}

bool kvoAdvanceUntil(KvoFakeClock& clock, std::int64_t ms, const std::function<bool()>& done, int stepMs) {
    // A few turns per step: the server's answer to a request read in one turn is read by the
    // client in the next.
    const auto turns = []() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    };
    turns();
    // done() is tested before the limit, so success on the last step counts. The limit rounds up
    // to whole steps: 100 ms in steps of 30 advances 120. stepMs must be positive for the limit to
    // be reached.
    for (std::int64_t passed = 0; !done(); passed += stepMs) {
        if (passed >= ms) {
            return false;
        }
        clock.advance(stepMs);
        turns();
    }
    return true;
}
