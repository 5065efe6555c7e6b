#pragma once

#include "util/kvo_http_client.h"
#include "util/kvo_json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

// One answer of the host server. The server adds Content-Length and Connection itself; a route
// sets only what is its own. No answer carries cross-origin grants: remotes and peers are programs,
// and the web remote page is served by the host itself, so no page of another site may read any.
struct KvoHttpServerResponse {
    int status = 200;
    KvoHttpHeaders headers;
    QByteArray body;
    // Further pieces of the body, sent after body one after another. A large piece shared with a
    // cache (the state document's teams) goes out from the cache's bytes: no answer copies it.
    QList<QByteArray> bodyParts;
    // A body streamed in chunks from an open device (a file) instead of body; streamLength bytes
    // are sent and announced as the Content-Length.
    std::shared_ptr<QIODevice> stream;
    qint64 streamLength = 0;
    // The connection ends after this answer.
    bool closeConnection = false;
    // Held until the answer has been sent (or the client has gone): a busy slot of the request.
    std::shared_ptr<void> hold;

    // Sets a header, replacing one of the same name (case-insensitive).
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const { return kvoHttpHeader(headers, name); }
    // The length of body and bodyParts together.
    qint64 bodyLength() const;

    // A compact JSON body with the content type application/json; charset=utf-8.
    static KvoHttpServerResponse json(const KvoJson& value, int status = 200);
    // The same for a body that already is compact JSON.
    static KvoHttpServerResponse jsonText(QByteArray text, int status = 200);
    // The same for compact JSON written in pieces (see bodyParts).
    static KvoHttpServerResponse jsonParts(QList<QByteArray> parts, int status = 200);
    // {"ok": false, "error": error}.
    static KvoHttpServerResponse error(int status, const QString& error);
    // A plain-text body (UTF-8).
    static KvoHttpServerResponse text(int status, const QString& text);
    static KvoHttpServerResponse noContent();
    // The answer to OPTIONS on any path: 204 with the methods the server knows in "Allow".
    static KvoHttpServerResponse options();
    static KvoHttpServerResponse redirect(const QByteArray& location, int status = 302);
    // The file streamed from disk with the given content type; nullopt when it cannot be opened.
    static std::optional<KvoHttpServerResponse> file(const QString& path, const QByteArray& contentType);
};

// The head of an answer: status line, the route's headers (with
// line breaks and NUL removed from names and values), Content-Length unless the status has no body,
// and Connection. contentLength is the length of the body or stream.
QByteArray kvoHttpResponseHead(const KvoHttpServerResponse& response, qint64 contentLength, bool keepAlive);

// Whether a status never carries a body (1xx, 204, 304).
bool kvoHttpStatusHasNoBody(int status);
