/*
 * Builds the answers that routes return and turns their status and headers into the bytes of an
 * HTTP/1.1 head. The factories fill only status, headers and a body in one of three forms: one
 * byte array, a list of pieces or an open file. Whoever sends the answer passes the body's length
 * to kvoHttpResponseHead, which writes the framing headers itself and drops any that a route has
 * set.
 */
#include "kvo_http_server_response.h"

#include <QFile>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 423:
        return "Locked";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        // The phrase is only informative to clients, so an unlisted code still gives a valid
        // status line, such as "HTTP/1.1 418 Status".
        return "Status";
    }
}

// A line break inside a value would end its header line and begin another one. With the breaks
// removed, "a\r\nX: b" stays one value, "aX: b".
QByteArray headerSafe(QByteArray value) {
    value.replace('\r', QByteArray());
    value.replace('\n', QByteArray());
    value.replace('\0', QByteArray());
    return value;
}

} // namespace

// Removes every field of that name, however it is capitalised, and appends the new one, so a
// replaced header moves to the end.
void KvoHttpServerResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto it = headers.begin(); it != headers.end();) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    headers.append({name, value});
}

KvoHttpServerResponse KvoHttpServerResponse::json(const KvoJson& value, int status) {
    return jsonText(kvoJsonCompact(value), status);
}

KvoHttpServerResponse KvoHttpServerResponse::jsonText(QByteArray text, int status) {
    KvoHttpServerResponse response;
    response.status = status;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    response.body = std::move(text);
    return response;
}

KvoHttpServerResponse KvoHttpServerResponse::jsonParts(QList<QByteArray> parts, int status) {
    // body stays empty, so the pieces alone make up the JSON text. They must join into one valid
    // document, since nothing is put between them.
    KvoHttpServerResponse response = jsonText(QByteArray(), status);
    response.bodyParts = std::move(parts);
    return response;
}

// A stream is not counted here; its length is in streamLength.
qint64 KvoHttpServerResponse::bodyLength() const {
    qint64 length = body.size();
    for (const QByteArray& part : bodyParts) {
        length += part.size();
    }
    return length;
}

KvoHttpServerResponse KvoHttpServerResponse::error(int status, const QString& error) {
    KvoJson body = KvoJson::object();
    body["ok"] = false;
    body["error"] = kvoToUtf8(error);
    return json(body, status);
}

KvoHttpServerResponse KvoHttpServerResponse::text(int status, const QString& text) {
    KvoHttpServerResponse response;
    response.status = status;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = text.toUtf8();
    return response;
}

KvoHttpServerResponse KvoHttpServerResponse::noContent() {
    KvoHttpServerResponse response;
    response.status = 204;
    return response;
}

KvoHttpServerResponse KvoHttpServerResponse::options() {
    KvoHttpServerResponse response = noContent();
    response.setHeader("Allow", "GET, POST, OPTIONS");
    return response;
}

KvoHttpServerResponse KvoHttpServerResponse::redirect(const QByteArray& location, int status) {
    KvoHttpServerResponse response;
    response.status = status;
    response.setHeader("Location", location);
    return response;
}

std::optional<KvoHttpServerResponse> KvoHttpServerResponse::file(const QString& path,
                                                                 const QByteArray& contentType) {
    auto device = std::make_shared<QFile>(path);
    if (!device->open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    KvoHttpServerResponse response;
    response.setHeader("Content-Type", contentType);
    // The size is read once, at opening, and is the length that gets announced. The shared pointer
    // keeps the file open until the last copy of the answer is gone.
    response.streamLength = device->size();
    response.stream = std::move(device);
    return response;
}

bool kvoHttpStatusHasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Joins the status line, the route's usable headers and the server's own framing into one block,
// ready to be sent before the body.
QByteArray kvoHttpResponseHead(const KvoHttpServerResponse& response, qint64 contentLength, bool keepAlive) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        const QByteArray cleanName = headerSafe(name).trimmed();
        // A name that is empty or holds a colon or blank would not form a valid field, so it is
        // left out. The three framing headers are skipped because a second, differing value would
        // leave the client unsure where the body ends.
        if (cleanName.isEmpty() || cleanName.contains(':') || cleanName.contains(' ') ||
            cleanName.compare("content-length", Qt::CaseInsensitive) == 0 ||
            cleanName.compare("connection", Qt::CaseInsensitive) == 0 ||
            cleanName.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            continue;
        }
        head += cleanName + ": " + headerSafe(value) + "\r\n";
    }
    // Without a body the length is omitted, so a 204 from noContent() or options() carries none,
    // while a 200 with an empty body says "Content-Length: 0".
    if (!kvoHttpStatusHasNoBody(response.status)) {
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    }
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    // The empty line ends the head; what follows it is read as the body.
    head += "\r\n";
    return head;
}
