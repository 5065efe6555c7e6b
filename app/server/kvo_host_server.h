#pragma once

#include "kvo_host_server_host.h"
#include "kvo_lan_address.h"
#include "kvo_power_action.h"
#include "kvo_remote_apk.h"
#include "kvo_remote_registry.h"
#include "kvo_state_document.h"
#include "kvo_teams_document_cache.h"
#include "store/kvo_preferences.h"
#include "util/kvo_bounded_debounce.h"
#include "util/kvo_clock.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_random.h"
#include "util/kvo_short_lived_value.h"
#include "util/kvo_waiters.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoHttpClient;
class KvoJsonParseJob;
class KvoHttpServer;
class KvoServerRouter;
struct KvoHttpServerRequest;

// The volume push waits this long for the next change, but never longer than the longest wait
// after the first change it carries.
inline constexpr int kvoVolumePushDelayMs = 140;
inline constexpr int kvoVolumePushLongestWaitMs = 400;
struct KvoHttpServerResponse;

// What the host server takes from outside besides its host.
struct KvoHostServerDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoRandom& random;
    // The running program's file; QCoreApplication::applicationFilePath() when empty.
    std::function<QString()> programFilePath{};
    // Starts the power-off or restart command (program and argument list, never a shell); the
    // error text when it could not start. Empty: the system's own command through QProcess.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>
        runPowerCommand{};
    // The machine's interface addresses; the system's listing when empty.
    KvoInterfaceAddressSource interfaceAddresses{};
};

// The host's HTTP server with everything that lives only for it: its routes and the remote
// commands they run, the state document and its change markers, the state-change hooks, the poll
// of the own server, the registry of connected remotes, the power dialog, the host name and the
// advertised address. Owned by the page, which reaches it through hostServer() and answers its
// questions as its host.
class KvoHostServer : public QObject {
    Q_OBJECT
public:
    KvoHostServer(KvoHostServerDeps deps, std::unique_ptr<KvoHostServerHost> host, QObject* parent = nullptr);
    ~KvoHostServer() override;

    // The page's disposal: first the timers stop, later the polls of the own server end and the
    // server closes with force.
    void stopTimers();
    void dispose();

    // ---- Start and stop (kvo_host_server.cpp) ----
    QCoro::Task<> _startServer(bool autoStart = false);
    QCoro::Task<> _stopServer();
    QCoro::Task<> _restartServerFromShortcut();
    // "The server runs": the flag with a server object.
    bool _serverRuns() const;
    // The port the server listens on, else the configured one.
    int _serverPortNumber() const;
    // An address of the own server for the host's own requests ("http://127.0.0.1:8000" + path).
    QString _ownServerUrl(const QString& pathAndQuery) const;
    // Gives the router the server's routes (kvo_host_server_routes.cpp).
    void _installServerRoutes(KvoServerRouter& router);
    // The requests that read or change the library wait here while the host's start-up load runs
    // (hostLibraryLoadPending); the host calls _libraryLoadFinished when it is done, or
    // _libraryLoadAbandoned when it ends without it (the program ends, the boot failed): then the
    // waiting requests and every later one that would wait are answered 503. The server's disposal
    // wakes them with false.
    KvoWaiters& _libraryLoadWaiters() { return m_libraryLoadWaiters; }
    void _libraryLoadFinished() { m_libraryLoadWaiters.wakeAll(true); }
    void _libraryLoadAbandoned() {
        m_libraryLoadAbandoned = true;
        m_libraryLoadWaiters.wakeAll(false);
    }
    bool libraryLoadAbandoned() const { return m_libraryLoadAbandoned; }

