// The remote page's server switch and QR connect, as part of KvoRemotePageState.
#include "kvo_remote_identity.h"
#include "kvo_remote_page_state.h"
#include "kvo_server_selection_page_state.h"
#include "kvo_server_selection_rules.h"
#include "kvo_server_selection_views.h"
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <exception>

namespace {

// What the host plays holds the coach on it only while the remote can read the host's state: the
// last state of a host that is gone (or a play tap that never reached it) says nothing any more.
bool switchBlockedNow(const KvoRemoteConnection& connection, const KvoRemoteMirror& mirror) {
    return connection.connected && kvoRemoteSwitchBlocked(mirror);
}

// Runs a switch step nobody awaits; a failure is logged.
QCoro::Task<> runServerSwitchUnawaited(QCoro::Task<> task, const char* what) {
    QCoro::Task<QString> running = kvoTaskFailure(std::move(task));
    const QString failure = co_await running;
    if (!failure.isNull()) {
        qWarning("Korvanto: %s fehlgeschlagen: %s", what, qPrintable(failure));
    }
}

// The check before a switch: the host answers as one of this program to this remote within 3 s,
// and every team it sends is a map a team can be read from.
QCoro::Task<KvoRemoteServerConnection> checkSwitchTarget(std::shared_ptr<KvoServerDiscovery> discovery,
                                                         QUrl uri, KvoRemoteRequestCaller caller) {
    const KvoRemoteQuery query{{QStringLiteral("cid"), caller.remoteId},
                               {QStringLiteral("cname"), caller.remoteName},
                               {QStringLiteral("native"), QStringLiteral("1")}};
    QCoro::Task<KvoRemoteServerConnection> verifying = discovery->verify(std::move(uri), query);
    KvoRemoteServerConnection connection = co_await verifying;
    for (const KvoJson& entry : kvoField(connection.state, "teams")) {
        if (!entry.is_object()) {
            throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::format,
                                          QStringLiteral("Teamdaten des Servers sind nicht lesbar"),
                                          connection.server.uri);
        }
    }
    co_return connection;
}

} // namespace

bool KvoRemotePageState::serverSwitchEnglish() const {
    if (m_serverSelection.english) {
        return m_serverSelection.english();
    }
    return KvoLocaleController::instance().isEnglish();
}

