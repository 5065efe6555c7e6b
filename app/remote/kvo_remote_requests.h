#pragma once

#include "util/kvo_http_client.h"
#include "util/kvo_json.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <cstdint>

// The remote's requests to its host, each with its own connect and response-head time-outs.

// Largest state document or teams snapshot the remote reads; a larger answer fails the request.
inline constexpr qint64 kvoRemoteStateMaxBodyBytes = 64LL * 1024 * 1024;

// Who the remote is on every request.
struct KvoRemoteRequestCaller {
    QString remoteId;
    QString remoteName;
};

// GET /api/state with t, heartbeat=1, cid, cname, native=1 (4 s connect, 5 s head).
KvoHttpRequest remoteHeartbeatRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                      std::int64_t nowMillis);
// GET /api/state with t, cid, cname, native=1 and last_ts when above 0 (5 s, 8 s, at most 64 MiB).
KvoHttpRequest remoteStatePollRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                      std::int64_t nowMillis, double lastServerTs);
// GET /api/teams (5 s, 8 s, at most 64 MiB).
KvoHttpRequest remoteTeamsRequest(const QUrl& server);
// POST of a JSON object {cid, cname, then the entries of `fields`, which win} (2 s, 3 s).
KvoHttpRequest remoteJsonPostRequest(const QUrl& server, const QString& path,
                                     const KvoRemoteRequestCaller& caller, const KvoJson& fields);
// POST /api/remote_disconnect {cid, cname, native: true, sentAt} (2 s, 3 s). sentAt (milliseconds
// since the epoch, the remote's clock) lets the host tell a poll the remote sent before it left
// from one it sent after, whatever order they arrive in.
KvoHttpRequest remoteDisconnectRequest(const QUrl& server, const KvoRemoteRequestCaller& caller,
                                       std::int64_t sentAtMillis);

// Sends the request and reads its body without keeping it; the status, or 0 when the request
// failed. Never throws.
QCoro::Task<int> drainRemoteRequest(KvoHttpClient& http, KvoHttpRequest request);
// Sends the request and ends it once the head of the answer is in, its body unread; the status,
// or 0 when no head came. Never throws.
QCoro::Task<int> remoteAnswerStatus(KvoHttpClient& http, KvoHttpRequest request);

// How long a program that ends waits for its host to hear that the remote leaves.
inline constexpr int kvoRemoteLeaveDeadlineMs = 500;

// Sends the disconnect notice to `server` from copies of what it needs, so that it goes out even
// when the page that started it is gone; every failure is ignored. With a deadline the whole
// exchange ends after that many milliseconds at the latest. `http` must outlive it.
QCoro::Task<> sendRemoteDisconnectNoticeTo(KvoHttpClient& http, QUrl server, KvoRemoteRequestCaller caller,
                                           std::int64_t sentAtMillis, int deadlineMs = 0);
