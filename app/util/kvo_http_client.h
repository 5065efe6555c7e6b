#pragma once

#include "kvo_clock.h"
#include "kvo_http_headers.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QTcpSocket;

struct KvoHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is this file's content instead, sent piece by piece as the connection takes
    // it (never read whole); a file that cannot be read fails the request.
    QString bodyFile;
    // Time allowed until the connection is made (for https: until the TLS session is up).
    int connectTimeoutMs = 4000;
    // Time allowed from sending the request until the response head (status line and headers) has
    // arrived.
    int responseTimeoutMs = 8000;
    // Once the head is in, the longest time without a byte of the body; every piece that arrives
    // starts it over, so a long download keeps going while data flows. <= 0: no limit.
    int stallTimeoutMs = 10000;
    // Time allowed for the whole exchange, from open() until the last byte of the body, whatever
    // the other time-outs allow. <= 0: none (downloads of unknown length rely on the stall limit).
    // A small answer fits in the connect and response time-outs together.
    int totalTimeoutMs = 0;
    // Largest body accepted; negative means no limit.
    qint64 maxBodyBytes = -1;
};

struct KvoHttpResponse {
    int status = 0;
    QByteArray body;
    KvoHttpHeaders headers;
    // Empty on success (an answer arrived complete, whatever its status); otherwise one of
    // "refused", "connect_timeout", "response_timeout", "stall_timeout" (no byte of the body within
    // stallTimeoutMs), "total_timeout" (not complete within totalTimeoutMs), "body_too_large",
    // "network".
    QString errorCode;
    QString errorMessage;

    bool ok() const { return errorCode.isEmpty(); }
    // Why the request did not succeed, as a log line says it: the error's message (or its code),
    // or "Status <n>" for an answer outside 2xx; a null text when it succeeded.
    QString failureText() const {
        if (!ok()) {
            return errorMessage.isEmpty() ? errorCode : errorMessage;
        }
        if (status < 200 || status > 299) {
            return QStringLiteral("Status ") + QString::number(status);
        }
        return QString();
    }
    QByteArray header(const QByteArray& name) const { return kvoHttpHeader(headers, name); }
};

// One request in flight, made by KvoHttpClient::open() and owned by the caller. Deleting it ends the
// request without a signal. The body is not kept: each piece is handed out by dataReceived() as it
// arrives, so a downloader writes it to its file there.
//
// The signals are always delivered from the event loop (never from inside open(), abort() or a
// clock's advance()), in this order: headReceived() once when the status line and headers are in,
// dataReceived() for every piece of the body, finished() exactly once at the end, successful or
// not. A slot may delete the stream (plain delete is fine). isFinished() and errorCode() are
// already set when finished() is still on its way.
class KvoHttpStream : public QObject {
    Q_OBJECT
public:
    ~KvoHttpStream() override;

    // 0 until the head has arrived.
    int status() const { return m_status; }
    const KvoHttpHeaders& headers() const { return m_headers; }
    QByteArray header(const QByteArray& name) const { return kvoHttpHeader(m_headers, name); }
    bool isHeadReceived() const { return m_status != 0; }
    // Body bytes handed out (or queued to be) so far.
    qint64 bytesReceived() const { return m_bytesReceived; }
    bool isFinished() const { return m_finished; }
    // Empty while running and after a complete answer; otherwise "connect_timeout",
    // "response_timeout", "stall_timeout", "total_timeout", "body_too_large", "network" or
    // "aborted".
    QString errorCode() const { return m_errorCode; }
    QString errorMessage() const { return m_errorMessage; }
    bool ok() const { return m_finished && m_errorCode.isEmpty(); }

    // Ends the request with errorCode "aborted" unless it has finished already; pieces of the body
    // not yet handed out are dropped; finished() follows from the event loop.
    void abort();
    // The same, but finished() and the queued receivers of this stream (a waiting send()) are
    // delivered before it returns, also when the stream had finished before and only its
    // receivers' calls were still queued, for an owner that ends its work and will not run the
    // event loop for it again. The stream may be gone afterwards. Not for a slot of this stream.
    void abortNow();

Q_SIGNALS:
    void headReceived();
    void dataReceived(const QByteArray& chunk);
    void finished();

protected:
    // Starts the connect timer and the total timer.
    KvoHttpStream(KvoClock& clock, const KvoHttpRequest& request);

