#pragma once

#include "kvo_remote_requests.h"
#include "kvo_remote_server_uri.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KvoClock;
class KvoHttpClient;
class KvoPreferences;
class KvoRemoteNameDialogs;
class KvoTimer;

// The connection to one host.
struct KvoRemoteConnection {
    // The address field's text.
    QString addressText;
    bool polling = false;
    bool heartbeatInFlight = false;
    int connectionGeneration = 0;
    double lastServerTs = 0;
    double lastTeamsTs = 0;
    double snapshotTeamsTs = 0;
    int pollFailures = 0;
    std::int64_t lastInteractionAt = 0;
    std::int64_t lastPlaybackAt = 0;
    // Scheme, host and port only; none shows the connect view.
    std::optional<QUrl> serverUri;
    QString remoteId;
    QString remoteName;
    std::optional<QString> connectionError;
    bool connected = false;
    bool busy = false;
    // Successful heartbeats, and those of them that pulse the status dot (remoteHeartbeatPulses).
    int heartbeatCount = 0;
    int heartbeatPulseKey = 0;
};

// What the connection reads and changes of the remote page.
class KvoRemoteConnectorHost {
public:
    virtual ~KvoRemoteConnectorHost() = default;
    virtual bool connectorMounted() const = 0;
    // The host plays something (main track, count track, training track), as the mirror says.
    virtual bool connectorHostPlays() const = 0;
    // Applies one good state document to the mirror (and takes the automatic standalone snapshot).
    virtual void connectorApplyState(const KvoJson& document) = 0;
    // What the screens show of the connection changed.
    virtual void connectorChanged() = 0;
    // The stored fingerprint of the standalone copy, read before a poll's own snapshot.
    virtual QString connectorStandaloneFingerprint() const = 0;
    // The host's team marker moved: the standalone copy checks whether to offer its download.
    virtual void connectorTeamsMoved(bool fetchTeamsFirst, QString fingerprintBefore) = 0;
    // The last step of a connect: the standalone copy's upload or download offer.
    virtual QCoro::Task<> connectorOfferTransfers() = 0;
    // The host was left: the mirror forgets its teams.
    virtual void connectorLeft() = 0;
};

// The connection to one host (the connect with its name question, the 1 s heartbeat, the
// adaptive state poll, the teams snapshot, the JSON posts and the disconnect notice): its own
// fields and timers. Only a poll says whether the remote is connected. Results of an older
// connection generation, or that come when the page is no longer mounted, change nothing.
class KvoRemoteConnector : public QObject {
    Q_OBJECT
public:
    static constexpr const char* offlineText = "Keine Verbindung zum Server";
    static constexpr const char* invalidAddressText = "Serveradresse ungültig";
    static constexpr const char* missingNameText = "Remote-Name fehlt";

    KvoRemoteConnector(KvoRemoteConnectorHost& host, KvoClock& clock, KvoHttpClient& http,
                       KvoPreferences& preferences, KvoRemoteNameDialogs& nameDialogs, QObject* parent = nullptr);
    ~KvoRemoteConnector() override;

    const KvoRemoteConnection& connection() const { return m_connection; }
    // Who the remote is on every request.
    KvoRemoteRequestCaller caller() const { return {m_connection.remoteId, m_connection.remoteName}; }
    // The connected host's address as text, "" without one.
    QString serverUrl() const;
    // Why the last failed poll failed ("HTTP 503", "state", the transport's message).
    const QString& lastPollFailure() const { return m_lastPollFailure; }
    KvoTimer* pollTimer() const { return m_pollTimer.get(); }
    KvoTimer* heartbeatTimer() const { return m_heartbeatTimer.get(); }

    // Changes the fields and tells the host once when what the screens show changed.
    void changeConnection(const std::function<void(KvoRemoteConnection&)>& change);
    void _markRemoteInteraction();
    // Something was seen playing or started here (the poll delay's playback clock).
    void markPlayback(std::int64_t nowMillis) { m_connection.lastPlaybackAt = nowMillis; }
    // True when the device has a usable name afterwards; asks for one when it has none.
    QCoro::Task<bool> _ensureRemoteName();

    // Never throws.
    QCoro::Task<> _connect(QString address, bool silent = false);
    QUrl _api(const QString& path, const KvoRemoteQuery& query = {}) const;
    void _startHeartbeat();
    QCoro::Task<> _sendHeartbeat();
    // One state poll; never throws.
    QCoro::Task<> _pollState();
    void _schedulePoll(int delayMs = 650);
    int _nextPollDelay() const;
    QCoro::Task<> _fetchTeamsSnapshot();
    QCoro::Task<> _postJson(QString path, KvoJson fields);
    QCoro::Task<> _sendRemoteDisconnectNotice(std::optional<QUrl> server = std::nullopt);
    QCoro::Task<> _disconnectRemote();
    // Leaves the host: what runs for it is dropped, the connection fields and the mirror's teams
    // are reset.
    void _switchServer();
    // Whatever still runs for the current host is dropped (a later answer changes nothing) and
    // the timers stop.
    void dropRunningWork();
    void stopTimers();

private:
    KvoRemoteConnectorHost& m_host;
    KvoClock& m_clock;
    KvoHttpClient& m_http;
    KvoPreferences& m_preferences;
    KvoRemoteNameDialogs& m_nameDialogs;
    KvoRemoteConnection m_connection;
    std::unique_ptr<KvoTimer> m_pollTimer;
    std::unique_ptr<KvoTimer> m_heartbeatTimer;
    QString m_lastPollFailure;
};
