#pragma once

// A host that answers slowly on purpose, as a slow or hostile device on the network can: every
// request gets its response head at once and then its body one byte per drip of the clock, never
// to the end (the body runs until a close that never comes).

#include "kvo_fake_clock.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KvoDrippingServer {
public:
    // Listens on the loopback address and port (0: any free one); over TLS with the configuration
    // when one is given. The clock drips a byte to every answered connection each dripMs.
    KvoDrippingServer(KvoClock& clock, const QString& address, quint16 port = 0,
                      std::optional<QSslConfiguration> tls = std::nullopt, int dripMs = 2000);
    ~KvoDrippingServer();
    KvoDrippingServer(const KvoDrippingServer&) = delete;
    KvoDrippingServer& operator=(const KvoDrippingServer&) = delete;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // "http://address:port" ("https://" over TLS).
    QString base() const;
    // Stops the bytes (the bodies stall from now on) or lets them come again.
    void setDripping(bool dripping) { m_dripping = dripping; }
    // What every answer starts with: a head, and any first bytes of the body.
    QByteArray answerStart = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    // Takes no new connection any more; the ones it answers stay open as they are (another server
    // may listen on the port now).
    void stopListening() { m_server->close(); }

    // The targets of the requests answered so far, in order ("/api/state?t=1").
    QList<QByteArray> targets;
    // Body bytes sent over all connections.
    qint64 bytesDripped = 0;
    // Requests whose path (the target without its query) is this.
    int requestsTo(const QByteArray& path) const;

private:
    struct Peer {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        bool answered = false;
    };

    void take(QTcpSocket* socket);
    void read(Peer& peer);
    void drip();

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<KvoTimer> m_dripTimer;
    QString m_scheme;
    QString m_address;
    bool m_dripping = true;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

// Lets the fake time pass in steps of stepMs and runs the event loop after each step, so loopback
// traffic keeps pace with the clock (a dripped byte is read in the step it was sent). Stops as soon
// as done() holds; false when it did not within ms.
bool kvoAdvanceUntil(KvoFakeClock& clock, std::int64_t ms, const std::function<bool()>& done,
                     int stepMs = 50);
