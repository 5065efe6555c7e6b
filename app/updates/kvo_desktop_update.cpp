/*
 * Fetches a small JSON manifest and tells whether it offers a newer Windows build than the
 * installed one. checkDesktopUpdate downloads it under time and size limits, then fromManifest
 * checks its shape, the version numbers and the download address before comparing anything. One
 * policy object carries the hosts, the installed version and the build number through both steps.
 * A switched-off check, a failed request, a malformed manifest and an up-to-date install all give
 * the same empty result, so a caller cannot tell them apart.
 */
#include "kvo_desktop_update.h"

#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcorosignal.h>

#include <memory>

#ifndef KVO_UPDATE_WEBSITE_HOST
#define KVO_UPDATE_WEBSITE_HOST ""
#endif
#ifndef KVO_UPDATE_STORAGE_HOST
#define KVO_UPDATE_STORAGE_HOST ""
#endif
#ifndef KVO_BUILD_NUMBER
// Without a defined number the install counts as build 0, so at an equal version a manifest build
// of 1 or more is offered.
#define KVO_BUILD_NUMBER "0"
#endif

namespace {

constexpr qint64 kvoManifestMaxBytes = 16384;
constexpr int kvoUpdateConnectTimeoutMs = 5000;
constexpr int kvoUpdateTotalTimeoutMs = 7000;

// The pattern turns away "+1", "-1" and "1a"; toLongLong alone would take the signed forms. Digits
// too large for qint64 match the pattern but clear ok, which gives none as well.
std::optional<qint64> wholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool addressAllowed(const QUrl& url, const KvoUpdatePolicy& policy) {
    // An explicit port is refused even if it is the usual one for https, because port() is -1 only
    // when the address names none.
    if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || url.port() != -1 ||
        !url.userInfo().isEmpty() || url.host().isEmpty()) {
        return false;
    }
    const QString host = url.host();
    if (!policy.websiteHost.isEmpty() && host.compare(policy.websiteHost, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // The storage host also needs the path prefix. Its closing slash matters: a folder whose name
    // merely begins the same way does not match.
    return !policy.storageHost.isEmpty() && host.compare(policy.storageHost, Qt::CaseInsensitive) == 0 &&
           url.path().startsWith(QLatin1String("/korvanto-public-releases/"));
}

} // namespace

QUrl KvoUpdatePolicy::manifestUrl() const {
    if (manifestUrlOverride.isValid()) {
        return manifestUrlOverride;
    }
    if (websiteHost.isEmpty()) {
        return {};
    }
    return QUrl(QStringLiteral("https://") + websiteHost + QStringLiteral("/updates/latest.json"));
}

KvoUpdatePolicy kvoBuildUpdatePolicy() {
    KvoUpdatePolicy policy;
    policy.websiteHost = QStringLiteral(KVO_UPDATE_WEBSITE_HOST);
    policy.storageHost = QStringLiteral(KVO_UPDATE_STORAGE_HOST);
    // This has to be three whole numbers joined by dots, or _parts fails and no update is ever
    // offered.
    policy.installedVersion = QCoreApplication::applicationVersion();
    policy.installedBuild = QStringLiteral(KVO_BUILD_NUMBER);
    return policy;
}

std::optional<std::array<qint64, 3>> DesktopUpdate::_parts(const QString& version) {
    const QStringList groups = version.split(QLatin1Char('.'));
    if (groups.size() != 3) {
        return std::nullopt;
    }
    std::array<qint64, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> number = wholeNumber(groups[i]);
        if (!number) {
            return std::nullopt;
        }
        parts[static_cast<std::size_t>(i)] = *number;
    }
    return parts;
}

