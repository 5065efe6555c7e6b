/*
 * Builds the remote's HTTP requests as plain values and runs them in coroutines that boil each
 * outcome down to a status number, with 0 for failure. The GET builders share one helper for
 * method and time-outs, and the disconnect request is a special case of the JSON POST. The leave
 * notice ties both halves together: it builds the disconnect request, tightens its time-outs and
 * hands it to the draining coroutine. The client is held by reference across suspensions, so it
 * has to stay alive until they end.
 */
#include "kvo_remote_requests.h"

#include "kvo_remote_server_uri.h"

#include <qcorosignal.h>

#include <algorithm>
#include <memory>

namespace {

// The whole answer is due within the time its head alone may take.
KvoHttpRequest remoteGet(QUrl url, int connectMs, int responseMs) {
    KvoHttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.connectTimeoutMs = connectMs;
    request.responseTimeoutMs = responseMs;
    // The heartbeat's 4000 and 5000 give 9000 ms in all, so a body that trickles in after the head
    // cannot stretch the exchange beyond that.
    request.totalTimeoutMs = connectMs + responseMs;
    return request;
}

} // namespace

// Asks the same path as the state poll and differs by the heartbeat=1 entry; the body limit stays
// at the request's default.
KvoHttpRequest remoteHeartbeatRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                      std::int64_t nowMillis) {
    const KvoRemoteQuery query{{QStringLiteral("t"), QString::number(nowMillis)},
                               {QStringLiteral("heartbeat"), QStringLiteral("1")},
                               {QStringLiteral("cid"), caller.remoteId},
                               {QStringLiteral("cname"), caller.remoteName},
                               {QStringLiteral("native"), QStringLiteral("1")}};
    return remoteGet(remoteApiUrl(server, QStringLiteral("/api/state"), query), 4000, 5000);
}

KvoHttpRequest remoteStatePollRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                      std::int64_t nowMillis, double lastServerTs) {
    KvoRemoteQuery query{{QStringLiteral("t"), QString::number(nowMillis)},
                         {QStringLiteral("cid"), caller.remoteId},
                         {QStringLiteral("cname"), caller.remoteName},
                         {QStringLiteral("native"), QStringLiteral("1")}};
    // Zero, a negative number and NaN all fail this test, so the query then keeps its four entries
    // and names no earlier state.
    if (lastServerTs > 0) {
        query.append({QStringLiteral("last_ts"), remoteMarkerText(lastServerTs)});
    }
    KvoHttpRequest request = remoteGet(remoteApiUrl(server, QStringLiteral("/api/state"), query), 5000, 8000);
    request.maxBodyBytes = kvoRemoteStateMaxBodyBytes;
    return request;
}

KvoHttpRequest remoteTeamsRequest(const QUrl& server) {
    KvoHttpRequest request = remoteGet(remoteApiUrl(server, QStringLiteral("/api/teams")), 5000, 8000);
    request.maxBodyBytes = kvoRemoteStateMaxBodyBytes;
    return request;
}

KvoHttpRequest remoteJsonPostRequest(const QUrl& server, const QString& path,
                                     const KvoRemoteRequestCaller& caller, const KvoJson& fields) {
    KvoJson body = KvoJson::object();
    body["cid"] = kvoToUtf8(caller.remoteId);
    body["cname"] = kvoToUtf8(caller.remoteName);
    // A null or an array is skipped here, since the items of an array would put its indexes into
    // the body as keys.
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            // Assigned after cid and cname, so an entry of the same name replaces the caller's
            // value.
            body[key] = value;
        }
    }
    KvoHttpRequest request;
    request.method = "POST";
    request.url = remoteApiUrl(server, path);
    request.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    request.body = kvoJsonCompact(body);
    request.connectTimeoutMs = 2000;
    request.responseTimeoutMs = 3000;
    request.totalTimeoutMs = 5000;
    return request;
}

KvoHttpRequest remoteDisconnectRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                       std::int64_t sentAtMillis) {
    // A braced list of pairs that start with a string becomes a JSON object, which the is_object
    // check in remoteJsonPostRequest needs.
    return remoteJsonPostRequest(server, QStringLiteral("/api/remote_disconnect"), caller,
                                 KvoJson{{"native", true}, {"sentAt", sentAtMillis}});
}

QCoro::Task<int> remoteAnswerStatus(KvoHttpClient& http, KvoHttpRequest request) {
    try {
        // The coroutine's frame owns the stream, so it lives through the wait and is freed on each
        // way out, exceptions included.
        std::unique_ptr<KvoHttpStream> stream(http.open(request));
        if (!stream) {
            co_return 0;
        }
        // The status is all that is asked: the request ends once the head is in, whatever the body.
        KvoHttpStream* open = stream.get();
        QObject::connect(open, &KvoHttpStream::headReceived, open, [open]() { open->abort(); });
        co_await qCoro(open, &KvoHttpStream::finished);
        // The abort cuts the body short on purpose, so success is judged by the head alone: a 404
        // comes back as 404, not as 0.
        co_return stream->isHeadReceived() ? stream->status() : 0;
    } catch (...) {
        co_return 0;
    }
}

QCoro::Task<int> drainRemoteRequest(KvoHttpClient& http, KvoHttpRequest request) {
    try {
        std::unique_ptr<KvoHttpStream> stream(http.open(request));
        if (!stream) {
            co_return 0;
        }
        // The body is read and dropped piece by piece.
        co_await qCoro(stream.get(), &KvoHttpStream::finished);
        // Unlike remoteAnswerStatus, a head alone is not enough here: an exchange that fails
        // during the body gives 0 even if its status was 200.
        co_return stream->ok() ? stream->status() : 0;
    } catch (...) {
        co_return 0;
    }
}

// Server and caller are taken by value because the frame must keep them while suspended, when the
// objects they came from may be gone.
QCoro::Task<> sendRemoteDisconnectNoticeTo(KvoHttpClient& http, QUrl server, KvoRemoteRequestCaller caller,
                                           std::int64_t sentAtMillis, int deadlineMs) {
    try {
        KvoHttpRequest request = remoteDisconnectRequest(server, caller, sentAtMillis);
        // A deadline of 500 lowers 2000, 3000 and 5000 ms to 500 each; one of 4000 leaves the
        // first two and sets the total to 4000. Zero or less keeps the request's own times.
        if (deadlineMs > 0) {
            request.connectTimeoutMs = std::min(request.connectTimeoutMs, deadlineMs);
            request.responseTimeoutMs = std::min(request.responseTimeoutMs, deadlineMs);
            request.totalTimeoutMs = deadlineMs;
        }
        co_await drainRemoteRequest(http, std::move(request));
    } catch (...) {
        // The host learns of the departure from the missing heartbeats instead.
    }
}
