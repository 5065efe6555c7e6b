#include "kvo_http_client.h"

#include <QFile>

#include "kvo_http1_stream.h"
#include "kvo_network_env.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>

#include <qcorosignal.h>

#include <utility>

// ---- KvoHttpStream ----------------------------------------------------------------------------

KvoHttpStream::KvoHttpStream(KvoClock& clock, const KvoHttpRequest& request)
    : m_connectTimer(clock.createTimer()), m_headTimer(clock.createTimer()),
      m_stallTimer(clock.createTimer()), m_totalTimer(clock.createTimer()), m_method(request.method),
      m_connectTimeoutMs(request.connectTimeoutMs), m_responseTimeoutMs(request.responseTimeoutMs),
      m_stallTimeoutMs(request.stallTimeoutMs), m_totalTimeoutMs(request.totalTimeoutMs),
      m_maxBodyBytes(request.maxBodyBytes) {
    for (KvoTimer* timer :
         {m_connectTimer.get(), m_headTimer.get(), m_stallTimer.get(), m_totalTimer.get()}) {
        timer->setSingleShot(true);
    }
    connect(m_connectTimer.get(), &KvoTimer::timeout, this, [this]() { connectTimerExpired(); });
    connect(m_headTimer.get(), &KvoTimer::timeout, this, [this]() {
        fail(QStringLiteral("response_timeout"),
             QStringLiteral("Keine Antwort innerhalb von %1 ms").arg(m_responseTimeoutMs));
    });
    connect(m_stallTimer.get(), &KvoTimer::timeout, this, [this]() {
        fail(QStringLiteral("stall_timeout"),
             QStringLiteral("Keine Daten mehr seit %1 ms").arg(m_stallTimeoutMs));
    });
    connect(m_totalTimer.get(), &KvoTimer::timeout, this, [this]() {
        fail(QStringLiteral("total_timeout"),
             QStringLiteral("Antwort nicht innerhalb von %1 ms vollständig").arg(m_totalTimeoutMs));
    });
    m_connectTimer->start(m_connectTimeoutMs);
    if (m_totalTimeoutMs > 0) {
        m_totalTimer->start(m_totalTimeoutMs);
    }
}

KvoHttpStream::~KvoHttpStream() = default;

void KvoHttpStream::abort() {
    if (m_finished) {
        return;
    }
    m_chunksPending.clear();
    finishWith(QStringLiteral("aborted"), QStringLiteral("Abgebrochen"));
}

void KvoHttpStream::abortNow() {
    abort();
    const QPointer<KvoHttpStream> alive(this);
    if (m_deliveryScheduled) {
        deliver();
        if (!alive) {
            return;
        }
    }
    // What waits for finished() queued (a send() resumes that way) runs now, together with the
    // queued delivery, which finds nothing left. That holds as well for a stream that had finished
    // and handed out finished() before: its waiter's call may still be queued, and would otherwise
    // run whenever the queue is next delivered, after the owner of the waiting task may be gone.
    // It may delete the stream.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void KvoHttpStream::connectTimerExpired() {
    fail(QStringLiteral("connect_timeout"),
         QStringLiteral("Keine Verbindung innerhalb von %1 ms").arg(m_connectTimeoutMs));
}

void KvoHttpStream::connectionMade() {
    awaitHeadFor(m_responseTimeoutMs);
}

void KvoHttpStream::awaitHeadFor(int ms) {
    if (m_phase != Phase::Connecting) {
        return;
    }
    m_phase = Phase::AwaitingHead;
    m_connectTimer->stop();
    if (ms <= 0) {
        m_headTimer->stop();
        fail(QStringLiteral("response_timeout"),
             QStringLiteral("Keine Antwort innerhalb von %1 ms").arg(m_responseTimeoutMs));
        return;
    }
    m_headTimer->start(ms);
}

void KvoHttpStream::requestProgress() {
    if (m_phase == Phase::AwaitingHead) {
        m_headTimer->start(m_responseTimeoutMs);
    }
}

void KvoHttpStream::headArrived(int status, KvoHttpHeaders headers) {
    if (m_finished || m_status != 0) {
        return;
    }
    m_phase = Phase::Body;
    m_connectTimer->stop();
    m_headTimer->stop();
    if (m_stallTimeoutMs > 0) {
        m_stallTimer->start(m_stallTimeoutMs);
    }
    m_status = status;
    m_headers = std::move(headers);
    m_headPending = true;
    scheduleDelivery();
    if (m_maxBodyBytes >= 0 && m_method != "HEAD") {
        bool known = false;
        const qint64 declared = header("content-length").trimmed().toLongLong(&known);
        if (known && declared > m_maxBodyBytes) {
            fail(QStringLiteral("body_too_large"),
                 QStringLiteral("Antwort zu groß: %1 Bytes, erlaubt %2").arg(declared).arg(m_maxBodyBytes));
        }
    }
}

