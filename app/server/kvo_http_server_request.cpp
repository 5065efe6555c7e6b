/*
 * Answers lookups in a parsed request's headers and raw query, and splits a request target into
 * the path and query those lookups start from. The query is kept encoded and is decoded only part
 * by part on each lookup.
 */
#include "kvo_http_server_request.h"

#include "util/kvo_network_env.h"

namespace {

// Plus signs are replaced before the percent escapes are decoded, so an escaped plus survives:
// "a+b%2Bc" becomes "a b+c".
QString decodeQueryPart(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

bool KvoHttpServerRequest::hasHeader(const QByteArray& name) const {
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QStringList KvoHttpServerRequest::queryValues(const QString& key) const {
    QStringList values;
    if (query.isEmpty()) {
        return values;
    }
    // Split before decoding, so an escaped "&" or "=" stays inside its value. For "a=1&a=2&b", key
    // "a" gives "1" and "2", and key "b" gives one null string, which still counts as present.
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        if (decodeQueryPart(name) == key) {
            values.append(equals < 0 ? QString() : decodeQueryPart(pair.mid(equals + 1)));
        }
    }
    return values;
}

std::optional<QString> KvoHttpServerRequest::queryValue(const QString& key) const {
    const QStringList values = queryValues(key);
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.first();
}

bool KvoHttpServerRequest::isFromLoopback() const {
    return kvoIsLoopbackIpv4(peerAddress);
}

void kvoSplitRequestTarget(const QByteArray& target, QByteArray* path, QByteArray* query) {
    QByteArray rest = target;
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0) {
        rest.truncate(hash);
    }
    if (!rest.startsWith('/')) {
        // Absolute form: skip scheme and authority.
        const qsizetype scheme = rest.indexOf("://");
        if (scheme >= 0) {
            const qsizetype slash = rest.indexOf('/', scheme + 3);
            const qsizetype question = rest.indexOf('?', scheme + 3);
            qsizetype start = slash;
            if (start < 0 || (question >= 0 && question < start)) {
                start = question;
            }
            rest = start < 0 ? QByteArray() : rest.mid(start);
        }
    }
    const qsizetype question = rest.indexOf('?');
    QByteArray pathPart = question < 0 ? rest : rest.left(question);
    *query = question < 0 ? QByteArray() : rest.mid(question + 1);
    if (pathPart.isEmpty()) {
        pathPart = "/";
    }
    *path = pathPart;
}
