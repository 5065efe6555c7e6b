/*
 * Turns typed host text into a plain base address, builds request addresses on such a base, and
 * writes addresses and change markers as text. The base from normalizeServerUri can be stored
 * through remoteServerUrlText or extended with a path and query by remoteApiUrl. The functions
 * share no state, so they can be called in any order.
 */
#include "kvo_remote_server_uri.h"

#include <array>
#include <charconv>
#include <cmath>

std::optional<QUrl> normalizeServerUri(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    if (!compact.startsWith(QLatin1String("http://")) && !compact.startsWith(QLatin1String("https://"))) {
        compact.prepend(QLatin1String("http://"));
    }
    const QUrl parsed(compact, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    QString scheme = parsed.scheme().toLower();
    if (scheme.isEmpty()) {
        scheme = QStringLiteral("http");
    }
    // A port equal to the scheme's own default counts as no port at all.
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    int port = parsed.port(-1);
    // The default port is replaced like a missing one: "server" and "server:80" both give port
    // 8000, while "server:9000" keeps 9000.
    if (port < 0 || port == defaultPort) {
        port = 8000;
    }
    QUrl uri;
    uri.setScheme(scheme);
    uri.setHost(parsed.host());
    uri.setPort(port);
    if (!uri.isValid()) {
        return std::nullopt;
    }
    return uri;
}

QString remoteServerUrlText(const QUrl& serverUri) {
    QString text = serverUri.toString(QUrl::FullyEncoded);
    if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

QUrl remoteApiUrl(const QUrl& serverUri, const QString& path, const KvoRemoteQuery& query) {
    QUrl url = serverUri;
    url.setPath(path);
    if (query.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    QByteArray encoded;
    // Encoding each key and value before joining keeps separators inside a value apart from the
    // real ones: "a&b" becomes "a%26b".
    for (const auto& [key, value] : query) {
        if (!encoded.isEmpty()) {
            encoded.append('&');
        }
        encoded.append(QUrl::toPercentEncoding(key));
        encoded.append('=');
        encoded.append(QUrl::toPercentEncoding(value));
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QString remoteMarkerText(double value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    // Fixed notation needs up to 309 digits before the point for the largest double and over 320
    // characters for the tiniest; 400 has room for both.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return QStringLiteral("0");
    }
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}
