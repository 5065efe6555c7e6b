/*
 * Builds the website's page addresses from one cleaned base. Each address checks isConfigured()
 * first, so an empty base gives an empty URL instead of a bare path.
 */
#include "kvo_legal_links.h"

#include <QUrlQuery>

namespace {

QString legalLinksTrim(QString text, QChar c) {
    while (text.startsWith(c)) {
        text.remove(0, 1);
    }
    while (text.endsWith(c)) {
        text.chop(1);
    }
    return text;
}

} // namespace

KvoLegalLinks KvoLegalLinks::fromWebsite(const QString& websiteUrl) {
    QString base = websiteUrl.trimmed();
    // Blank text or "///" ends as an empty base, which counts as not configured.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return {base};
}

QUrl KvoLegalLinks::websiteUri() const {
    if (!isConfigured()) {
        return {};
    }
    // StrictMode makes a malformed address an invalid URL instead of having Qt repair it.
    return QUrl(base + QLatin1Char('/'), QUrl::StrictMode);
}

QUrl KvoLegalLinks::legalUri(const QString& path) const {
    if (!isConfigured()) {
        return {};
    }
    return QUrl(base + QLatin1Char('/') + legalLinksTrim(path, QLatin1Char('/')) + QLatin1Char('/'),
                QUrl::StrictMode);
}

QUrl KvoLegalLinks::accountRegistrationUri() const {
    QUrl url = accountPortalUri();
    // Returns before setQuery, which would make the empty URL non-empty.
    if (url.isEmpty()) {
        return url;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("auth"), QStringLiteral("register"));
    url.setQuery(query);
    return url;
}
