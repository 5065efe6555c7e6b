// The device name shown to remotes and peers, and the LAN address the host advertises.
#include "kvo_display_name.h"
#include "kvo_host_name.h"
#include "kvo_host_server.h"
#include "kvo_lan_address.h"

#include "util/kvo_http_client.h"
#include "util/kvo_network_env.h"

#include <QPointer>
#include <QSysInfo>

namespace {

// Together they bound the whole POST of a new name to 5000 ms.
constexpr int kvoHostNameConnectTimeoutMs = 2000;
constexpr int kvoHostNameResponseTimeoutMs = 3000;

} // namespace

// Tries the stored name, then the legacy one, then a generated one. Either of the last two is
// written back, so the next start returns at the first step and the name stays the same although
// the generator is given the current time.
QString KvoHostServer::_loadOrCreateHostName() {
    // Sanitised here too: a name stored before names were bounded may be anything.
    const QString stored =
        kvoSanitizedHostName(m_preferences.getString(QStringLiteral("kvo_host_name")).value_or(QString()));
    if (!stored.isEmpty()) {
        return stored;
    }
    QString name = kvoReadLegacyHostName(m_preferences);
    // A legacy name that is just "Korvanto" counts as no name and is replaced by a generated one.
    if (name.isEmpty() || name == QLatin1String("Korvanto")) {
        name = kvoGenerateDefaultHostName(QSysInfo::machineHostName(), m_clock.nowMillis());
    }
    m_preferences.setString(QStringLiteral("kvo_host_name"), name);
    return name;
}

QString KvoHostServer::_detectLocalIpAddress() {
    // Listed anew every time, so a changed network shows at once; the same listing Pellar's LAN
    // discovery builds its candidates from.
    return kvoDetectLocalIpAddress(m_interfaceAddresses,
                                   [this](const QString& text) { m_host->hostAppendLog(text); });
}

// Relies on hostNameRoute, which has sanitised the name, turned away an empty one and saves the
// local state afterwards. It must not go through _setHostName, which would post the name back to
// the same route.
void KvoHostServer::_takeHostNameFromRoute(const QString& name) {
    m_preferences.setString(QStringLiteral("kvo_host_name"), name);
    m_hostName = name;
    m_host->hostRebuild();
}

// The name is stored and shown first and sent to the own server second, so a failed request costs
// only a log line and the new name stays. It is taken by value because the coroutine still uses it
// after the wait.
QCoro::Task<> KvoHostServer::_setHostName(QString name) {
    QPointer<KvoHostServer> self(this);
    name = kvoSanitizedHostName(name);
    if (name.isEmpty() || name == m_hostName) {
        co_return;
    }
    m_preferences.setString(QStringLiteral("kvo_host_name"), name);
    m_hostName = name;
    m_host->hostRebuild();
    if (!m_serverRunning) {
        co_return;
    }
    KvoHttpClient client(m_clock);
    KvoHttpRequest request;
    request.method = "POST";
    request.url = QUrl(_ownServerUrl(QStringLiteral("/api/host_name")));
    request.headers = {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
    KvoJson body = KvoJson::object();
    // hostNameRoute reads "hostName" when "name" is null, and passes the value on to
    // _takeHostNameFromRoute.
    body["hostName"] = kvoToUtf8(name);
    request.body = kvoJsonCompact(body);
    request.connectTimeoutMs = kvoHostNameConnectTimeoutMs;
    request.responseTimeoutMs = kvoHostNameResponseTimeoutMs;
    request.totalTimeoutMs = kvoHostNameConnectTimeoutMs + kvoHostNameResponseTimeoutMs;
    const KvoHttpResponse response = co_await client.send(request);
    // The preferences are already written, so leaving here loses only the log line.
    if (!self) {
        co_return;
    }
    const QString failure = response.failureText();
    // Success is a null string, not merely an empty one: an empty but non-null text would be
    // logged as a failure.
    if (failure.isNull()) {
        m_host->hostAppendLog(QStringLiteral("Gerätename gespeichert: ") + name);
    } else {
        m_host->hostAppendLog(QStringLiteral("Gerätename konnte nicht gesendet werden: ") + failure);
    }
}
