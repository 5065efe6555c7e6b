#pragma once

#include "kvo_remote_command_sender.h"
#include "kvo_remote_connector.h"
#include "kvo_remote_menu_model.h"
#include "kvo_remote_mirror.h"
#include "kvo_remote_server_switch.h"
#include "kvo_remote_standalone.h"
#include "kvo_remote_team_edits.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KvoClock;
class KvoCompetitionSheets;
class KvoHttpClient;
class KvoPreferences;
class KvoRemoteCommandDialogs;
class KvoRemoteControlCenterView;
class KvoRemoteNameDialogs;
class KvoTimer;

struct KvoRemotePageDeps {
    KvoClock& clock;
    KvoHttpClient& http;
    KvoPreferences& preferences;
    KvoRemoteNameDialogs& nameDialogs;
    // The root view's mode switch (mode text, remember).
    std::function<void(const QString&, bool)> selectMode{};
    KvoServerSelectionDeps serverSelection{};
    // The standalone copy's questions; none dismisses them all.
    KvoRemoteStandaloneDialogs* standaloneDialogs = nullptr;
    // The stage view's team sheet; none: the sheet closes at once without a choice.
    KvoCompetitionSheets* stageSheets = nullptr;
};

// The remote screens' own state.
struct KvoRemoteScreen {
    bool welcomeScreenEnabled = true;
    std::int64_t clockNow = 0;
    QString panel = QStringLiteral("player");
    bool deckSplitMode = false;
    bool segmentEditMode = false;
    bool extraTracksExpanded = true;
    // When set, only these teams are visible.
    std::optional<QSet<QString>> standaloneTeamIds;
};

// The remote page's state, the composition root of the remote client: it keeps this device's
// identity, the mirror of the host's state document with the local holds and the screens' own
// state, and makes the subsystems that are classes of their own with itself as their host - the
// connection (KvoRemoteConnector), the commands (KvoRemoteCommandSender), the team edits
// (KvoRemoteTeamEdits), the standalone copy (KvoRemoteStandalone), the server switch
// (KvoRemoteServerSwitch) and the menu with the control center (KvoRemoteMenuModel). Callers ask
// those; the page keeps thin forwards for what the views and its other callers ask of it.
// Made when the remote page is shown; mounted from attach() until dispose(). Every operation that
// continues after an await checks that the page is still mounted (the connection also its
// generation); otherwise it changes nothing. Changes notify narrowly: a document that changes
// nothing notifies nothing.
class KvoRemotePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote page")
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY connectionChanged)
    Q_PROPERTY(QString addressText READ addressText NOTIFY connectionChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionError READ connectionErrorText NOTIFY connectionChanged)
    Q_PROPERTY(int heartbeatPulseKey READ heartbeatPulseKey NOTIFY connectionChanged)
    Q_PROPERTY(QString remoteName READ remoteName NOTIFY connectionChanged)
    Q_PROPERTY(QString hostName READ hostName NOTIFY mirrorChanged)
    Q_PROPERTY(QString currentId READ currentIdText NOTIFY mirrorChanged)
    Q_PROPERTY(int teamCount READ teamCount NOTIFY mirrorChanged)
    Q_PROPERTY(bool mainPlaying READ mainPlaying NOTIFY mirrorChanged)
    Q_PROPERTY(double currentTimeMs READ currentTimeMs NOTIFY positionsChanged)
    Q_PROPERTY(double clockNow READ clockNowMs NOTIFY clockChanged)
    // The menu, the training card and the control center.
    Q_PROPERTY(KvoRemoteMenuModel* menu READ menu CONSTANT)

