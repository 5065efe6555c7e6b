/*
 * Checks the request body as UTF-8 first and then parses the same bytes as JSON, so malformed text
 * never reaches the parser.
 */
#include "kvo_json_request.h"

#include <QStringDecoder>

#include <stdexcept>

KvoJson kvoReadJsonRequest(const KvoHttpServerRequest& request) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString runs the decoding, so hasError() has an answer only after this line.
    const QString text = decoder.decode(request.body);
    if (decoder.hasError()) {
        throw std::runtime_error("Ungueltiges UTF-8 im Body");
    }
    if (text.trimmed().isEmpty()) {
        return KvoJson::object();
    }
    KvoJsonResult parsed = kvoParseJson(request.body);
    if (!parsed.ok()) {
        throw std::runtime_error(kvoToUtf8(QStringLiteral("Ungueltiger JSON Body: ") + parsed.error));
    }
    if (!parsed.value->is_object()) {
        throw std::runtime_error("Ungueltiger JSON Body");
    }
    return std::move(*parsed.value);
}
