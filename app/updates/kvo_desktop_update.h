#pragma once

#include "util/kvo_json.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <array>
#include <optional>

class KvoClock;

// Where the update check looks and what it compares with. The website and storage hosts are
// build settings; without a website host the check is off and sends nothing.
struct KvoUpdatePolicy {
    // The product website's host; the manifest lies at https://<host>/updates/latest.json.
    QString websiteHost{};
    // The public object-storage host whose /korvanto-public-releases/ may hold downloads.
    QString storageHost{};
    // The running program's version (three numbers) and build number.
    QString installedVersion{};
    QString installedBuild{};
    // Replaces the manifest address (tests point it at a loopback server).
    QUrl manifestUrlOverride{};

    QUrl manifestUrl() const;
};

// The policy of this build: hosts and build number from the build settings, the version of the
// running program.
KvoUpdatePolicy kvoBuildUpdatePolicy();

// A newer Windows version offered by the update manifest.
struct DesktopUpdate {
    QString version;
    QUrl url;

    // The update the manifest offers over the installed build and version, or none when the
    // manifest breaks a rule, the address is not one of ours, or the installed program is as new.
    static std::optional<DesktopUpdate> fromManifest(const KvoJson& manifest, const QString& installedBuild,
                                                     const QString& installedVersion,
                                                     const KvoUpdatePolicy& policy);
    // The three numbers of a version such as 2.4.10; none unless it is exactly that form.
    static std::optional<std::array<qint64, 3>> _parts(const QString& version);
};

// Asks the website once: 5 s to connect, 7 s in all, no redirects, at most 16384 bytes of body.
// Never fails: any failure is none.
QCoro::Task<std::optional<DesktopUpdate>> checkDesktopUpdate(KvoClock& clock, KvoUpdatePolicy policy);