bool KvoHttpStream::bodyArrived(const QByteArray& chunk) {
    if (m_finished) {
        return false;
    }
    if (chunk.isEmpty()) {
        return true;
    }
    if (m_maxBodyBytes >= 0 && m_bytesReceived + chunk.size() > m_maxBodyBytes) {
        fail(QStringLiteral("body_too_large"),
             QStringLiteral("Antwort länger als erlaubt (%1 Bytes)").arg(m_maxBodyBytes));
        return false;
    }
    m_bytesReceived += chunk.size();
    if (m_stallTimeoutMs > 0) {
        m_stallTimer->start(m_stallTimeoutMs);
    }
    m_chunksPending.append(chunk);
    scheduleDelivery();
    return true;
}

void KvoHttpStream::complete() {
    finishWith(QString(), QString());
}

void KvoHttpStream::fail(const QString& code, const QString& message) {
    finishWith(code, message);
}

void KvoHttpStream::finishWith(const QString& code, const QString& message) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_phase = Phase::Done;
    m_errorCode = code;
    m_errorMessage = message;
    m_connectTimer->stop();
    m_headTimer->stop();
    m_stallTimer->stop();
    m_totalTimer->stop();
    stopTransport();
    m_finishPending = true;
    scheduleDelivery();
}

void KvoHttpStream::scheduleDelivery() {
    if (m_deliveryScheduled) {
        return;
    }
    m_deliveryScheduled = true;
    // Queued on this object: dropped when the stream is deleted first. Going through the event loop
    // means no signal of the stream is ever emitted from inside a socket's, a reply's or a timer's
    // own signal, so slots may delete the stream.
    QMetaObject::invokeMethod(this, &KvoHttpStream::deliver, Qt::QueuedConnection);
}

void KvoHttpStream::deliver() {
    m_deliveryScheduled = false;
    QPointer<KvoHttpStream> alive(this);
    if (m_headPending) {
        m_headPending = false;
        Q_EMIT headReceived();
        if (!alive) {
            return;
        }
    }
    while (!m_chunksPending.isEmpty()) {
        const QByteArray chunk = m_chunksPending.takeFirst();
        Q_EMIT dataReceived(chunk);
        if (!alive) {
            return;
        }
    }
    if (m_finishPending) {
        m_finishPending = false;
        Q_EMIT finished();
    }
}

// ---- https:// over QNetworkAccessManager ------------------------------------------------------

namespace {

// QNAM (Qt 6.4) tells nothing at the moment a request without a body is written: requestSent() is
// emitted only for requests that have one. So the connect timer stops at the first of
//   requestSent()      the request (with body) is written;
//   encrypted()        the TLS handshake is done: the connection is made, the request goes out next;
//   metaDataChanged()  the head is in already.
// For a GET the response timer therefore runs from the end of the TLS handshake, the moment before
// the request is written rather than after it. The stall timer needs nothing more: it starts with
// the head (metaDataChanged()) and over with every piece that readyRead() brings.
//
// That needs a handshake per request. Each request gets "Connection: close" and HTTP/1.1 (no HTTP/2,
// which multiplexes requests on one connection), so a server that honours it (RFC 9112 9.6 says it
// must) closes after the answer and QNAM connects anew for the next request. QNAM itself does not
// close on that header, though: against a server that keeps the connection open it sends the next
// request on the idle connection, with no connect, no handshake and no signal at all. Such a request
// is written at once, so it is recognised by socketStartedConnecting() never coming (QNAM emits it
// whenever it starts a connection for the reply): when the connect timer runs out without it, the
// response timer takes over with what is left of the response time counted from open(). Should
// socketStartedConnecting() come after all (QNAM held the request back: a slow host name lookup,
// or all 6 connections to the host busy), no connection was made within the connect time-out:
// the request fails with "connect_timeout" then.
class QnamStream final : public KvoHttpStream {
public:
    QnamStream(KvoClock& clock, const KvoHttpRequest& request, QNetworkAccessManager& manager)
        : KvoHttpStream(clock, request) {
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto& [name, value] : request.headers) {
            networkRequest.setRawHeader(name, value);
        }
        networkRequest.setRawHeader("Connection", "close");
        if (!request.bodyFile.isEmpty()) {
            // The reply reads the file as it sends; the file lives as long as this stream.
            // A file that does not open is a closed device, which fails the reply.
            auto* file = new QFile(request.bodyFile, this);
            if (file->open(QIODevice::ReadOnly)) {
                networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
            }
            m_reply = manager.sendCustomRequest(networkRequest, request.method, file);
        } else {
            m_reply = manager.sendCustomRequest(networkRequest, request.method, request.body);
        }
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this, [this]() {
            m_connecting = true;
            if (m_assumedOnOpenConnection && !isHeadReceived()) {
                KvoHttpStream::connectTimerExpired();
            }
        });
        connect(m_reply, &QNetworkReply::requestSent, this, [this]() { connectionMade(); });
        connect(m_reply, &QNetworkReply::encrypted, this, [this]() { connectionMade(); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this]() { takeHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this]() { takeBody(); });
        connect(m_reply, &QNetworkReply::finished, this, [this]() { takeEnd(); });
    }

    ~QnamStream() override {
        // Deleting the stream never happens inside one of the reply's signals (the stream's own
        // signals come from the event loop), so the reply can go right away.
        m_reply->disconnect(this);
        delete m_reply;
    }

