#pragma once

#include "kvo_http_server_request.h"
#include "kvo_http_server_response.h"

#include <qcorotask.h>

#include <memory>
#include <optional>

// Size caps of the host server.
inline constexpr qint64 kvoHttpMaxHeaderBytes = 64 * 1024;
inline constexpr qint64 kvoHttpMaxJsonBodyBytes = 4 * 1024 * 1024;
inline constexpr qint64 kvoHttpMaxSmallJsonBodyBytes = 64 * 1024;
// A batch of Pellar events: the sender splits its events into parts of at most 1 MiB; the rest
// allows for the batch's own fields.
inline constexpr qint64 kvoHttpMaxPellarBatchBodyBytes = 1024 * 1024 + 64 * 1024;
inline constexpr qint64 kvoHttpMaxFileBodyBytes = 2LL * 1024 * 1024 * 1024;

// How the server reads the body of a request, decided when its head has arrived.
struct KvoHttpBodyPlan {
    enum class Mode {
        Memory, // into KvoHttpServerRequest::body
        File,   // streamed into a temporary file (KvoHttpServerRequest::bodyFile), never held whole
    };
    Mode mode = Mode::Memory;
    qint64 maxBytes = kvoHttpMaxJsonBodyBytes;
    // Set: the request is answered with this at once, its body is not read and the connection ends.
    std::optional<KvoHttpServerResponse> refusal;
    // A busy slot taken for the request; it goes into KvoHttpServerRequest::hold, so it is free
    // again when the request is refused, its client goes away or its answer is done.
    std::shared_ptr<void> hold;
};

// What the server asks of the application for each request.
class KvoHttpHandler {
public:
    virtual ~KvoHttpHandler() = default;

    // Called with the head of a request (no body yet).
    virtual KvoHttpBodyPlan planBody(const KvoHttpServerRequest& head) const = 0;

    // Answers a complete request. The returned task may wait for anything; when the client has
    // gone by the time it is done, the answer is dropped. An exception becomes a 500 answer
    // {"ok": false, "error": its text}. The task must not rely on the handler object after its
    // first suspension unless that object outlives the server's connections.
    virtual QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest request) = 0;
};
