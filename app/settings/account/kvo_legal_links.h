#pragma once

#include <QString>
#include <QUrl>

// The product website's pages the account page opens, from the configured website address
// (kvo_account_website_url) with any trailing "/" removed. Without an address every page is an
// empty, invalid URL, which the page reports as not opened.
struct KvoLegalLinks {
    QString base;

    static KvoLegalLinks fromWebsite(const QString& websiteUrl);

    bool isConfigured() const { return !base.isEmpty(); }
    // The base followed by "/".
    QUrl websiteUri() const;
    // The base, "/", the path without leading and trailing "/", and "/".
    QUrl legalUri(const QString& path) const;
    QUrl imprintUri() const { return legalUri(QStringLiteral("impressum")); }
    QUrl privacyUri() const { return legalUri(QStringLiteral("datenschutz")); }
    QUrl accountDeletionUri() const { return legalUri(QStringLiteral("konto-loeschen")); }
    QUrl accountPortalUri() const { return legalUri(QStringLiteral("konto")); }
    // The portal with the query auth=register.
    QUrl accountRegistrationUri() const;
};
