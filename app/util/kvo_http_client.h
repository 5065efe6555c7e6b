#pragma once

#include "kvo_clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <qcorotask.h>

class QNetworkAccessManager;

struct KvoHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Time allowed until the request is on the wire (connection made and request written).
    int connectTimeoutMs = 4000;
    // Time allowed from then until the response head has arrived.
    int responseTimeoutMs = 8000;
    // Largest body accepted; negative means no limit.
    qint64 maxBodyBytes = -1;
};

struct KvoHttpResponse {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Empty on success; otherwise one of "refused", "connect_timeout", "response_timeout",
    // "body_too_large", "network".
    QString errorCode;
    QString errorMessage;

    bool ok() const { return errorCode.isEmpty(); }
    QByteArray header(const QByteArray& name) const;
};

// The one way the application makes HTTP requests. Each request gets a connect time-out and a
// response-head time-out on separate timers of the injected clock; either one aborts the reply.
// In builds for testing, any target that is not an IPv4 address in 127.0.0.0/8 is refused before
// anything is sent.
class KvoHttpClient : public QObject {
    Q_OBJECT
public:
    explicit KvoHttpClient(KvoClock& clock, QNetworkAccessManager* manager = nullptr, QObject* parent = nullptr);
    ~KvoHttpClient() override;

    // Whether this build may send a request to the URL.
    static bool isTargetAllowed(const QUrl& url);

    // Sends the request and collects the whole answer. Never throws; failures are in the response.
    QCoro::Task<KvoHttpResponse> send(KvoHttpRequest request);

    // For streamed downloads: starts the request with both time-outs armed and returns the reply
    // (owned by the caller), or nullptr with *refusal set when the target is refused.
    QNetworkReply* open(const KvoHttpRequest& request, QString* refusal = nullptr);

    // Why the client aborted a reply ("connect_timeout", "response_timeout", "body_too_large"),
    // empty when it did not.
    static QString abortReason(const QNetworkReply* reply);

    QNetworkAccessManager* manager() const { return m_manager; }

private:
    void armTimeouts(QNetworkReply* reply, const KvoHttpRequest& request);

    KvoClock& m_clock;
    QNetworkAccessManager* m_manager;
};
