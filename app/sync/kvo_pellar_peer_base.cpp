/*
 * Reduces typed or scanned peer addresses to scheme, host and port, and builds request addresses
 * and display names from such a base.
 */
#include "kvo_pellar_peer_base.h"

#include "util/kvo_json.h"
#include "util/kvo_lenient.h"

#include <QRegularExpression>

namespace {

// The "url" (else "target") of a JSON object text, trimmed; empty when the text is no such object.
QString addressFromJsonObject(const QString& text) {
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (!parsed.ok() || !parsed.value->is_object()) {
        return {};
    }
    const KvoJson& url = kvoField(*parsed.value, "url");
    // "target" is used only when "url" is null. A "url" that is present but blank gives an empty
    // result, and the caller then keeps its original text.
    const KvoJson& chosen = url.is_null() ? kvoField(*parsed.value, "target") : url;
    return kvoReadText(chosen).trimmed();
}

} // namespace

std::optional<QUrl> kvoNormalizePellarPeerBase(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (const QString fromJson = addressFromJsonObject(text); !fromJson.isEmpty()) {
        text = fromJson;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    text.remove(whiteSpace);
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
        text.prepend(QLatin1String("http://"));
    }
    // Strict mode rejects malformed text instead of repairing it; the host check also turns away
    // text that parses but names no host.
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    QUrl base;
    base.setScheme(parsed.scheme().isEmpty() ? QStringLiteral("http") : parsed.scheme());
    base.setHost(parsed.host());
    base.setPort(parsed.port(kvoPellarDefaultPort));
    return base;
}

QString kvoPellarPeerBaseText(const QUrl& base) {
    QString text = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

QUrl kvoPellarPeerUri(const QUrl& base, const QString& path) {
    QUrl uri;
    uri.setScheme(base.scheme());
    uri.setHost(base.host());
    uri.setPort(base.port(kvoPellarDefaultPort));
    // Replaces any path of the base instead of appending to it; with a non-empty host, the path
    // has to begin with "/" for the address to be valid.
    uri.setPath(path);
    return uri;
}

QString kvoPellarPeerHost(const QString& baseAddress) {
    const QUrl url(baseAddress);
    return url.host().isEmpty() ? baseAddress : url.host();
}