    // For the transports.
    // The connection is made: the connect timer stops and the response timer starts.
    void connectionMade();
    // Like connectionMade(), with the response timer set to ms (at once "response_timeout" when
    // ms <= 0).
    void awaitHeadFor(int ms);
    // The connect timer ran out; by default the stream fails with "connect_timeout".
    virtual void connectTimerExpired();
    // More of the request went out: the response timer starts over, so it runs its full time from
    // the moment the last byte of the request was written.
    void requestProgress();
    // The head is in: the connect and response timers stop for good, the stall timer starts.
    // Fails with "body_too_large" when a declared Content-Length exceeds the limit.
    void headArrived(int status, KvoHttpHeaders headers);
    // A piece of the body (it starts the stall timer over); false when the stream has finished
    // (then the transport stops reading).
    bool bodyArrived(const QByteArray& chunk);
    void complete();
    void fail(const QString& code, const QString& message);
    // Closes the connection; called once when the stream finishes for whatever reason.
    virtual void stopTransport() = 0;

    const QByteArray& method() const { return m_method; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    int responseTimeoutMs() const { return m_responseTimeoutMs; }

private:
    void finishWith(const QString& code, const QString& message);
    void scheduleDelivery();
    void deliver();

    std::unique_ptr<KvoTimer> m_connectTimer;
    std::unique_ptr<KvoTimer> m_headTimer;
    std::unique_ptr<KvoTimer> m_stallTimer;
    std::unique_ptr<KvoTimer> m_totalTimer;
    const QByteArray m_method;
    const int m_connectTimeoutMs;
    const int m_responseTimeoutMs;
    const int m_stallTimeoutMs;
    const int m_totalTimeoutMs;
    const qint64 m_maxBodyBytes;

    enum class Phase { Connecting, AwaitingHead, Body, Done };
    Phase m_phase = Phase::Connecting;
    int m_status = 0;
    KvoHttpHeaders m_headers;
    qint64 m_bytesReceived = 0;
    bool m_finished = false;
    QString m_errorCode;
    QString m_errorMessage;

    // What the next delivery hands out.
    bool m_deliveryScheduled = false;
    bool m_headPending = false;
    QList<QByteArray> m_chunksPending;
    bool m_finishPending = false;
};

// The one way the application makes HTTP requests. Each request gets a connect time-out, a
// response-head time-out, a stall time-out for the body and, when asked for, a total deadline, on
// separate timers of the injected clock; any one of them ends the request. Redirects are not
// followed.
//
// http:// goes over a small HTTP/1.1 client of its own on a QTcpSocket (one connection per request,
// "Connection: close"), which sees each step of the exchange exactly. https:// goes over
// QNetworkAccessManager (see kvo_http_client.cpp for how its timers are driven).
//
// In builds for testing (KVO_LOOPBACK_ONLY), any target that is not an IPv4 address in 127.0.0.0/8
// is refused before anything is sent.
class KvoHttpClient : public QObject {
    Q_OBJECT
public:
    // Makes the socket of a plain-HTTP request; the stream takes it over.
    using SocketFactory = std::function<QTcpSocket*()>;

    explicit KvoHttpClient(KvoClock& clock, QNetworkAccessManager* manager = nullptr,
                           QObject* parent = nullptr);
    ~KvoHttpClient() override;

    // Whether this build may send a request to the URL (a valid http:// or https:// URL, and under
    // KVO_LOOPBACK_ONLY a host that is an IPv4 literal in 127.0.0.0/8).
    static bool isTargetAllowed(const QUrl& url);

    // Sends the request and collects the whole answer. Never throws; failures are in the response.
    QCoro::Task<KvoHttpResponse> send(KvoHttpRequest request);

    // For streamed downloads: starts the request with its time-outs armed and returns the stream
    // (owned by the caller), or nullptr with *refusal set when the target is refused; then nothing
    // was sent and no connection was attempted.
    KvoHttpStream* open(const KvoHttpRequest& request, QString* refusal = nullptr);

    // Replaces the default (a plain QTcpSocket), e.g. for a test that counts connections.
    void setSocketFactory(SocketFactory factory);

    // Ends every request of this client that still runs (abortNow()): each waiting send() has
    // completed with "aborted" when this returns, and one whose answer had come in has resumed
    // its waiter; requests those waiters open at once are ended the same way (a few rounds). An
    // owner whose tasks await this client calls it before it goes.
    void abortAll();

    // Carries the https:// requests. Streams of https:// requests must not outlive it.
    QNetworkAccessManager* manager() const { return m_manager; }

private:
    KvoClock& m_clock;
    QNetworkAccessManager* m_manager;
    SocketFactory m_socketFactory;
    QList<QPointer<KvoHttpStream>> m_streams; // opened here; the dead ones are dropped on the next open
};