protected:
    void connectTimerExpired() override {
        if (m_connecting) {
            KvoHttpStream::connectTimerExpired();
        } else {
            m_assumedOnOpenConnection = true; // sent on a connection kept open
            awaitHeadFor(responseTimeoutMs() - connectTimeoutMs());
        }
    }

    void stopTransport() override {
        // This may run inside one of the reply's signals: abort it, delete it with the stream.
        m_stopped = true;
        m_reply->disconnect(this);
        m_reply->abort();
    }

private:
    void takeHead() {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0) {
            KvoHttpHeaders headers;
            for (const auto& pair : m_reply->rawHeaderPairs()) {
                headers.append(pair);
            }
            headArrived(status.toInt(), std::move(headers));
        }
    }

    void takeBody() {
        if (!isHeadReceived()) {
            takeHead();
        }
        if (!m_stopped) {
            bodyArrived(m_reply->readAll());
        }
    }

    void takeEnd() {
        takeBody();
        if (m_stopped) {
            return; // failed while reading, e.g. the body was too large
        }
        const QNetworkReply::NetworkError error = m_reply->error();
        // An HTTP error status is an answer, not a transport failure; the caller reads the status.
        const bool httpStatusError =
            (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
            (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
        if (error == QNetworkReply::NoError || (httpStatusError && isHeadReceived())) {
            complete();
        } else {
            fail(QStringLiteral("network"), m_reply->errorString());
        }
    }

    QNetworkReply* m_reply = nullptr;
    bool m_connecting = false;
    bool m_assumedOnOpenConnection = false;
    bool m_stopped = false;
};

} // namespace

// ---- KvoHttpClient ----------------------------------------------------------------------------

KvoHttpClient::KvoHttpClient(KvoClock& clock, QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), m_clock(clock), m_manager(manager ? manager : new QNetworkAccessManager(this)),
      m_socketFactory([]() { return new QTcpSocket; }) {
    m_manager->setAutoDeleteReplies(false);
}

KvoHttpClient::~KvoHttpClient() = default;

void KvoHttpClient::setSocketFactory(SocketFactory factory) {
    m_socketFactory = std::move(factory);
}

bool KvoHttpClient::isTargetAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
#ifdef KVO_LOOPBACK_ONLY
    QHostAddress address;
    return address.setAddress(url.host()) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           kvoIsLoopbackIpv4(address);
#else
    return true;
#endif
}

KvoHttpStream* KvoHttpClient::open(const KvoHttpRequest& request, QString* refusal) {
    if (!isTargetAllowed(request.url)) {
        if (refusal) {
            *refusal = QStringLiteral("Ziel nicht erlaubt: ") + request.url.toString();
        }
        return nullptr;
    }
    m_streams.removeAll(nullptr);
    KvoHttpStream* stream = nullptr;
    if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        stream = new QnamStream(m_clock, request, *m_manager);
    } else {
        stream = new KvoHttp1Stream(m_clock, request, m_socketFactory());
    }
    m_streams.append(stream);
    return stream;
}

void KvoHttpClient::abortAll() {
    // A waiter that goes on may open another request at once (a retry, the next step): those are
    // ended too, for a few rounds, so an owner that aborts in its destructor leaves none running.
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        m_streams.removeAll(nullptr);
        if (m_streams.isEmpty()) {
            return;
        }
        // A finished() slot may open or delete streams: work on a copy.
        const QList<QPointer<KvoHttpStream>> streams = std::exchange(m_streams, {});
        for (const QPointer<KvoHttpStream>& stream : streams) {
            if (stream) {
                stream->abortNow();
            }
        }
    }
}

QCoro::Task<KvoHttpResponse> KvoHttpClient::send(KvoHttpRequest request) {
    KvoHttpResponse response;
    QString refusal;
    std::unique_ptr<KvoHttpStream> stream(open(request, &refusal));
    if (!stream) {
        response.errorCode = QStringLiteral("refused");
        response.errorMessage = refusal;
        co_return response;
    }
    connect(stream.get(), &KvoHttpStream::dataReceived, stream.get(),
            [&body = response.body](const QByteArray& chunk) { body += chunk; });
    // finished() always comes from the event loop, never before this co_await is in place.
    co_await qCoro(stream.get(), &KvoHttpStream::finished);
    response.status = stream->status();
    response.headers = stream->headers();
    response.errorCode = stream->errorCode();
    response.errorMessage = stream->errorMessage();
    if (!response.ok()) {
        response.body.clear(); // a part of a body is no answer
    }
    co_return response;
}
