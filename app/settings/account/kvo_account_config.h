#pragma once

#include <QString>
#include <QUrl>

class KvoPreferences;

// Where the account's backend and the product website are. Nothing of it is in the source: the
// preferences name it, else the values the build was configured with (empty by default).
struct KvoAccountConfig {
    QString backendUrl;
    QString backendKey;
    QString websiteUrl;
};

inline constexpr const char* kvoAccountBackendUrlKey = "kvo_account_backend_url";
inline constexpr const char* kvoAccountBackendKeyKey = "kvo_account_backend_key";
inline constexpr const char* kvoAccountWebsiteUrlKey = "kvo_account_website_url";

// The values the build was configured with.
KvoAccountConfig kvoAccountBuildConfig();
// Each value from the preferences when they hold a non-blank text, else from fallback.
KvoAccountConfig kvoReadAccountConfig(const KvoPreferences& preferences, const KvoAccountConfig& fallback);

// Whether the account may talk to this backend address: https:// with a host, or http(s):// to an
// IPv4 literal in 127.0.0.0/8; no user info, query or fragment.
bool kvoIsAccountBackendAddressAllowed(const QUrl& url);

// The backend's base address from the configuration; throws std::runtime_error with a German
// reason when there is none, the key is missing or the address is not allowed.
QUrl kvoAccountBackendBase(const KvoAccountConfig& config);
