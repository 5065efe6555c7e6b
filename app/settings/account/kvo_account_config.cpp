/*
 * Picks the account's addresses and key from the preferences or the fallback and turns the backend
 * address into a base URL. kvoAccountBackendBase tests its values with isEmpty alone, so it relies
 * on the trimming that kvoReadAccountConfig does.
 */
#include "kvo_account_config.h"

#include "store/kvo_preferences.h"

#include <QHostAddress>

#include <stdexcept>

namespace {

QString accountConfigValue(const KvoPreferences& preferences, const char* key, const QString& fallback) {
    const std::optional<QString> stored = preferences.getString(QString::fromLatin1(key));
    // A stored text of spaces counts as not set, so the fallback applies.
    if (stored && !stored->trimmed().isEmpty()) {
        return stored->trimmed();
    }
    return fallback.trimmed();
}

} // namespace

KvoAccountConfig kvoReadAccountConfig(const KvoPreferences& preferences, const KvoAccountConfig& fallback) {
    return {accountConfigValue(preferences, kvoAccountBackendUrlKey, fallback.backendUrl),
            accountConfigValue(preferences, kvoAccountBackendKeyKey, fallback.backendKey),
            accountConfigValue(preferences, kvoAccountWebsiteUrlKey, fallback.websiteUrl)};
}

bool kvoIsAccountBackendAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment()) {
        return false;
    }
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    QHostAddress address;
    return address.setAddress(url.host()) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           (address.toIPv4Address() >> 24) == 127;
}

QUrl kvoAccountBackendBase(const KvoAccountConfig& config) {
    if (config.backendUrl.isEmpty()) {
        throw std::runtime_error("keine Adresse des Account-Servers eingerichtet");
    }
    if (config.backendKey.isEmpty()) {
        throw std::runtime_error("kein Schlüssel für den Account-Server eingerichtet");
    }
    QUrl url(config.backendUrl, QUrl::StrictMode);
    if (!kvoIsAccountBackendAddressAllowed(url)) {
        throw std::runtime_error("Adresse des Account-Servers ist weder https:// noch lokal");
    }
    QString path = url.path();
    // "/api//" becomes "/api" and "/" becomes empty, so a path that begins with "/" can be
    // appended without doubling it.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path);
    return url;
}
