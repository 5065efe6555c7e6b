/*
 * Turns a peer's HTTP response into a JSON value or one kind of error, checking transport,
 * encoding, status and syntax in that order.
 */
#include "kvo_pellar_answer.h"

#include <QStringDecoder>

KvoJson kvoPellarJsonAnswer(const KvoHttpResponse& response) {
    if (!response.ok()) {
        throw KvoPellarError(response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage);
    }
    // Decoded before the status check because the HTTP error text quotes the body.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString body = decoder(response.body);
    if (decoder.hasError()) {
        throw KvoPellarError(QStringLiteral("Antwort ist kein gültiges UTF-8"));
    }
    if (response.status < 200 || response.status > 299) {
        throw KvoPellarError(QStringLiteral("HTTP %1: %2").arg(response.status).arg(body));
    }
    KvoJsonResult parsed = kvoParseJson(response.body);
    if (!parsed.ok()) {
        throw KvoPellarError(QStringLiteral("Antwort ist kein JSON: ") + parsed.error);
    }
    return std::move(*parsed.value);
}
