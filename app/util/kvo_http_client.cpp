#include "kvo_http_client.h"

#include "kvo_network_env.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <qcorosignal.h>

namespace {

const char* const kTimeoutProperty = "kvoTimeoutCode";

} // namespace

QByteArray KvoHttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

KvoHttpClient::KvoHttpClient(KvoClock& clock, QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), m_clock(clock), m_manager(manager ? manager : new QNetworkAccessManager(this)) {
    m_manager->setAutoDeleteReplies(false);
}

KvoHttpClient::~KvoHttpClient() = default;

QString KvoHttpClient::abortReason(const QNetworkReply* reply) {
    return reply ? reply->property(kTimeoutProperty).toString() : QString();
}

bool KvoHttpClient::isTargetAllowed(const QUrl& url) {
    if (!url.isValid()) {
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

QNetworkReply* KvoHttpClient::open(const KvoHttpRequest& request, QString* refusal) {
    if (!isTargetAllowed(request.url)) {
        if (refusal) {
            *refusal = QStringLiteral("Ziel nicht erlaubt: ") + request.url.toString();
        }
        return nullptr;
    }
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    QNetworkReply* reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    armTimeouts(reply, request);
    return reply;
}

void KvoHttpClient::armTimeouts(QNetworkReply* reply, const KvoHttpRequest& request) {
    // The timers are children of the reply, so they end with it.
    KvoTimer* connectTimer = m_clock.createTimer().release();
    KvoTimer* headTimer = m_clock.createTimer().release();
    connectTimer->setParent(reply);
    headTimer->setParent(reply);
    connectTimer->setSingleShot(true);
    headTimer->setSingleShot(true);

    const auto expire = [reply](const char* code) {
        if (reply->isFinished()) {
            return;
        }
        reply->setProperty(kTimeoutProperty, QString::fromLatin1(code));
        reply->abort();
    };
    connect(connectTimer, &KvoTimer::timeout, reply, [expire]() { expire("connect_timeout"); });
    connect(headTimer, &KvoTimer::timeout, reply, [expire]() { expire("response_timeout"); });
    const int responseTimeoutMs = request.responseTimeoutMs;
    connect(reply, &QNetworkReply::requestSent, reply, [connectTimer, headTimer, responseTimeoutMs]() {
        if (!connectTimer->isActive()) {
            return;
        }
        connectTimer->stop();
        headTimer->start(responseTimeoutMs);
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [connectTimer, headTimer]() {
        connectTimer->stop();
        headTimer->stop();
    });
    connect(reply, &QNetworkReply::finished, reply, [connectTimer, headTimer]() {
        connectTimer->stop();
        headTimer->stop();
    });
    if (request.maxBodyBytes >= 0) {
        const qint64 cap = request.maxBodyBytes;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
            if (received > cap && !reply->isFinished()) {
                reply->setProperty(kTimeoutProperty, QStringLiteral("body_too_large"));
                reply->abort();
            }
        });
    }
    connectTimer->start(request.connectTimeoutMs);
}

QCoro::Task<KvoHttpResponse> KvoHttpClient::send(KvoHttpRequest request) {
    KvoHttpResponse response;
    QString refusal;
    std::unique_ptr<QNetworkReply> reply(open(request, &refusal));
    if (!reply) {
        response.errorCode = QStringLiteral("refused");
        response.errorMessage = refusal;
        co_return response;
    }
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    const QString abortCode = abortReason(reply.get());
    if (!abortCode.isEmpty()) {
        response.errorCode = abortCode;
        response.errorMessage = reply->errorString();
        co_return response;
    }
    response.body = reply->readAll();
    // An HTTP error status is an answer, not a transport failure; the caller reads the status.
    if (reply->error() != QNetworkReply::NoError && response.status == 0) {
        response.errorCode = QStringLiteral("network");
        response.errorMessage = reply->errorString();
    }
    co_return response;
}