    // ---- State-change hooks (kvo_host_server_hooks.cpp) ----
    // With failWhenUnsaved (a remote's edit, whose answer waits for it) it fails when the save
    // that holds the change could not write the state file.
    QCoro::Task<> _pushTeamsState(bool failWhenUnsaved = false);
    QCoro::Task<> _pushPlaybackState();
    // _pushPlaybackState at most every 180 ms, while the server runs and something plays.
    void _pushPlaybackStateThrottled();
    // Starts the volume push anew (within its longest wait); a team whose volume was set (not
    // necessarily the current one) is remembered for it.
    void _scheduleVolumePush(const std::optional<QString>& teamId = std::nullopt);
    // Saves and queues "team.volumes" for the current team and for every remembered other team.
    QCoro::Task<> _pushVolumes();
    // The page's end: a volume push that waits queues its events and asks for its save now.
    void flushVolumePush();
    QCoro::Task<> _pushCurrentTeam(QString teamId);
    void _markNativeStateChanged(bool teams = false);

    // ---- Host name and address (kvo_host_server_host_info.cpp) ----
    // kvo_host_name; else the stored local state's name, else a new default; stored when taken.
    QString _loadOrCreateHostName();
    // The LAN address to advertise, from the machine's interfaces listed anew on every call.
    QString _detectLocalIpAddress();
    // Renames the host and, while the server runs, tells the own /api/host_name.
    QCoro::Task<> _setHostName(QString name);
    // A name a caller posted to /api/host_name (already sanitised and not empty): stored and shown.
    void _takeHostNameFromRoute(const QString& name);
    KvoJson _nativeIpPayload();
    std::optional<QString> _nativeRemoteApkFile();
    // Reads the own /api/ip back into the advertised url and address text.
    QCoro::Task<> _loadHostInfo();
    // _loadHostInfo while the server runs, with a notice whether the address changed.
    QCoro::Task<> _refreshQrHostInfo();

    // ---- Self-poll (kvo_host_server_self_poll.cpp) ----
    void _startStatePolling();
    void _scheduleServerPoll(int delayMs);
    QCoro::Task<> _pollServerState();
    int _nextServerPollDelay() const;
    QCoro::Task<> _pollRemoteCommands();
    QCoro::Task<> _loadServerState(bool polling = false);

    // ---- Remote commands (kvo_host_server_commands.cpp, kvo_host_server_cut_edits.cpp) ----
    bool _nativeRemoteCommandAllowed(const KvoJson& command) const;
    QCoro::Task<> _executeRemoteCommand(KvoJson command);
    QCoro::Task<> _applyRemoteSegmentUpdate(KvoJson command);
    QCoro::Task<> _applyRemoteSegmentAdd(KvoJson command);
    QCoro::Task<> _applyRemoteSegmentDelete(KvoJson command);
    // A move of one entry of a team's list that a remote asked for, when the team and both places exist.
    struct KvoRemoteMove {
        KvoTeam team;
        int from = 0;
        int to = 0;
    };
    std::optional<KvoRemoteMove> _remoteMove(const KvoJson& command,
                                             const std::function<qsizetype(const KvoTeam&)>& entries) const;
    QCoro::Task<> _applyRemoteSegmentReorder(KvoJson command);
    QCoro::Task<> _applyRemoteExtraTrackReorder(KvoJson command);

    // ---- Power (kvo_host_server_power.cpp) ----
    // The power route: applies a dialog action from the caller and starts a power command; a
    // power action that kvoPowerActionVerdict refuses is answered with its error and changes nothing.
    KvoHttpServerResponse _applyPowerDialogRoute(const KvoHttpServerRequest& request);
    QCoro::Task<> _runLocalPowerAction(QString action);
    QCoro::Task<> _sendPowerDialogAction(QString action);
    // The host's own power button: the dialog opens without a network opener.
    void _openPowerDialogOnHost();
    // The boot has ended: a dialog opened during it is on screen from now on.
    void _markPowerDialogShown();

