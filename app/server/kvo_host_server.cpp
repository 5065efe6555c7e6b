// The host server's life: start, stop, the F5 restart and the page's disposal.
#include "kvo_host_server.h"

#include "kvo_http_server.h"
#include "kvo_server_router.h"

#include "util/kvo_http_client.h"
#include "util/kvo_json_parse_job.h"
#include "util/kvo_network_env.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

KvoHostServer::KvoHostServer(KvoHostServerDeps deps, std::unique_ptr<KvoHostServerHost> host, QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_preferences(deps.preferences), m_random(deps.random),
      m_programFilePath(std::move(deps.programFilePath)), m_runPowerCommand(std::move(deps.runPowerCommand)),
      m_interfaceAddresses(std::move(deps.interfaceAddresses)), m_host(std::move(host)) {}

KvoHostServer::~KvoHostServer() {
    // The server goes before the router its connections answer through; the requests that wait
    // for the library's load end after their connections.
    m_server.reset();
    m_libraryLoadWaiters.wakeAll(false);
}

void KvoHostServer::stopTimers() {
    m_serverPollTimer.reset();
    cancelVolumePush();
}

void KvoHostServer::dispose() {
    // Polls of the own server end here, not with an event loop that may never run again.
    if (m_ownServerClient) {
        m_ownServerClient->abortAll();
    }
    // The member list is emptied before the first abort, so code that an abort sets off can
    // neither disturb this loop nor find the old entries.
    for (const QPointer<KvoJsonParseJob>& parse : std::exchange(m_ownServerParses, {})) {
        if (parse) {
            parse->abortNow();
        }
    }
    // The server closes with force; answers still being prepared are dropped when they are ready.
    std::unique_ptr<KvoHttpServer> server = std::move(m_server);
    // m_server is already null while the object is destroyed, so _serverRuns() answers false to
    // whatever runs during the close.
    server.reset();
    m_serverRunning = false;
    m_libraryLoadWaiters.wakeAll(false);
}

// A job that was deleted leaves a null pointer in the list and counts as finished.
bool KvoHostServer::ownServerParseRunning() const {
    return std::any_of(m_ownServerParses.begin(), m_ownServerParses.end(),
                       [](const QPointer<KvoJsonParseJob>& parse) { return parse && !parse->isDone(); });
}

void KvoHostServer::setStateMarkers(std::optional<double> serverTs, std::optional<double> teamsTs) {
    m_serverTs = serverTs;
    m_teamsTs = teamsTs;
}

void KvoHostServer::setPowerDialog(bool open, const QString& source) {
    m_powerDialogOpen = open;
    m_powerDialogSource = source;
}

// The server object is not started, so _serverPortNumber() falls back to the configured port. A
// router that already exists is kept with its routes.
void KvoHostServer::installIdleServer() {
    if (!m_router) {
        m_router = std::make_unique<KvoServerRouter>(m_clock);
    }
    m_server = std::make_unique<KvoHttpServer>(*m_router, m_clock);
    m_serverRunning = true;
}

// Either half can hold alone: _startServer sets m_server before the flag, and setServerRunning
// sets the flag without a server.
bool KvoHostServer::_serverRuns() const {
    return m_serverRunning && m_server;
}

int KvoHostServer::_serverPortNumber() const {
    if (m_server && m_server->isListening()) {
        return m_server->serverPort();
    }
    return kvoServerPort();
}

// Only a specific IPv4 binding replaces the loopback address; an IPv6 binding keeps it. No slash
// is added, so pathAndQuery must begin with one.
QString KvoHostServer::_ownServerUrl(const QString& pathAndQuery) const {
    // The host reaches itself on 127.0.0.1, unless the server listens on one other address only.
    QString host = QStringLiteral("127.0.0.1");
    if (m_server && m_server->isListening()) {
        const QHostAddress bound = m_server->serverAddress();
        if (bound.protocol() == QAbstractSocket::IPv4Protocol &&
            bound != QHostAddress(QHostAddress::AnyIPv4)) {
            host = bound.toString();
        }
    }
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(_serverPortNumber()) +
           pathAndQuery;
}

// Runs in one pass: router, listening server, change markers, then the host info read back through
// the server itself. m_serverStarting turns away a second start while this one is suspended, and
// self tells after each wait whether the object still exists.
QCoro::Task<> KvoHostServer::_startServer(bool autoStart) {
    QPointer<KvoHostServer> self(this);
    if (m_serverStarting) {
        co_return;
    }
    if (_serverRuns()) {
        co_await _loadHostInfo();
        co_return;
    }
    m_serverStarting = true;
    m_host->hostRebuild();
    m_host->hostAppendLog(autoStart ? QStringLiteral("Starte nativen Sarn-Server automatisch...")
                                    : QStringLiteral("Starte nativen Sarn-Server..."));
    QString failure;
    try {
        // A server object left from before is used again; then only the markers, the flag and the
        // host info are brought up to date.
        if (!m_server) {
            if (!m_router) {
                // Stored in m_router only once its routes are in. If installing them throws, the
                // member stays null and the next start builds a new router.
                auto router = std::make_unique<KvoServerRouter>(m_clock);
                _installServerRoutes(*router);
                m_router = std::move(router);
            }
            auto server = std::make_unique<KvoHttpServer>(*m_router, m_clock);
            // The raw this is valid for as long as the sink can be called, because this object
            // owns the server and drops it before m_host goes.
            server->setLogSink([this](const QString& line) { m_host->hostAppendLog(line); });
            if (!server->start()) {
                throw std::runtime_error(server->errorString().toStdString());
            }
            m_server = std::move(server);
        }
        // Markers that exist survive a stop and start; only empty ones are filled, the teams
        // marker with the server marker's value, so on a first start both are equal.
        if (!m_serverTs) {
            m_serverTs = m_clock.nowSeconds();
        }
        if (!m_teamsTs) {
            m_teamsTs = m_serverTs;
        }
        if (m_host->hostMounted()) {
            // Set before _loadHostInfo(), which asks the own server and needs it to count as
            // running.
            m_serverRunning = true;
            m_host->hostRebuild();
            co_await _loadHostInfo();
            if (!self || !m_host->hostMounted()) {
                co_return;
            }
            m_host->hostStartPellarSync();
            // Logged after the host info was read, so m_hostUrl is the address now advertised.
            m_host->hostAppendLog(QStringLiteral("Nativer Sarn-Server läuft auf ") + m_hostUrl);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    // An exception can also come out of the awaited _loadHostInfo() after this object was
    // destroyed, so no member may be touched before this check.
    if (!self) {
        co_return;
    }
    // Tests for null, not empty: an exception with an empty message gives an empty but non-null
    // text and still counts as a failure.
    if (!failure.isNull()) {
        m_host->hostAppendLog(QStringLiteral("Nativer Server konnte nicht gestartet werden: ") + failure);
        // Does nothing when start() failed, since m_server was not set yet; it matters for a
        // failure after that, which must not leave a listening server behind.
        std::unique_ptr<KvoHttpServer> server = std::move(m_server);
        server.reset();
        if (m_host->hostMounted()) {
            m_serverRunning = false;
            m_host->hostRebuild();
        }
    }
    if (m_host->hostMounted()) {
        m_serverStarting = false;
        m_host->hostRebuild();
    }
}

// Contains no wait, so it runs through in one go. m_router stays, and the next start serves the
// same routes without installing them again.
QCoro::Task<> KvoHostServer::_stopServer() {
    if (m_server) {
        m_host->hostAppendLog(QStringLiteral("Stoppe nativen Sarn-Server..."));
        std::unique_ptr<KvoHttpServer> server = std::move(m_server);
        server.reset(); // drops the open connections
        m_serverPollTimer.reset();
        // Only presence is forgotten; m_remoteProfiles and m_masterRemoteId are kept across a
        // restart.
        m_remoteLastSeen.clear();
        m_remoteDepartures.clear();
        if (m_host->hostMounted()) {
            m_serverRunning = false;
            m_serverStarting = false;
            m_remoteOnlineCount = 0;
            m_host->hostRebuild();
        }
    } else if (!m_serverRunning) {
        m_host->hostAppendLog(QStringLiteral("Server ist bereits gestoppt."));
    }
    co_return;
}

QCoro::Task<> KvoHostServer::_restartServerFromShortcut() {
    QPointer<KvoHostServer> self(this);
    if (m_serverStarting) {
        co_return;
    }
    m_host->hostAppendLog(QStringLiteral("F5: Server wird neu gestartet..."));
    // Must come first: it clears m_server, without which _startServer would find the server
    // running and merely reload the host info.
    co_await _stopServer();
    if (!self) {
        co_return;
    }
    co_await _startServer(false);
}
