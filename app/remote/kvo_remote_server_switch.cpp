// The switch to another host through the server selection page, and the QR connect.
#include "kvo_remote_server_switch.h"

#include "kvo_remote_connector.h"
#include "kvo_remote_identity.h"
#include "kvo_remote_unawaited.h"
#include "kvo_server_selection_page_state.h"
#include "kvo_server_selection_rules.h"
#include "kvo_server_selection_views.h"
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QPointer>

#include <exception>

namespace {

// The check before a switch: the host answers as one of this program to this remote within 3 s,
// and every team it sends is a map a team can be read from.
QCoro::Task<KvoRemoteServerConnection> checkSwitchTarget(std::shared_ptr<KvoServerDiscovery> discovery,
                                                         QUrl uri, KvoRemoteRequestCaller caller) {
    const KvoRemoteQuery query{{QStringLiteral("cid"), caller.remoteId},
                               {QStringLiteral("cname"), caller.remoteName},
                               {QStringLiteral("native"), QStringLiteral("1")}};
    // The task is kept in a named local before the wait, so no temporary of the call has to live
    // across the suspension.
    QCoro::Task<KvoRemoteServerConnection> verifying = discovery->verify(std::move(uri), query);
    KvoRemoteServerConnection connection = co_await verifying;
    // An empty list passes, so a host without teams can still be switched to; one entry that is
    // not an object is enough to refuse the host.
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

// The host, connector, clock, HTTP client and preferences are held as references and must outlive
// this object; the deps are moved in, though the views pointer in them stays borrowed.
KvoRemoteServerSwitch::KvoRemoteServerSwitch(KvoRemoteServerSwitchHost& host, KvoRemoteConnector& connector,
                                             KvoClock& clock, KvoHttpClient& http, KvoPreferences& preferences,
                                             KvoServerSelectionDeps deps, QObject* parent)
    : QObject(parent), m_host(host), m_connector(connector), m_clock(clock), m_http(http),
      m_preferences(preferences), m_deps(std::move(deps)) {}

KvoRemoteServerSwitch::~KvoRemoteServerSwitch() = default;

// _openServerSelection asks this once and passes the answer on, so the page and the notices of one
// opening keep one language.
bool KvoRemoteServerSwitch::english() const {
    if (m_deps.english) {
        return m_deps.english();
    }
    return KvoLocaleController::instance().isEnglish();
}

bool KvoRemoteServerSwitch::blockedByPlayback(bool english) {
    // What the host plays holds the coach on it only while the remote can read the host's state:
    // the last state of a host that is gone (or a play tap that never reached it) says nothing any
    // more.
    if (!m_connector.connection().connected || !kvoRemoteSwitchBlocked(m_host.switchMirror())) {
        return false;
    }
    // A true result has a side effect: the notice is shown with each such call, so a caller should
    // not ask again after a first true.
    m_host.switchShowNotice(kvoRemoteSwitchBlockedText(english));
    return true;
}

void KvoRemoteServerSwitch::followCurrentHost() {
    if (m_openPage) {
        m_openPage->setCurrent(m_host.switchMirror().values.hostName, m_connector.connection().connected);
    }
}

QCoro::Task<> KvoRemoteServerSwitch::_openServerSelection() {
    const KvoRemoteConnection& connection = m_connector.connection();
    // A second call while the page is open ends here, before the playback test, so it brings up no
    // notice.
    if (!connection.serverUri || m_selectionOpen) {
        co_return;
    }
    const bool english = this->english();
    if (blockedByPlayback(english)) {
        co_return;
    }
    m_selectionOpen = true;
    // Shared, because the search and connect callbacks below each keep a copy and may still hold
    // it when this coroutine has moved on.
    const std::shared_ptr<KvoServerDiscovery> discovery(
        m_deps.discoveryFactory ? m_deps.discoveryFactory() : std::make_unique<KvoServerDiscovery>(m_clock, m_http));
    // Copies, not references: the connection and the mirror can change while the page is open, and
    // these values say later which host the switch started from.
    const QUrl oldUri = *connection.serverUri;
    const QString oldServerId = m_host.switchMirror().values.pellarServerId;
    KvoServerSelectionViews* views = m_deps.views;
    QPointer<KvoRemoteServerSwitch> self(this);
    // The exception is parked here so that the cleanup below runs on success and failure alike
    // before it is thrown on.
    std::exception_ptr failure;
    try {
        std::optional<KvoRemoteServerConnection> chosen;
        if (views) {
            KvoServerSelectionCalls calls;
            calls.search = [discovery, oldUri](std::function<void(const KvoRemoteServer&)> onFound) {
                return discovery->scan(oldUri, std::move(onFound));
            };
            calls.connect = [discovery, caller = m_connector.caller()](QUrl uri) {
                return checkSwitchTarget(discovery, std::move(uri), caller);
            };
            calls.scanQr = [views]() { return views->scanServerAddress(); };
            auto* page = new KvoServerSelectionPageState(
                KvoRemoteServer{oldUri, m_host.switchMirror().values.hostName, oldServerId}, connection.connected,
                english, std::move(calls));
            // The current host's tile follows the connection while the page is open.
            m_openPage = page;
            page->search();
            QCoro::Task<std::optional<KvoRemoteServerConnection>> showing = views->showServerSelection(page);
            chosen = co_await showing;
        }
        // The self test comes before m_host, which is a member and gone with this object. A page
        // closed without a choice changes nothing.
        if (chosen && self && m_host.switchMounted()) {
            // After the page: the host may have started playing meanwhile; a disconnect or another
            // connect while the page was open wins; then the last look before the switch.
            const bool stillOld = m_connector.connection().serverUri == oldUri;
            // If the first playback test already blocks, the chain stops there, so its notice is
            // shown once and the old connection stays.
            if (!blockedByPlayback(english) && stillOld && !blockedByPlayback(english)) {
                switchToCheckedServer(*chosen, oldUri, oldServerId);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    discovery->dispose();
    if (self) {
        m_selectionOpen = false;
        m_openPage = nullptr;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Nothing in here suspends, so connection, mirror and stored address change in one go.
void KvoRemoteServerSwitch::switchToCheckedServer(const KvoRemoteServerConnection& connection,
                                                  const QUrl& oldUri, const QString& oldServerId) {
    const QUrl uri = connection.server.uri;
    const QString text = remoteServerUrlText(uri);
    m_connector.dropRunningWork();

    const KvoJson& document = connection.state;
    m_connector.changeConnection([&](KvoRemoteConnection& c) {
        c.serverUri = uri;
        c.addressText = text;
        c.connected = true;
        c.busy = false;
        c.connectionError.reset();
        c.lastServerTs = readRemoteDouble(kvoField(document, "server_ts"), 0);
        c.lastTeamsTs = readRemoteDouble(kvoField(document, "teams_ts"), 0);
        // Zero means no snapshot marker: saveSnapshot of the standalone copy then uses
        // lastTeamsTs, just taken from the new host's document.
        c.snapshotTeamsTs = 0;
        c.pollFailures = 0;
    });
    // The mirror is replaced before the document is applied, because the document must land in the
    // new host's mirror and not in the old one's.
    m_host.switchSetMirror(kvoRemoteMirrorForNewHost(m_host.switchMirror()));
    m_host.switchApplyState(document);
    m_connector._startHeartbeat();
    m_connector._schedulePoll(650);
    // The old host gets a sign-off unless it is the same one under another address. With id "a1"
    // on both sides nothing is sent; with an empty old id, a differing address is enough to send
    // it.
    if (uri != oldUri && !(!oldServerId.isEmpty() && oldServerId == connection.server.pellarServerId)) {
        kvoRemoteStartUnawaited(sendRemoteDisconnectNoticeTo(m_http, oldUri, m_connector.caller(), m_clock.nowMillis()),
                                 "Abmeldung beim Server");
    }
    m_preferences.setString(QString::fromLatin1(kvoRemoteLastServerUrlKey), text);
    if (m_host.switchMounted()) {
        m_host.switchOfferTransfers();
    }
}

QCoro::Task<> KvoRemoteServerSwitch::_scanQr() {
    m_connector._markRemoteInteraction();
    KvoServerSelectionViews* views = m_deps.views;
    if (!views) {
        co_return;
    }
    QPointer<KvoRemoteServerSwitch> self(this);
    QCoro::Task<std::optional<QString>> scanning = views->scanServerAddress();
    const std::optional<QString> answer = co_await scanning;
    // self is tested first because the rest reads members. An answer of blanks counts as no
    // answer; the trim serves this test alone, and _connect gets the text as scanned.
    if (!self || !m_host.switchMounted() || !answer || answer->trimmed().isEmpty()) {
        co_return;
    }
    QCoro::Task<> connecting = m_connector._connect(*answer);
    co_await connecting;
}
