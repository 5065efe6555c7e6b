// The host address document (/api/ip), the remote-app package it names, and the host's own reading
// of that document into the address its QR card shows.
#include "kvo_host_server.h"
#include "kvo_remote_apk.h"

#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

namespace {

// The two limits are added up for the total: 2000 + 3000 = 5000 ms at most for one reading of
// /api/ip.
constexpr int kvoHostInfoConnectTimeoutMs = 2000;
constexpr int kvoHostInfoResponseTimeoutMs = 3000;

} // namespace

// Nothing is kept between calls: environment, runtime folder, working directory and program folder
// are read again each time, so a package put in place while the program runs is found by the next
// request. No result makes the address document report the package as not available and the
// download route answer 404.
std::optional<QString> KvoHostServer::_nativeRemoteApkFile() {
    KvoRemoteApkPlaces places;
    places.envPath = qEnvironmentVariable("KVO_REMOTE_APK_PATH");
    places.runtimeDir = m_host->hostRuntimeDir().value_or(QString());
    places.workingDir = QDir::currentPath();
    // A set m_programFilePath takes the place of Qt's own application path, and an empty path
    // leaves the program folder empty too.
    const QString program = m_programFilePath ? m_programFilePath() : QCoreApplication::applicationFilePath();
    places.programDir = program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
    places.home = qEnvironmentVariable("HOME");
    return kvoFirstExistingFile(kvoRemoteApkCandidates(places));
}

// Every link is built on the same base, so address and port agree throughout the document.
// remoteApkInfoRoute copies "remoteApkUrl" and "remoteUpdateUrl" out of this object, and
// _loadHostInfo reads "url", "ip" and "port": a renamed key has to change there too.
KvoJson KvoHostServer::_nativeIpPayload() {
    const QString address = _detectLocalIpAddress();
    const std::optional<QString> apk = _nativeRemoteApkFile();
    const std::optional<KvoRemoteApkFacts> facts =
        apk ? std::optional(kvoRemoteApkFacts(*apk)) : std::nullopt;
    const int port = _serverPortNumber();
    const std::string base = "http://" + kvoToUtf8(address) + ":" + std::to_string(port);
    KvoJson payload = KvoJson::object();
    payload["ip"] = kvoToUtf8(address);
    payload["port"] = port;
    payload["url"] = base + "/";
    payload["hostUrl"] = base + "/?host=1";
    payload["remoteApkUrl"] = base + "/remote.apk";
    payload["remoteUpdateUrl"] = base + "/remote-update";
    // Without a package the links are still sent and size, time and build are 0, so a reader must
    // go by this flag and not by the presence of a link.
    payload["remoteApkAvailable"] = facts.has_value();
    payload["remoteApkSize"] = facts ? facts->size : 0;
    payload["remoteApkModified"] = facts ? facts->modifiedSeconds : 0;
    payload["remoteApkBuild"] = facts ? facts->build : 0;
    payload["host_name"] = kvoToUtf8(m_hostName);
    payload["serverKind"] = "sarn-native";
    return payload;
}

// Asks the own server over HTTP instead of calling _nativeIpPayload, then takes over "url", "ip"
// and "port". If the request or its parsing fails, the reason goes to the log and the address
// shown before stays.
QCoro::Task<> KvoHostServer::_loadHostInfo() {
    QPointer<KvoHostServer> self(this);
    KvoHttpRequest request;
    // The current milliseconds make each address different, so an answer cached for an earlier one
    // cannot match.
    request.url = QUrl(_ownServerUrl(QStringLiteral("/api/ip?t=") + QString::number(m_clock.nowMillis())));
    request.connectTimeoutMs = kvoHostInfoConnectTimeoutMs;
    request.responseTimeoutMs = kvoHostInfoResponseTimeoutMs;
    request.totalTimeoutMs = kvoHostInfoConnectTimeoutMs + kvoHostInfoResponseTimeoutMs;
    // On the client of the own server's polls: the page's disposal ends the request, so a quit in
    // the first moments of a start does not leave the boot waiting for good.
    const KvoHttpResponse response = co_await _ownServerHttpClient().send(request);
    // The server may have been destroyed during the wait. self has to be tested first, because
    // m_host is a member and may only be read while the object exists.
    if (!self || !m_host->hostMounted()) {
        co_return;
    }
    QString failure;
    std::optional<KvoJson> document;
    if (!response.ok()) {
        failure = response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage;
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = decoder.decode(response.body);
        // Decoding is checked before the status: a 500 whose body is not valid UTF-8 is logged as
        // an invalid answer, not as "Status 500".
        if (decoder.hasError()) {
            failure = QStringLiteral("Ungueltige /api/ip Antwort");
        } else if (response.status < 200 || response.status > 299) {
            failure = QStringLiteral("Status ") + QString::number(response.status);
        } else {
            const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
            if (parsed.ok() && parsed.value->is_object()) {
                document = *parsed.value;
            } else {
                failure = QStringLiteral("Ungueltige /api/ip Antwort");
            }
        }
    }
    // Only a parsed JSON object sets document, and every other path above has left its reason in
    // failure.
    if (!document) {
        m_host->hostAppendLog(QStringLiteral("QR-Hostinfo konnte nicht geladen werden: ") + failure);
        co_return;
    }
    // A null field reads as empty text, so the checks below treat it like a blank one. The port is
    // written as a number by _nativeIpPayload and becomes text here.
    const auto text = [&](const char* key) {
        const KvoJson& value = kvoField(*document, key);
        return value.is_null() ? QString() : kvoReadText(value).trimmed();
    };
    const QString url = text("url");
    const QString ip = text("ip");
    QString port = text("port");
    if (port.isEmpty()) {
        port = QStringLiteral("8000");
    }
    if (url.isEmpty() || !m_host->hostMounted()) {
        co_return;
    }
    // Reached only with a non-empty url, so an incomplete answer does not wipe the address in use.
    m_hostUrl = url;
    if (!ip.isEmpty()) {
        m_hostAddressText = ip + QLatin1Char(':') + port;
    } else {
        QString bare = url;
        if (bare.startsWith(QLatin1String("http://"))) {
            bare.remove(0, 7);
        } else if (bare.startsWith(QLatin1String("https://"))) {
            bare.remove(0, 8);
        }
        if (bare.endsWith(QLatin1Char('/'))) {
            bare.chop(1);
        }
        m_hostAddressText = bare;
    }
    m_host->hostRebuild();
}

// Loads the address again at the user's request and tells by comparing the shown text whether it
// has changed.
QCoro::Task<> KvoHostServer::_refreshQrHostInfo() {
    QPointer<KvoHostServer> self(this);
    if (!_serverRuns()) {
        m_host->hostShowNotice(QStringLiteral("Server läuft nicht"));
        co_return;
    }
    // Copied before the load, because _loadHostInfo overwrites the member.
    const QString before = m_hostAddressText;
    QCoro::Task<> loading = _loadHostInfo();
    co_await loading;
    // _loadHostInfo also returns normally when the server went away during its wait, so the check
    // has to be repeated here before any member is read.
    if (!self || !m_host->hostMounted()) {
        co_return;
    }
    if (m_hostAddressText != before) {
        m_host->hostAppendLog(QStringLiteral("QR-IP aktualisiert: ") + before + QStringLiteral(" -> ") +
                              m_hostAddressText);
        m_host->hostShowNotice(QStringLiteral("QR-IP aktualisiert"));
    } else {
        m_host->hostAppendLog(QStringLiteral("QR-IP geprüft: ") + m_hostAddressText);
        m_host->hostShowNotice(QStringLiteral("QR-IP geprüft"));
    }
}