std::optional<DesktopUpdate> DesktopUpdate::fromManifest(const KvoJson& manifest,
                                                         const QString& installedBuild,
                                                         const QString& installedVersion,
                                                         const KvoUpdatePolicy& policy) {
    if (!manifest.is_object()) {
        return std::nullopt;
    }
    const auto schema = manifest.find("schemaVersion");
    // Reading the number as a double accepts both 1 and 1.0; any other schema is ignored.
    if (schema == manifest.end() || !schema->is_number() || schema->get<double>() != 1.0) {
        return std::nullopt;
    }
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) {
        return std::nullopt;
    }
    const auto windows = platforms->find("windows");
    if (windows == platforms->end() || !windows->is_object()) {
        return std::nullopt;
    }
    const auto version = windows->find("version");
    const auto build = windows->find("build");
    const auto url = windows->find("url");
    if (version == windows->end() || !version->is_string() || build == windows->end() ||
        !build->is_number_integer() || url == windows->end() || !url->is_string()) {
        return std::nullopt;
    }
    // Unsigned values are not read as qint64 here, because they may exceed its range; only a
    // signed one can be negative.
    if (build->is_number_unsigned() ? false : build->get<qint64>() < 0) {
        return std::nullopt;
    }
    const QString offeredVersion = kvoFromUtf8(version->get<std::string>());
    const auto offered = _parts(offeredVersion);
    const auto installed = _parts(installedVersion);
    const std::optional<qint64> installedBuildNumber = wholeNumber(installedBuild);
    // The installed build must be readable even when the version alone would decide.
    if (!offered || !installed || !installedBuildNumber) {
        return std::nullopt;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it, and addressAllowed
    // then refuses it.
    const QUrl address(kvoFromUtf8(url->get<std::string>()), QUrl::StrictMode);
    if (!addressAllowed(address, policy)) {
        return std::nullopt;
    }
    // The first differing part decides, and as a number: installed 1.9.5 against offered 1.10.0
    // stops at 9 < 10 and offers it. An installed 2.0.0 stops at the first part with none,
    // whatever the build says.
    for (std::size_t i = 0; i < 3; ++i) {
        if ((*installed)[i] != (*offered)[i]) {
            if ((*installed)[i] < (*offered)[i]) {
                return DesktopUpdate{offeredVersion, address};
            }
            return std::nullopt;
        }
    }
    // Reached only with equal versions. The installed number is never negative, so the cast keeps
    // its value and large unsigned builds compare correctly. Equal builds are not an update.
    const bool newerBuild = build->is_number_unsigned() ? static_cast<std::uint64_t>(*installedBuildNumber) <
                                                              build->get<std::uint64_t>()
                                                        : *installedBuildNumber < build->get<qint64>();
    return newerBuild ? std::optional<DesktopUpdate>(DesktopUpdate{offeredVersion, address}) : std::nullopt;
}

// The policy is held by value because it is used again after the await; the clock is a reference
// and must outlive the task.
QCoro::Task<std::optional<DesktopUpdate>> checkDesktopUpdate(KvoClock& clock, KvoUpdatePolicy policy) {
    const QUrl manifestUrl = policy.manifestUrl();
    if (!manifestUrl.isValid()) {
        co_return std::nullopt; // no website configured: the check is off
    }
    try {
        KvoHttpClient client(clock);
        KvoHttpRequest request;
        request.url = manifestUrl;
        // Asks caches on the way to check with the server before answering with a stored manifest.
        request.headers = {{QByteArrayLiteral("cache-control"), QByteArrayLiteral("no-cache")}};
        request.connectTimeoutMs = kvoUpdateConnectTimeoutMs;
        request.responseTimeoutMs = kvoUpdateTotalTimeoutMs;
        request.totalTimeoutMs = kvoUpdateTotalTimeoutMs;
        request.maxBodyBytes = kvoManifestMaxBytes;
        std::unique_ptr<KvoHttpStream> stream(client.open(request));
        if (!stream) {
            co_return std::nullopt;
        }
        KvoHttpStream* raw = stream.get();
        QByteArray body;
        bool tooLarge = false;
        QObject::connect(raw, &KvoHttpStream::dataReceived, raw,
                         [raw, &body, &tooLarge](const QByteArray& chunk) {
                             body += chunk;
                             // Exactly 16384 bytes still pass. The flag makes an oversized body
                             // fail whatever ok() reports.
                             if (body.size() > kvoManifestMaxBytes) {
                                 tooLarge = true;
                                 raw->abort();
                             }
                         });
        co_await qCoro(raw, &KvoHttpStream::finished);
        // Status and result must be read before the reset, which destroys the object raw points
        // to.
        const int status = raw->status();
        const bool ok = raw->ok() && !tooLarge;
        stream.reset(); // closes the connection at once
        if (!ok || status != 200) {
            co_return std::nullopt;
        }
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = decoder.decode(body);
        // Invalid UTF-8 ends the check here; otherwise replacement characters could reach the
        // parser as ordinary text.
        if (decoder.hasError()) {
            co_return std::nullopt;
        }
        const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
        if (!parsed.ok()) {
            co_return std::nullopt;
        }
        co_return DesktopUpdate::fromManifest(*parsed.value, policy.installedBuild, policy.installedVersion,
                                              policy);
    } catch (...) {
        // Exceptions count as no update, so they do not reach whoever awaits the task.
        co_return std::nullopt;
    }
}
