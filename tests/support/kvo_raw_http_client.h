#pragma once

// A plain socket client for the server tests: sends exact bytes and splits what comes back into
// answers, so framing, header order and connection handling are seen as they are.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct RawResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray head; // status line and header lines as sent
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
};

class RawHttpClient {
public:
    // from: the local address to connect from (another loopback address, e.g. 127.0.0.2, looks like
    // another device to the server); any when null.
    explicit RawHttpClient(quint16 port, const QHostAddress& from = QHostAddress()) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this]() { received += socket.readAll(); });
        if (!from.isNull()) {
            socket.bind(from);
        }
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        waitFor([this]() { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    bool isConnected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray& bytes) { socket.write(bytes); }

    // The next answer; nullopt when the connection ended before it was complete. A HEAD answer
    // has no body whatever its Content-Length says.
    std::optional<RawResponse> read(bool headRequest = false) {
        std::optional<RawResponse> response;
        waitFor([&]() {
            response = take(headRequest);
            return response.has_value();
        });
        return response;
    }

    // Waits until the server has closed the connection.
    bool waitClosed() {
        return waitFor([this]() { return socket.state() == QAbstractSocket::UnconnectedState; });
    }

    QTcpSocket socket;
    QByteArray received;
    bool closedByPeer = false;
    // How long one wait may take before the test gives up on the server.
    int guardMs = 60000;

private:
    // Runs the event loop until ready() holds, the connection ends, or (as a guard against a hung
    // test, never as a way of waiting) guardMs pass: a sanitizer build on a busy machine answers late.
    template <typename Ready> bool waitFor(Ready ready) {
        while (!ready()) {
            if (socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0) {
                closedByPeer = true;
                return ready();
            }
            QEventLoop loop;
            bool timedOut = false;
            QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
            QTimer::singleShot(guardMs, &loop, [&]() {
                timedOut = true;
                loop.quit();
            });
            loop.exec();
            received += socket.readAll();
            if (timedOut) {
                return ready();
            }
        }
        return true;
    }

    std::optional<RawResponse> take(bool headRequest) {
        for (;;) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0) {
                return std::nullopt;
            }
            RawResponse response;
            response.head = received.left(end);
            const QList<QByteArray> lines = response.head.split('\n');
            const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
            response.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            if (response.status >= 100 && response.status < 200) {
                received.remove(0, end + 4);
                continue; // an interim answer
            }
            qsizetype length = 0;
            if (!headRequest && response.status != 204 && response.status != 304) {
                if (!response.hasHeader("content-length")) {
                    if (socket.state() != QAbstractSocket::UnconnectedState) {
                        return std::nullopt;
                    }
                    length = received.size() - end - 4;
                } else {
                    length = response.header("content-length").toLongLong();
                }
            }
            if (received.size() < end + 4 + length) {
                return std::nullopt;
            }
            response.body = received.mid(end + 4, length);
            received.remove(0, end + 4 + length);
            return response;
        }
    }
};

// "GET <target> HTTP/1.1" with a Host header and the given extra header lines.
inline QByteArray rawRequest(const QByteArray& method, const QByteArray& target,
                             const QByteArray& extraHeaders = {}, const QByteArray& body = {}) {
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
    if (!body.isEmpty() || method == "POST") {
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return bytes + "\r\n" + body;
}

// A client that sends its request(s) and reads only when told to (take): the answers stay in the
// system's buffers and the server cannot finish sending a large one. By default the bytes are sent whole at once (they
// must fit in the system's buffers); a client that sends more than those hold sends as the system
// takes them, each sendMore() as much as it takes now.
class RawSilentClient {
public:
    enum class Sending { Whole, AsTaken };

    RawSilentClient(quint16 port, const QByteArray& request, Sending sending = Sending::Whole)
        : m_request(request) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (sending == Sending::AsTaken) {
            m_connected = m_connected && ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK) == 0;
            sendMore();
        } else {
            m_connected = m_connected && ::send(m_fd, request.constData(), static_cast<size_t>(request.size()),
                                                MSG_NOSIGNAL) == request.size();
            m_sent = m_request.size();
        }
    }
    // Sends what the system takes now of the bytes not sent yet; how many that were.
    qint64 sendMore() {
        const ssize_t sent = m_fd < 0 || m_sent >= m_request.size()
                                 ? 0
                                 : ::send(m_fd, m_request.constData() + m_sent,
                                          static_cast<size_t>(m_request.size() - m_sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        m_sent += std::max<qint64>(sent, 0);
        return std::max<qint64>(sent, 0);
    }
    qint64 sent() const { return m_sent; }
    ~RawSilentClient() { close(); }
    RawSilentClient(const RawSilentClient&) = delete;
    RawSilentClient& operator=(const RawSilentClient&) = delete;

    bool connected() const { return m_connected; }
    // Whether the head of the answer has arrived (looked at without taking it).
    bool answerStarted() const {
        char bytes[16];
        return ::recv(m_fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    // Takes count bytes of what the server sends, as a slow reader does now and then: what has
    // arrived, and while that is less, what the server sends on (the event loop runs meanwhile).
    // How many it took: fewer when the connection has ended, or (as a guard against a hung test,
    // never as a way of waiting) guardMs have passed.
    qint64 take(qint64 count, int guardMs = 60000) {
        if (m_fd < 0) {
            return 0;
        }
        QSocketNotifier arrived(static_cast<qintptr>(m_fd), QSocketNotifier::Read);
        QTimer guard;
        guard.setSingleShot(true);
        guard.start(guardMs);
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        qint64 taken = 0;
        while (taken < count) {
            const auto wanted = static_cast<size_t>(std::min<qint64>(buffer.size(), count - taken));
            const ssize_t got = ::recv(m_fd, buffer.data(), wanted, MSG_DONTWAIT);
            if (got > 0) {
                taken += got;
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !guard.isActive()) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return taken;
    }
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    QByteArray m_request;
    qint64 m_sent = 0;
    int m_fd = -1;
    bool m_connected = false;
};