QCoro::Task<> KvoRemotePageState::_openServerSelection() {
    if (!connection().serverUri || connection().serverSelectionOpen) {
        co_return;
    }
    const bool english = serverSwitchEnglish();
    if (switchBlockedNow(connection(), m_mirror)) {
        _showRemoteNotice(kvoRemoteSwitchBlockedText(english));
        co_return;
    }
    m_connector->changeConnection([](KvoRemoteConnection& c) { c.serverSelectionOpen = true; });
    const std::shared_ptr<KvoServerDiscovery> discovery(
        m_serverSelection.discoveryFactory ? m_serverSelection.discoveryFactory()
                                           : std::make_unique<KvoServerDiscovery>(m_clock, m_http));
    const QUrl oldUri = *connection().serverUri;
    const QString oldServerId = m_mirror.values.pellarServerId;
    KvoServerSelectionViews* views = m_serverSelection.views;
    QPointer<KvoRemotePageState> self(this);
    std::exception_ptr failure;
    try {
        std::optional<KvoRemoteServerConnection> chosen;
        if (views) {
            KvoServerSelectionCalls calls;
            calls.search = [discovery, oldUri](std::function<void(const KvoRemoteServer&)> onFound) {
                return discovery->scan(oldUri, std::move(onFound));
            };
            calls.connect = [discovery, caller = m_connector->caller()](QUrl uri) {
                return checkSwitchTarget(discovery, std::move(uri), caller);
            };
            calls.scanQr = [views]() { return views->scanServerAddress(); };
            auto* page = new KvoServerSelectionPageState(KvoRemoteServer{oldUri, hostName(), oldServerId},
                                                         connection().connected, english, std::move(calls));
            // The current host's tile follows the connection while the page is open.
            const auto follow = [this, page] { page->setCurrent(hostName(), connection().connected); };
            connect(this, &KvoRemotePageState::connectionChanged, page, follow);
            connect(this, &KvoRemotePageState::mirrorChanged, page, follow);
            page->search();
            QCoro::Task<std::optional<KvoRemoteServerConnection>> showing = views->showServerSelection(page);
            chosen = co_await showing;
        }
        if (chosen && self && m_mounted) {
            const auto blocked = [this, english] {
                if (!switchBlockedNow(connection(), m_mirror)) {
                    return false;
                }
                _showRemoteNotice(kvoRemoteSwitchBlockedText(english));
                return true;
            };
            // After the page: the host may have started playing meanwhile; a disconnect or another
            // connect while the page was open wins; then the last look before the switch.
            const bool stillOld = connection().serverUri == oldUri;
            if (!blocked() && stillOld && !blocked()) {
                switchToCheckedServer(*chosen, oldUri, oldServerId);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    discovery->dispose();
    if (self) {
        m_connector->changeConnection([](KvoRemoteConnection& c) { c.serverSelectionOpen = false; });
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void KvoRemotePageState::switchToCheckedServer(const KvoRemoteServerConnection& connection,
                                               const QUrl& oldUri, const QString& oldServerId) {
    const QUrl uri = connection.server.uri;
    const QString text = remoteServerUrlText(uri);
    m_connector->dropRunningWork();

    const KvoJson& document = connection.state;
    m_connector->changeConnection([&](KvoRemoteConnection& c) {
        c.serverUri = uri;
        c.addressText = text;
        c.connected = true;
        c.busy = false;
        c.connectionError.reset();
        c.lastServerTs = readRemoteDouble(kvoField(document, "server_ts"), 0);
        c.lastTeamsTs = readRemoteDouble(kvoField(document, "teams_ts"), 0);
        c.snapshotTeamsTs = 0;
        c.pollFailures = 0;
    });
    KvoRemoteMirror mirror = m_mirror;
    mirror.values.teams.clear();
    mirror.values.confirmedTeams.clear();
    mirror.values.hostTeams.clear();
    mirror.values.hostTeamsSource = KvoJson();
    mirror.values.currentId.reset();
    mirror.values.brimloEnterPending = false;
    mirror.values.activeOverlay.reset();
    mirror.positions.activeSegment.reset();
    mirror.positions.activeExtraTrackId.reset();
    KvoRemoteHolds& holds = mirror.holds;
    holds.pendingTeam.reset();
    holds.pendingSelectedTeamId.reset();
    holds.pendingSelectedTeamAt.reset();
    holds.pendingVolMain.reset();
    holds.pendingVolCz.reset();
    holds.pendingSpecialVolume.reset();
    holds.pendingCzRepeat.reset();
    holds.pendingFadeOutSeconds.reset();
    holds.pendingPlayedThresholdPercent.reset();
    holds.pendingPlayedVisibleMinutes.reset();
    holds.transportHoldUntil = 0;
    holds.overlayHoldUntil = 0;
    holds.brimloExitHoldUntil = 0;
    setMirror(std::move(mirror));

    _applyState(document);
    m_connector->_startHeartbeat();
    m_connector->_schedulePoll(650);
    if (uri != oldUri && !(!oldServerId.isEmpty() && oldServerId == connection.server.pellarServerId)) {
        runServerSwitchUnawaited(sendRemoteDisconnectNoticeTo(m_http, oldUri, m_connector->caller()),
                                 "Abmeldung beim Server");
    }
    m_preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), text);
    if (m_mounted) {
        runServerSwitchUnawaited(_offerConnectedStandaloneTransfers(), "Standalone-Angebot");
    }
}

QCoro::Task<> KvoRemotePageState::_scanQr() {
    _markRemoteInteraction();
    KvoServerSelectionViews* views = m_serverSelection.views;
    if (!views) {
        co_return;
    }
    QPointer<KvoRemotePageState> self(this);
    QCoro::Task<std::optional<QString>> scanning = views->scanServerAddress();
    const std::optional<QString> answer = co_await scanning;
    if (!self || !m_mounted || !answer || answer->trimmed().isEmpty()) {
        co_return;
    }
    QCoro::Task<> connecting = _connect(*answer);
    co_await connecting;
}

void KvoRemotePageState::openServerSelection() {
    runServerSwitchUnawaited(_openServerSelection(), "Serverwechsel");
}

void KvoRemotePageState::scanQr() {
    runServerSwitchUnawaited(_scanQr(), "QR-Verbindung");
}