public:
    explicit KvoRemotePageState(KvoRemotePageDeps deps, QObject* parent = nullptr);
    ~KvoRemotePageState() override;

    // ---- Life ----
    // The page is on screen: reads the identity (a saved address reconnects silently) and starts
    // the 1 s clock.
    void attach();
    // The page goes: the timers end, the disconnect notice goes to the connected host, and every
    // result still under way changes nothing.
    void dispose();
    // The program ends: as dispose(), but the returned task is the disconnect notice, which ends
    // when the host answered, the request failed or kvoRemoteLeaveDeadlineMs passed. It uses
    // nothing of this state, which may go first.
    QCoro::Task<> leave();
    bool mounted() const { return m_mounted; }
    // Where notices and the questions of the commands and edits show; without it a notice is only
    // logged and the questions end unanswered. Not owned; must outlive the page's use of it.
    void setCommandDialogs(KvoRemoteCommandDialogs* dialogs);
    // Where the control center shows; without it showing fails. Not owned.
    void setControlCenterView(KvoRemoteControlCenterView* view);

    // ---- The subsystems (the page wires them; callers ask them) ----
    KvoRemoteConnector& connector() const { return *m_connector; }
    KvoRemoteCommandSender& commands() const { return *m_commands; }
    KvoRemoteTeamEdits& teamEdits() const { return *m_teamEdits; }
    KvoRemoteStandalone& standalone() const { return *m_standalone; }
    KvoRemoteServerSwitch& serverSwitch() const { return *m_serverSwitch; }
    KvoRemoteMenuModel* menu() const { return m_menu.get(); }

    // ---- Identity and the connection ----
    void _initRemoteIdentity();
    void _markRemoteInteraction();
    const KvoRemoteConnection& connection() const { return m_connector->connection(); }
    // Never throws.
    QCoro::Task<> _connect(QString address, bool silent = false);
    // One state poll; never throws.
    QCoro::Task<> _pollState();
    QCoro::Task<> _disconnectRemote();
    void _switchServer();
    void _switchToPlayerMode();
    QCoro::Task<> _openServerSelection();
    QCoro::Task<> _scanQr();

    // ---- The mirror of the host's state ----
    const KvoRemoteMirror& mirror() const { return m_mirror; }
    KvoRemoteHolds& holds() { return m_mirror.holds; }
    // Applies one good document while mounted; then the automatic standalone snapshot when the
    // team list's marker moved.
    void _applyState(const KvoJson& document);
    KvoTeamList _visibleTeams() const;
    std::optional<KvoTeam> _currentTeam() const;
    bool _remoteHostCanPowerOff() const;
    // A floating notice of the page (remoteNoticeRequested).
    void _showRemoteNotice(const QString& text);

    // ---- The standalone copy (KvoRemoteStandalone) ----
    QCoro::Task<> _offerConnectedStandaloneTransfers();
    // fingerprintBefore: the stored fingerprint from before the snapshot of the same poll.
    QCoro::Task<>
    _checkStandaloneDownloadAfterTeamChange(bool fetchTeamsFirst,
                                            std::optional<QString> fingerprintBefore = std::nullopt);
    // Writes the chosen host teams at once; a store that fails is logged.
    void _saveRemoteTeamsLocalSnapshot();
    QCoro::Task<bool> _offerStandaloneUploadIfNewer();
    QCoro::Task<> _uploadStandaloneTeamPackage(KvoJson state);
    QCoro::Task<> _offerStandaloneTeamDownload();
    QCoro::Task<> _downloadStandaloneTeamPackage(QSet<QString> ids);
    std::optional<KvoJson> _loadRemoteStandaloneState() const;
    bool _serverTeamsChangedForStandalone() const;
    bool _localStandaloneDiffersFromServer(const KvoJson& state) const;

    // ---- Screens: the portrait panel, the extra tracks and the Brimlo view ----
    const KvoRemoteScreen& screen() const { return m_screen; }
    // Shows the stage view at once and asks the host to enter Brimlo (2 s enter hold); completes
    // after the command was sent.
    QCoro::Task<> _openRemoteBrimlo();
    // Hides the stage view at once (3 s exit hold, a pending entry ended) and asks the host to
    // leave; completes after the command was sent.
    QCoro::Task<> _exitRemoteBrimlo();
    // The stage's team sheet over the visible teams; a chosen team is selected.
    QCoro::Task<> _openRemoteStageTeams();
    // The bottom bar's panel ("library", "player", "cuts"); other texts change nothing.
    void _setRemotePanel(const QString& panel);
    // The cuts panel's extra-track section; stored at once.
    void _setExtraTracksExpanded(bool expanded);

    // ---- What the views call: the stage view, the connect view, the server switch ----
    Q_INVOKABLE void openRemoteBrimlo();
    Q_INVOKABLE void exitRemoteBrimlo();
    Q_INVOKABLE void openRemoteStageTeams();
    // The address field's edits, a connect to a typed or the last address, the way to the player.
    Q_INVOKABLE void setAddressText(const QString& text);
    Q_INVOKABLE void connectToServer(const QString& address);
    Q_INVOKABLE void switchToPlayerMode();
    Q_INVOKABLE void openServerSelection();
    Q_INVOKABLE void scanQr();

    // ---- What the views read ----
    QString serverUrl() const { return m_connector->serverUrl(); }
    QString addressText() const { return connection().addressText; }
    bool connected() const { return connection().connected; }
    bool busy() const { return connection().busy; }
    QString connectionErrorText() const { return connection().connectionError.value_or(QString()); }
    int heartbeatPulseKey() const { return connection().heartbeatPulseKey; }
    QString remoteName() const { return connection().remoteName; }
    QString hostName() const { return m_mirror.values.hostName; }
    QString currentIdText() const { return m_mirror.values.currentId.value_or(QString()); }
    int teamCount() const { return static_cast<int>(_visibleTeams().size()); }
    bool mainPlaying() const { return m_mirror.values.mainPlaying; }
    double currentTimeMs() const { return static_cast<double>(m_mirror.positions.currentTimeMs); }
    double clockNowMs() const { return static_cast<double>(m_screen.clockNow); }