    // ---- State document and pushed state (kvo_host_server_state_document.cpp) ----
    KvoJson _nativeStatePayload(const QString& cid, bool includePellarDetails = false);
    // The same document as compact JSON, with "commands": [] added for /api/poll. The teams are
    // written from the kept team text, so a poll costs little while the list does not change.
    // With Pellar details the song descriptors come as pellarSongs (none given: an empty list).
    QByteArray _nativeStateDocumentText(const QString& cid, bool includePellarDetails = false,
                                        bool withCommands = false, KvoJson pellarSongs = KvoJson::array());
    // The same text in pieces (kvoStateDocumentPieces): the teams and their fingerprint are the
    // kept texts themselves, shared by every answer until the list changes; only the rest is
    // written per request.
    QList<QByteArray> _nativeStateDocumentPieces(const QString& cid, bool includePellarDetails = false,
                                                 bool withCommands = false,
                                                 KvoJson pellarSongs = KvoJson::array());
    // Applies a pushed state; when its team list would add teams past the cap nothing is applied
    // and the answer is why ("zu viele Teams (...)"), else it is empty.
    QCoro::Task<QString> _applyNativePushState(KvoJson body);

    // ---- Connected remotes (kvo_host_server_remotes.cpp) ----
    QString _nativeRemoteCidFrom(const KvoHttpServerRequest& request) const;
    void _registerNativeRemote(const KvoHttpServerRequest& request, const KvoJson* payload = nullptr);
    void _unregisterNativeRemote(const KvoHttpServerRequest& request, const KvoJson& body);
    void _syncNativeRemoteCount();
    KvoJson _nativeRemoteSnapshot();
    void _setNativeRemoteRole(const KvoJson& body);
    // The host's status line under the centre.
    QString _hostRemoteStatusText() const;
    // Replaces the team with the same id (every such entry, or the first) in one change of the
    // page; nothing while the page is not shown.
    void _replaceTeamFromRemote(const KvoTeam& team, bool everyMatch, bool endReorderMode = false);

    // The page's side, for the routes' handlers.
    KvoHostServerHost& host() const { return *m_host; }

    // ---- What the page and its views read ----
    KvoHttpServer* httpServer() const { return m_server.get(); }
    bool serverStarting() const { return m_serverStarting; }
    bool serverRunning() const { return m_serverRunning; }
    KvoTimer* serverPollTimer() const { return m_serverPollTimer.get(); }
    bool serverStatePollRunning() const { return m_serverStatePollRunning; }
    // Whether an answer of the own server is being parsed on a worker.
    bool ownServerParseRunning() const;
    KvoTimer* volumePushTimer() const { return m_volumePushTimer.get(); }
    std::optional<double> serverTs() const { return m_serverTs; }
    std::optional<double> teamsTs() const { return m_teamsTs; }
    std::int64_t lastPlaybackPushAt() const { return m_lastPlaybackPushAt; }
    std::optional<QString> lastPushedTeamId() const { return m_lastPushedTeamId; }
    QString hostName() const { return m_hostName; }
    int remoteOnlineCount() const { return m_remoteOnlineCount; }
    const KvoOrderedMap<std::int64_t>& remoteLastSeen() const { return m_remoteLastSeen; }
    const KvoOrderedMap<KvoJson>& remoteProfiles() const { return m_remoteProfiles; }
    QString masterRemoteId() const { return m_masterRemoteId; }
    bool remoteDeckSplitMode() const { return m_remoteDeckSplitMode; }
    bool powerDialogOpen() const { return m_powerDialogOpen; }
    QString powerDialogSource() const { return m_powerDialogSource; }
    QString hostUrl() const { return m_hostUrl; }
    QString hostAddressText() const { return m_hostAddressText; }

