// The host's HTTP server on the page: start, stop and the F5 restart.
#include "main/desktop_page_state.h"

#include "kvo_http_server.h"
#include "kvo_server_router.h"

#include "util/kvo_network_env.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

// The flag alone is not enough: during a start the server object is stored before the flag is set,
// and during a stop it is taken away before the flag is cleared.
bool KorvantoDesktopPageState::_serverRuns() const {
    return _serverRunning && _nativeServer;
}

// While the server listens this is the port it is really bound to, otherwise the configured one.
int KorvantoDesktopPageState::_serverPortNumber() const {
    if (_nativeServer && _nativeServer->isListening()) {
        return _nativeServer->serverPort();
    }
    return kvoServerPort();
}

QString KorvantoDesktopPageState::_ownServerUrl(const QString& pathAndQuery) const {
    // The host reaches itself on 127.0.0.1, unless the server listens on one other address only.
    QString host = QStringLiteral("127.0.0.1");
    if (_nativeServer && _nativeServer->isListening()) {
        const QHostAddress bound = _nativeServer->serverAddress();
        if (bound.protocol() == QAbstractSocket::IPv4Protocol &&
            bound != QHostAddress(QHostAddress::AnyIPv4)) {
            host = bound.toString();
        }
    }
    // The path is appended as it is, so it must begin with a slash.
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(_serverPortNumber()) +
           pathAndQuery;
}

QCoro::Task<> KorvantoDesktopPageState::_startServer(bool autoStart) {
    co_await _startNativeSarnServer(autoStart);
}

QCoro::Task<> KorvantoDesktopPageState::_startNativeSarnServer(bool autoStart) {
    QPointer<KorvantoDesktopPageState> self(this);
    if (_serverStarting) {
        co_return;
    }
    // A start on a running server only reloads the host info.
    if (_serverRuns()) {
        co_await _loadHostInfo();
        co_return;
    }
    _serverStarting = true;
    _requestRebuild();
    _appendLog(autoStart ? QStringLiteral("Starte nativen Sarn-Server automatisch...")
                         : QStringLiteral("Starte nativen Sarn-Server..."));
    QString failure;
    try {
        if (!_nativeServer) {
            // The router is built once and kept by the page, because the server holds a reference
            // to it. A restart replaces the server but keeps the router and its routes.
            if (!_nativeServerRouter) {
                auto router = std::make_unique<KvoServerRouter>(m_clock);
                _installServerRoutes(*router);
                _nativeServerRouter = std::move(router);
            }
            auto server = std::make_unique<KvoHttpServer>(*_nativeServerRouter, m_clock);
            server->setLogSink([this](const QString& line) { _appendLog(line); });
            // The local pointer owns the server until the start has succeeded. A failed start
            // throws and destroys it, so a server that never started is not stored.
            if (!server->start()) {
                throw std::runtime_error(server->errorString().toStdString());
            }
            _nativeServer = std::move(server);
        }
        // The markers are set only when missing, so a restart keeps them. On a first start without
        // markers both get the same value.
        if (!_serverTs) {
            _serverTs = m_clock.nowSeconds();
        }
        if (!_teamsTs) {
            _teamsTs = _serverTs;
        }
        if (_mounted) {
            _serverRunning = true;
            _requestRebuild();
            co_await _loadHostInfo();
            if (!self) {
                co_return;
            }
            // Not awaited, so the start does not wait for the sync to end.
            _startUnawaited(_pellar->_runPellarSync(), QStringLiteral("Pellar fehlgeschlagen: "));
            _appendLog(QStringLiteral("Nativer Sarn-Server läuft auf ") + _hostUrl);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    if (!self) {
        co_return;
    }
    // An error from _loadHostInfo lands here too, when the server is already stored and the flag
    // set. Both are undone, so a failed start leaves no half-running server.
    if (!failure.isNull()) {
        _appendLog(QStringLiteral("Nativer Server konnte nicht gestartet werden: ") + failure);
        // Moved out first, so that the member is already null and _serverRuns() false while the
        // server is being destroyed.
        std::unique_ptr<KvoHttpServer> server = std::move(_nativeServer);
        server.reset();
        if (_mounted) {
            _serverRunning = false;
            _requestRebuild();
        }
    }
    if (_mounted) {
        _serverStarting = false;
        _requestRebuild();
    }
}

// Ends the server, the pending poll and the online list together. The count is set to zero
// directly, as the list it comes from was just cleared.
QCoro::Task<> KorvantoDesktopPageState::_stopServer() {
    if (_nativeServer) {
        _appendLog(QStringLiteral("Stoppe nativen Sarn-Server..."));
        std::unique_ptr<KvoHttpServer> server = std::move(_nativeServer);
        server.reset(); // drops the open connections
        _serverPollTimer.reset();
        _nativeRemoteLastSeen.clear();
        if (_mounted) {
            _serverRunning = false;
            _serverStarting = false;
            _remoteOnlineCount = 0;
            _requestRebuild();
        }
    } else if (!_serverRunning) {
        _appendLog(QStringLiteral("Server ist bereits gestoppt."));
    }
    // There is no other co_ keyword in this body, so this line is what makes it a coroutine.
    co_return;
}

QCoro::Task<> KorvantoDesktopPageState::_restartServerFromShortcut() {
    QPointer<KorvantoDesktopPageState> self(this);
    if (_serverStarting) {
        co_return;
    }
    _appendLog(QStringLiteral("F5: Server wird neu gestartet..."));
    // The old server is destroyed before the new one is created, so the two do not compete for the
    // port.
    co_await _stopServer();
    if (!self) {
        co_return;
    }
    co_await _startServer(false);
}