Q_SIGNALS:
    // The connection's fields the screens show changed.
    void connectionChanged();
    // Teams, selection, host identity, values or playback flags changed.
    void mirrorChanged();
    // Positions, the active cut or extra track, or the played marks changed.
    void positionsChanged();
    void screenChanged();
    void clockChanged();
    // A floating notice of the remote page.
    void remoteNoticeRequested(const QString& text);
    // A notice of the standalone copy; failure: shown as an error.
    void standaloneMessage(const QString& text, bool failure);

private:
    // The page's side of each subsystem: the host it implements (kvo_remote_page_state.cpp).
    class ConnectorHost;
    class CommandsHost;
    class TeamEditsHost;
    class StandaloneHost;
    class ServerSwitchHost;
    class MenuHost;

    // Installs a new mirror and notifies the groups that changed.
    void setMirror(KvoRemoteMirror mirror);
    // Runs a task nobody awaits; a failure is logged.
    void startUnawaited(QCoro::Task<> task, const char* what);
    void clockTick();
    // Ends the page's life (timers, control center, power question); the host it was connected
    // to, if any, when it was mounted.
    std::optional<QUrl> unmount();

    KvoClock& m_clock;
    KvoHttpClient& m_http;
    KvoPreferences& m_preferences;
    std::function<void(const QString&, bool)> m_selectMode;
    KvoCompetitionSheets* m_stageSheets = nullptr;
    KvoRemoteCommandDialogs* m_commandDialogs = nullptr;

    bool m_mounted = false;
    KvoRemoteMirror m_mirror;
    KvoRemoteScreen m_screen;
    std::unique_ptr<KvoTimer> m_clockTimer;

    // The subsystems, each after the host it reaches the page through; destroyed from the bottom up.
    std::unique_ptr<ConnectorHost> m_connectorHost;
    std::unique_ptr<KvoRemoteConnector> m_connector;
    std::unique_ptr<CommandsHost> m_commandsHost;
    std::unique_ptr<KvoRemoteCommandSender> m_commands;
    std::unique_ptr<TeamEditsHost> m_teamEditsHost;
    std::unique_ptr<KvoRemoteTeamEdits> m_teamEdits;
    std::unique_ptr<StandaloneHost> m_standaloneHost;
    std::unique_ptr<KvoRemoteStandalone> m_standalone;
    std::unique_ptr<ServerSwitchHost> m_serverSwitchHost;
    std::unique_ptr<KvoRemoteServerSwitch> m_serverSwitch;
    std::unique_ptr<MenuHost> m_menuHost;
    std::unique_ptr<KvoRemoteMenuModel> m_menu;
};