    // ---- What the page sets: a state document applied, the settings' host name ----
    void setStateMarkers(std::optional<double> serverTs, std::optional<double> teamsTs);
    void setLastPushedTeamId(std::optional<QString> teamId) { m_lastPushedTeamId = std::move(teamId); }
    // Takes the name as it is: nothing is stored and nobody is told.
    void adoptHostName(const QString& name) { m_hostName = name; }
    void setRemoteOnlineCount(int count) { m_remoteOnlineCount = count; }
    void setPowerDialog(bool open, const QString& source);
    // Set directly by the host screens' previews and tests.
    void setServerRunning(bool running) { m_serverRunning = running; }
    void setMasterRemoteId(const QString& id) { m_masterRemoteId = id; }
    void setRemoteDeckSplitMode(bool split) { m_remoteDeckSplitMode = split; }
    void setHostUrl(const QString& url) { m_hostUrl = url; }
    void setHostAddressText(const QString& text) { m_hostAddressText = text; }
    // A server object that does not listen, taken as running: how the hooks see a started server.
    void installIdleServer();
    // Drops the volume push that waits.
    void cancelVolumePush();

private:
    // The client of the reads of the own server, made at the first read.
    KvoHttpClient& _ownServerHttpClient();
    // Everything of the document but the teams, which the input's payload holds as an empty list.
    KvoStateDocumentInput _nativeStateDocumentInput(const QString& cid, bool includePellarDetails,
                                                    KvoJson pellarSongs = KvoJson::array());
    // The fingerprint of the host's teams, kept with their written text until the list changes.
    QString _localTeamsFingerprint();
    // The teams a volume push carries: the current one and those remembered since the last push.
    QList<KvoTeam> _takeVolumePushTeams();
    void _queueVolumeEvents(const QList<KvoTeam>& teams);

    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoRandom& m_random;
    std::function<QString()> m_programFilePath;
    std::function<std::optional<QString>(const QString&, const QStringList&)> m_runPowerCommand;
    KvoInterfaceAddressSource m_interfaceAddresses;
    std::unique_ptr<KvoHostServerHost> m_host;

    std::unique_ptr<KvoServerRouter> m_router; // outlives m_server, which holds it
    std::unique_ptr<KvoHttpServer> m_server;
    KvoWaiters m_libraryLoadWaiters;
    bool m_libraryLoadAbandoned = false;
    KvoTeamsDocumentCache m_teamsDocumentCache;
    // Read for the state document at most once a second: remotes poll it several times a second,
    // and listing the interfaces and searching for the package are the costliest parts of a poll.
    KvoShortLivedValue<QString> m_stateDocumentAddress{1'000'000};
    KvoShortLivedValue<std::optional<KvoRemoteApkFacts>> m_stateDocumentApk{1'000'000};
    bool m_serverStarting = false;
    bool m_serverRunning = false;
    std::unique_ptr<KvoTimer> m_serverPollTimer;
    std::unique_ptr<KvoTimer> m_volumePushTimer;
    KvoBoundedDebounce m_volumePushWaits{kvoVolumePushDelayMs, kvoVolumePushLongestWaitMs};
    // Teams whose volumes were set since the last volume push, in order.
    QStringList m_volumePushTeamIds;
    bool m_serverStatePollRunning = false;
    bool m_remoteCommandPollRunning = false;
    // Carries the reads of the own server; disposal ends those still under way.
    std::unique_ptr<KvoHttpClient> m_ownServerClient;
    // The parses of large answers of the own server on a worker; disposal ends them too.
    QList<QPointer<KvoJsonParseJob>> m_ownServerParses;
    std::optional<double> m_serverTs;
    std::optional<double> m_teamsTs;
    std::int64_t m_lastPlaybackPushAt = 0;
    std::optional<QString> m_lastPushedTeamId;
    QString m_hostName = QStringLiteral("Korvanto");
    int m_remoteOnlineCount = 0;
    KvoOrderedMap<std::int64_t> m_remoteLastSeen;
    KvoOrderedMap<KvoJson> m_remoteProfiles;
    // Remotes that said they leave, for the online window after their notice.
    KvoOrderedMap<KvoRemoteDeparture> m_remoteDepartures;
    QString m_masterRemoteId;
    bool m_remoteDeckSplitMode = false;
    bool m_powerDialogOpen = false;
    QString m_powerDialogSource = QStringLiteral("Remote");
    // Who opened the dialog over the network; none when it is closed or was opened on the host.
    std::optional<KvoPowerDialogOpener> m_powerDialogOpener;
    QString m_hostUrl = QStringLiteral("http://127.0.0.1:8000/");
    QString m_hostAddressText = QStringLiteral("127.0.0.1:8000");
};
