// The remote page state, the composition root of the remote client: the page's side of each
// subsystem (the host interface it implements), the page's life, identity, mirror and screens, and
// the thin forwards the views and the page's callers use.
#include "kvo_remote_page_state.h"

#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_control_center.h"
#include "kvo_remote_identity.h"
#include "kvo_remote_unawaited.h"
#include "model/kvo_extra_tracks_display_preferences.h"
#include "stage/kvo_competition_sheets.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"

#include <QPointer>

#include <exception>

namespace {

// Added to the clock when the user enters Brimlo: entering at 10000 sets brimloEnterPendingUntil
// to 12000.
constexpr std::int64_t kRemoteBrimloEnterHoldMs = 2000;
constexpr std::int64_t kRemoteBrimloExitHoldMs = 3000;

// leave() is no coroutine itself, so it needs a finished task to return when there is nothing to
// send.
QCoro::Task<> remoteNothingToDo() {
    co_return;
}

} // namespace

// ======== The page's side of each subsystem ========

class KvoRemotePageState::ConnectorHost final : public KvoRemoteConnectorHost {
public:
    explicit ConnectorHost(KvoRemotePageState& page) : m_page(page) {}

    bool connectorMounted() const override { return m_page.m_mounted; }
    // Main track, cz and special sound count here; an extra track alone does not make the answer
    // true.
    bool connectorHostPlays() const override {
        const KvoRemoteValues& values = m_page.m_mirror.values;
        return values.mainPlaying || values.czPlaying || values.specialPlaying;
    }
    void connectorApplyState(const KvoJson& document) override { m_page._applyState(document); }
    void connectorChanged() override { Q_EMIT m_page.connectionChanged(); }
    QString connectorStandaloneFingerprint() const override { return m_page.m_standalone->storedFingerprint(); }
    // The check runs unawaited, so the connector does not wait for its questions. The fingerprint
    // is the one from before the teams moved, because _applyState() may already have stored a
    // newer copy by the time the check compares.
    void connectorTeamsMoved(bool fetchTeamsFirst, QString fingerprintBefore) override {
        m_page.startUnawaited(m_page._checkStandaloneDownloadAfterTeamChange(fetchTeamsFirst, fingerprintBefore),
                              "Standalone-Prüfung");
    }
    QCoro::Task<> connectorOfferTransfers() override { return m_page._offerConnectedStandaloneTransfers(); }
    // Forgets the teams and the selection but keeps the other values, the positions and the holds.
    // hostTeamsSource must go together with hostTeams: a document whose list equals the source is
    // not read again, so a source left behind would keep the teams empty after connecting to the
    // same host again.
    void connectorLeft() override {
        KvoRemoteMirror mirror = m_page.m_mirror;
        mirror.values.teams.clear();
        mirror.values.confirmedTeams.clear();
        mirror.values.hostTeams.clear();
        mirror.values.hostTeamsSource = KvoJson();
        mirror.values.currentId.reset();
        m_page.setMirror(std::move(mirror));
    }

private:
    KvoRemotePageState& m_page;
};

// The sender reads the page through references and gives changes back as a whole mirror. Copy
// senderMirror(), change the copy and pass it to senderSetMirror(), so that setMirror() can
// compare old with new and emit the right signals.
class KvoRemotePageState::CommandsHost final : public KvoRemoteCommandSenderHost {
public:
    explicit CommandsHost(KvoRemotePageState& page) : m_page(page) {}

    bool senderMounted() const override { return m_page.m_mounted; }
    std::optional<QUrl> senderServer() const override { return m_page.connection().serverUri; }
    KvoRemoteRequestCaller senderCaller() const override { return m_page.m_connector->caller(); }
    void senderMarkInteraction() override { m_page._markRemoteInteraction(); }
    void senderMarkPlayback(std::int64_t nowMillis) override { m_page.m_connector->markPlayback(nowMillis); }
    const KvoRemoteMirror& senderMirror() const override { return m_page.m_mirror; }
    void senderSetMirror(KvoRemoteMirror mirror) override { m_page.setMirror(std::move(mirror)); }
    std::optional<KvoTeam> senderCurrentTeam() const override { return m_page._currentTeam(); }
    void senderShowNotice(const QString& text) override { m_page._showRemoteNotice(text); }
    void senderPoll() override { m_page.startUnawaited(m_page._pollState(), "Statusabfrage"); }

private:
    KvoRemotePageState& m_page;
};

// Team edits change the mirror first hand through the page, while their commands go out through
// the command sender. Both edit modes live in the page's screen state, and setting one emits
// screenChanged() even when the value stays the same.
class KvoRemotePageState::TeamEditsHost final : public KvoRemoteTeamEditsHost {
public:
    explicit TeamEditsHost(KvoRemotePageState& page) : m_page(page) {}

    bool editsMounted() const override { return m_page.m_mounted; }
    const KvoRemoteMirror& editsMirror() const override { return m_page.m_mirror; }
    void editsSetMirror(KvoRemoteMirror mirror) override { m_page.setMirror(std::move(mirror)); }
    std::optional<KvoTeam> editsCurrentTeam() const override { return m_page._currentTeam(); }
    bool editsSegmentEditMode() const override { return m_page.m_screen.segmentEditMode; }
    void editsSetSegmentEditMode(bool on) override {
        m_page.m_screen.segmentEditMode = on;
        Q_EMIT m_page.screenChanged();
    }
    bool editsDeckSplitMode() const override { return m_page.m_screen.deckSplitMode; }
    void editsSetDeckSplitMode(bool on) override {
        m_page.m_screen.deckSplitMode = on;
        Q_EMIT m_page.screenChanged();
    }
    void editsMarkInteraction() override { m_page._markRemoteInteraction(); }
    void editsShowNotice(const QString& text) override { m_page._showRemoteNotice(text); }
    QCoro::Task<> editsSend(QString action, KvoJson args) override {
        return m_page.m_commands->_dispatchRemoteAction(std::move(action), std::move(args));
    }

private:
    KvoRemotePageState& m_page;
};

// Gives the standalone copy the mirror, the connection and the dialogs. Its messages leave through
// one signal, standaloneMessage(), whose flag is false for a notice and true for a failure.
class KvoRemotePageState::StandaloneHost final : public KvoRemoteStandaloneHost {
public:
    StandaloneHost(KvoRemotePageState& page, KvoRemoteStandaloneDialogs* dialogs)
        : m_page(page), m_dialogs(dialogs) {}

    bool standaloneMounted() const override { return m_page.m_mounted; }
    const KvoRemoteValues& standaloneMirrorValues() const override { return m_page.m_mirror.values; }
    const KvoRemoteConnection& standaloneConnection() const override { return m_page.connection(); }
    QCoro::Task<> standaloneFetchTeams() override { return m_page.m_connector->_fetchTeamsSnapshot(); }
    void setStandaloneBusy(bool busy) override {
        // The busy flag belongs to the connection, so it is set through the connector's
        // changeConnection() like the page's other changes to the connection.
        m_page.m_connector->changeConnection([busy](KvoRemoteConnection& c) { c.busy = busy; });
    }
    void setStandaloneTeamIds(const QSet<QString>& ids) override {
        // The set is stored even when the page is not mounted, but the signals wait for a mounted
        // page, since they make views read the state again.
        m_page.m_screen.standaloneTeamIds = ids;
        if (m_page.m_mounted) {
            Q_EMIT m_page.screenChanged();
            Q_EMIT m_page.mirrorChanged(); // the visible teams follow the standalone set
        }
    }
    void showStandaloneNotice(const QString& text) override { Q_EMIT m_page.standaloneMessage(text, false); }
    void showStandaloneFailure(const QString& text) override { Q_EMIT m_page.standaloneMessage(text, true); }
    // A reference has to be returned, so without dialogs the member m_noDialogs answers. It lives
    // as long as this host, which keeps the reference valid between calls.
    KvoRemoteStandaloneDialogs& standaloneDialogs() override { return m_dialogs ? *m_dialogs : m_noDialogs; }

private:
    KvoRemotePageState& m_page;
    KvoRemoteStandaloneDialogs* m_dialogs;
    KvoNoRemoteStandaloneDialogs m_noDialogs;
};

class KvoRemotePageState::ServerSwitchHost final : public KvoRemoteServerSwitchHost {
public:
    explicit ServerSwitchHost(KvoRemotePageState& page) : m_page(page) {}

    bool switchMounted() const override { return m_page.m_mounted; }
    const KvoRemoteMirror& switchMirror() const override { return m_page.m_mirror; }
    void switchSetMirror(KvoRemoteMirror mirror) override { m_page.setMirror(std::move(mirror)); }
    void switchApplyState(const KvoJson& document) override { m_page._applyState(document); }
    void switchShowNotice(const QString& text) override { m_page._showRemoteNotice(text); }
    void switchOfferTransfers() override {
        // The interface method returns nothing to wait for, so the offer runs on its own and the
        // server switch goes on.
        m_page.startUnawaited(m_page._offerConnectedStandaloneTransfers(), "Standalone-Angebot");
    }

private:
    KvoRemotePageState& m_page;
};

// The menu model sees the page through this host alone: its commands go to the command sender, its
// posts to the connector, and connecting, disconnecting and Brimlo to the page's own methods.
class KvoRemotePageState::MenuHost final : public KvoRemoteMenuHost {
public:
    explicit MenuHost(KvoRemotePageState& page) : m_page(page) {}

    bool menuMounted() const override { return m_page.m_mounted; }
    const KvoRemoteMirror& menuMirror() const override { return m_page.m_mirror; }
    void menuSetMirror(KvoRemoteMirror mirror) override { m_page.setMirror(std::move(mirror)); }
    const KvoRemoteConnection& menuConnection() const override { return m_page.connection(); }
    QString menuServerUrl() const override { return m_page.serverUrl(); }
    // These are the teams left after the device's selection, not the whole list in the mirror.
    KvoTeamList menuVisibleTeams() const override { return m_page._visibleTeams(); }
    bool menuHostCanPowerOff() const override { return m_page._remoteHostCanPowerOff(); }
    bool menuWelcomeScreenEnabled() const override { return m_page.m_screen.welcomeScreenEnabled; }
    void menuSetWelcomeScreenEnabled(bool enabled) override {
        m_page.m_screen.welcomeScreenEnabled = enabled;
        Q_EMIT m_page.screenChanged();
    }
    void menuMarkInteraction() override { m_page._markRemoteInteraction(); }
    void menuShowNotice(const QString& text) override { m_page._showRemoteNotice(text); }
    QCoro::Task<> menuSend(QString action, KvoJson args) override {
        return m_page.m_commands->_dispatchRemoteAction(std::move(action), std::move(args));
    }
    QCoro::Task<> menuPostJson(QString path, KvoJson fields) override {
        return m_page.m_connector->_postJson(std::move(path), std::move(fields));
    }
    QCoro::Task<> menuConnect(QString address) override { return m_page._connect(std::move(address)); }
    void menuOpenServerSelection() override { m_page.openServerSelection(); }
    QCoro::Task<> menuDisconnect() override { return m_page._disconnectRemote(); }
    QCoro::Task<> menuConfirmPoweroff() override { return m_page.m_commands->_confirmPoweroff(); }
    void menuSelectMode(const QString& mode, bool remember) override {
        // The callback is optional; without one the request to change the mode ends here.
        if (m_page.m_selectMode) {
            m_page.m_selectMode(mode, remember);
        }
    }
    QCoro::Task<> menuSwitchBrimlo(bool enter) override {
        return enter ? m_page._openRemoteBrimlo() : m_page._exitRemoteBrimlo();
    }
    KvoRemoteStandalone& menuStandalone() override { return *m_page.m_standalone; }

private:
    KvoRemotePageState& m_page;
};

// ======== The page ========

KvoRemotePageState::KvoRemotePageState(KvoRemotePageDeps deps, QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_http(deps.http), m_preferences(deps.preferences),
      m_selectMode(std::move(deps.selectMode)), m_stageSheets(deps.stageSheets),
      m_connectorHost(std::make_unique<ConnectorHost>(*this)),
      m_connector(std::make_unique<KvoRemoteConnector>(*m_connectorHost, m_clock, m_http, m_preferences,
                                                       deps.nameDialogs)),
      m_commandsHost(std::make_unique<CommandsHost>(*this)),
      m_commands(std::make_unique<KvoRemoteCommandSender>(*m_commandsHost, m_clock, m_http)),
      m_teamEditsHost(std::make_unique<TeamEditsHost>(*this)),
      m_teamEdits(std::make_unique<KvoRemoteTeamEdits>(*m_teamEditsHost, m_clock)),
      m_standaloneHost(std::make_unique<StandaloneHost>(*this, deps.standaloneDialogs)),
      m_standalone(std::make_unique<KvoRemoteStandalone>(*m_standaloneHost, m_preferences, m_http, m_clock)),
      m_serverSwitchHost(std::make_unique<ServerSwitchHost>(*this)),
      m_serverSwitch(std::make_unique<KvoRemoteServerSwitch>(*m_serverSwitchHost, *m_connector, m_clock, m_http,
                                                             m_preferences, std::move(deps.serverSelection))),
      m_menuHost(std::make_unique<MenuHost>(*this)),
      m_menu(std::make_unique<KvoRemoteMenuModel>(*m_menuHost, m_clock)) {
    // Gives the screen a time to show until the first tick, which comes one second after attach().
    // The constructor starts no timer and no connection.
    m_screen.clockNow = m_clock.nowMillis();
    // What follows the page while it shows: the open server selection page's tile of the current
    // host, the training card and the open control center.
    connect(this, &KvoRemotePageState::connectionChanged, m_serverSwitch.get(),
            &KvoRemoteServerSwitch::followCurrentHost);
    // Both signals are needed, because what identifies the current host is split: the address is
    // in the connection, the host's name and server id are in the mirror.
    connect(this, &KvoRemotePageState::mirrorChanged, m_serverSwitch.get(),
            &KvoRemoteServerSwitch::followCurrentHost);
    connect(this, &KvoRemotePageState::mirrorChanged, m_menu.get(), &KvoRemoteMenuModel::trainingChanged);
    KvoControlCenter* sheet = m_menu->remoteControlCenter().sheet();
    // Signal to signal: the open sheet announces a change of its own whenever the connection or
    // the mirror changes, and its views read the values again.
    connect(this, &KvoRemotePageState::connectionChanged, sheet, &KvoControlCenter::pageChanged);
    connect(this, &KvoRemotePageState::mirrorChanged, sheet, &KvoControlCenter::pageChanged);
}

KvoRemotePageState::~KvoRemotePageState() {
    // KvoRemotePageHost disposes of the state before destroying it, so this covers an owner that
    // did not. The subsystems are still alive here, which unmount() needs.
    if (m_mounted) {
        dispose();
    }
}

// ---- Life ----

void KvoRemotePageState::attach() {
    // A second call would replace the running timer and start another connection attempt.
    if (m_mounted) {
        return;
    }
    // Set before the identity is read: _initRemoteIdentity() returns early on an unmounted page,
    // and the subsystems ask for this flag through their hosts.
    m_mounted = true;
    _initRemoteIdentity();
    m_clockTimer = m_clock.createTimer();
    m_clockTimer->setSingleShot(false);
    // With the page as context object the connection ends with the page, so the lambda cannot run
    // on a destroyed one.
    connect(m_clockTimer.get(), &KvoTimer::timeout, this, [this] { clockTick(); });
    m_clockTimer->start(1000);
}

void KvoRemotePageState::clockTick() {
    if (!m_mounted) {
        return;
    }
    m_screen.clockNow = m_clock.nowMillis();
    Q_EMIT clockChanged();
}

std::optional<QUrl> KvoRemotePageState::unmount() {
    // The first call returns the server to sign off from, if there is one, and later calls return
    // none. So dispose() after leave() sends no second notice.
    if (!m_mounted) {
        return std::nullopt;
    }
    // An open control center closes; the host hears of it.
    m_menu->remoteControlCenter().sheet()->close();
    // Falls after the sheet has closed, because closing may still send through hosts that test
    // this flag. From here on setMirror() stores without emitting, and _applyState() drops
    // documents that arrive late.
    m_mounted = false;
    m_connector->stopTimers();
    m_clockTimer.reset();
    m_commands->settlePowerPrompt();
    // The address is read after the timers have stopped and goes to the caller, which decides how
    // the notice is sent: unawaited in dispose(), with a deadline in leave().
    return connection().serverUri;
}

void KvoRemotePageState::dispose() {
    if (const std::optional<QUrl> server = unmount()) {
        // From copies: the notice goes out after this state is gone.
        startUnawaited(sendRemoteDisconnectNoticeTo(m_http, *server, m_connector->caller(), m_clock.nowMillis()),
                       "Abmeldung beim Server");
    }
}

QCoro::Task<> KvoRemotePageState::leave() {
    // This part runs when leave() is called, not when its task is awaited, so the page is
    // unmounted at once. The notice carries a deadline, because the ending program waits for this
    // task.
    if (const std::optional<QUrl> server = unmount()) {
        return sendRemoteDisconnectNoticeTo(m_http, *server, m_connector->caller(), m_clock.nowMillis(),
                                            kvoRemoteLeaveDeadlineMs);
    }
    return remoteNothingToDo();
}

void KvoRemotePageState::setCommandDialogs(KvoRemoteCommandDialogs* dialogs) {
    // The page keeps the pointer for its own notices, while the sender and the team edits get it
    // for theirs. The page does not own the dialogs.
    m_commandDialogs = dialogs;
    m_commands->setDialogs(dialogs);
    m_teamEdits->setDialogs(dialogs);
}

void KvoRemotePageState::setControlCenterView(KvoRemoteControlCenterView* view) {
    m_menu->setControlCenterView(view);
}

// For callers that return void and so cannot await: they hand over the task and a short label for
// the work.
void KvoRemotePageState::startUnawaited(QCoro::Task<> task, const char* what) {
    kvoRemoteStartUnawaited(std::move(task), what);
}

// ---- Identity and the connection ----

void KvoRemotePageState::_initRemoteIdentity() {
    const KvoRemoteIdentity identity = readRemoteIdentity(m_preferences, m_clock.nowMillis());
    if (!m_mounted) {
        return;
    }
    // The identity goes into the connection before the connect below, which needs the remote's id
    // and name to present itself.
    m_connector->changeConnection([&identity](KvoRemoteConnection& c) {
        c.remoteId = identity.remoteId;
        c.remoteName = identity.remoteName;
        c.addressText = identity.lastServerUrl;
    });
    m_screen.standaloneTeamIds = identity.standaloneTeamIds;
    m_screen.extraTracksExpanded = identity.extraTracksExpanded;
    Q_EMIT screenChanged();
    Q_EMIT mirrorChanged(); // the visible teams follow the standalone set
    // A blank saved address, also one of spaces alone, means there is no server to return to, and
    // the page waits for the user. Otherwise the connect is marked silent, as nobody asked for it.
    if (!identity.lastServerUrl.trimmed().isEmpty()) {
        startUnawaited(_connect(identity.lastServerUrl, true), "Verbindung zum Server");
    }
}

void KvoRemotePageState::_markRemoteInteraction() {
    m_connector->_markRemoteInteraction();
}

QCoro::Task<> KvoRemotePageState::_connect(QString address, bool silent) {
    return m_connector->_connect(std::move(address), silent);
}

QCoro::Task<> KvoRemotePageState::_pollState() {
    return m_connector->_pollState();
}

QCoro::Task<> KvoRemotePageState::_disconnectRemote() {
    return m_connector->_disconnectRemote();
}

void KvoRemotePageState::_switchServer() {
    m_connector->_switchServer();
}

void KvoRemotePageState::_switchToPlayerMode() {
    if (m_selectMode) {
        m_selectMode(QStringLiteral("player"), true);
    }
}

QCoro::Task<> KvoRemotePageState::_openServerSelection() {
    return m_serverSwitch->_openServerSelection();
}

QCoro::Task<> KvoRemotePageState::_scanQr() {
    return m_serverSwitch->_scanQr();
}

// ---- The mirror of the host's state ----

void KvoRemotePageState::_applyState(const KvoJson& document) {
    // A reply can arrive after the page was unmounted; it must then change neither the mirror nor
    // the stored copy.
    if (!m_mounted) {
        return;
    }
    // One clock reading serves the whole apply, so all holds are judged at the same moment.
    setMirror(applyState(m_mirror, document, m_clock.nowMillis()));
    // A document without a usable teams_ts counts with the last stamp the connection knows.
    const double teamsTs = readRemoteDouble(kvoField(document, "teams_ts"), connection().lastTeamsTs);
    const bool carriedTeams =
        kvoField(document, "teams").is_array() || kvoField(document, "currentTeam").is_object();
    // Saves the copy once per stamp. With snapshotTeamsTs at 5, a document with teams and teams_ts
    // 7 sets it to 7 and saves; the next one with 7 does nothing. An empty team list is not saved,
    // so it cannot replace a filled copy. The test reads m_mirror after the apply, hence the
    // order.
    if (carriedTeams && !m_mirror.values.teams.isEmpty() && teamsTs != connection().snapshotTeamsTs) {
        m_connector->changeConnection([teamsTs](KvoRemoteConnection& c) { c.snapshotTeamsTs = teamsTs; });
        _saveRemoteTeamsLocalSnapshot();
    }
}

KvoTeamList KvoRemotePageState::_visibleTeams() const {
    // The mirror keeps the full list and the filter runs at each call, so a new device selection
    // takes effect without a new document from the host.
    return kvoTeamsForDeviceSelection(m_mirror.values.teams, m_screen.standaloneTeamIds);
}

std::optional<KvoTeam> KvoRemotePageState::_currentTeam() const {
    if (!m_mirror.values.currentId) {
        return std::nullopt;
    }
    // Searches the visible teams, not the whole list: when the host's current team is "b" and this
    // device selected just "a", the result is none.
    for (const KvoTeam& team : _visibleTeams()) {
        if (team.id() == *m_mirror.values.currentId) {
            return team;
        }
    }
    return std::nullopt;
}

bool KvoRemotePageState::_remoteHostCanPowerOff() const {
    return kvoRemoteHostCanPowerOff(m_mirror.values.hostPlatform);
}

void KvoRemotePageState::_showRemoteNotice(const QString& text) {
    if (m_commandDialogs) {
        m_commandDialogs->showRemoteNotice(text);
    } else {
        // The text is passed as an argument, not as the format, so a percent sign in it is printed
        // as it is.
        qInfo("Korvanto: %s", qPrintable(text));
    }
    Q_EMIT remoteNoticeRequested(text);
}

void KvoRemotePageState::setMirror(KvoRemoteMirror mirror) {
    // Both comparisons need the old mirror and must come before the move. If just currentTimeMs
    // goes from 1000 to 2000, positionsChanged() is emitted and mirrorChanged() is not, which
    // spares the team views at each poll. A change in the holds alone emits nothing.
    const bool valuesChanged = !mirror.values.sameForViews(m_mirror.values);
    const bool positionsChanged = !(mirror.positions == m_mirror.positions);
    m_mirror = std::move(mirror);
    // An unmounted page still takes the new mirror but stays quiet towards its views.
    if (!m_mounted) {
        return;
    }
    if (valuesChanged) {
        Q_EMIT mirrorChanged();
    }
    if (positionsChanged) {
        // The local bool has the same name as the signal and hides it; this-> reaches the signal.
        Q_EMIT this->positionsChanged();
    }
}

// ---- The standalone copy ----

QCoro::Task<> KvoRemotePageState::_offerConnectedStandaloneTransfers() {
    return m_standalone->offerConnectedTransfers();
}

QCoro::Task<>
KvoRemotePageState::_checkStandaloneDownloadAfterTeamChange(bool fetchTeamsFirst,
                                                            std::optional<QString> fingerprintBefore) {
    return m_standalone->checkDownloadAfterTeamChange(fetchTeamsFirst, std::move(fingerprintBefore));
}

void KvoRemotePageState::_saveRemoteTeamsLocalSnapshot() {
    // The store is written at once: the change test of the same poll already compares with the
    // fingerprint from before it.
    try {
        // A standard exception from saving ends here with a warning, since the caller is in the
        // middle of handling a state document and the mirror is already updated.
        m_standalone->saveSnapshot();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Standalone-Kopie fehlgeschlagen: %s", error.what());
    }
}

QCoro::Task<bool> KvoRemotePageState::_offerStandaloneUploadIfNewer() {
    return m_standalone->offerUploadIfNewer();
}

QCoro::Task<> KvoRemotePageState::_uploadStandaloneTeamPackage(KvoJson state) {
    return m_standalone->uploadPackage(std::move(state));
}

QCoro::Task<> KvoRemotePageState::_offerStandaloneTeamDownload() {
    return m_standalone->offerDownload();
}

QCoro::Task<> KvoRemotePageState::_downloadStandaloneTeamPackage(QSet<QString> ids) {
    return m_standalone->downloadPackage(std::move(ids));
}

std::optional<KvoJson> KvoRemotePageState::_loadRemoteStandaloneState() const {
    return m_standalone->loadState();
}

bool KvoRemotePageState::_serverTeamsChangedForStandalone() const {
    return m_standalone->serverTeamsChanged();
}

bool KvoRemotePageState::_localStandaloneDiffersFromServer(const KvoJson& state) const {
    return m_standalone->localDiffersFromServer(state);
}

// ---- Screens ----

QCoro::Task<> KvoRemotePageState::_openRemoteBrimlo() {
    if (m_mounted) {
        // Shows Brimlo before the host has answered. The hold is set along with the values, so
        // that a document the host wrote before it got the command can be told from its answer.
        KvoRemoteMirror mirror = m_mirror;
        mirror.values.brimloEnterPending = true;
        mirror.holds.brimloEnterPendingUntil = m_clock.nowMillis() + kRemoteBrimloEnterHoldMs;
        mirror.values.brimloActive = true;
        setMirror(std::move(mirror));
    }
    co_await m_commands->_dispatchRemoteAction(QStringLiteral("enter_brimlo"));
}

QCoro::Task<> KvoRemotePageState::_exitRemoteBrimlo() {
    KvoRemoteMirror mirror = m_mirror;
    mirror.holds.brimloExitHoldUntil = m_clock.nowMillis() + kRemoteBrimloExitHoldMs;
    // Ends the hold of an entry still pending. Entering at 10000 holds until 12000; leaving at
    // 11000 sets the exit hold to 14000 and drops the entry's hold, so the two do not compete.
    mirror.holds.brimloEnterPendingUntil = 0;
    // The holds change in either case, the shown values just on a mounted page.
    if (m_mounted) {
        mirror.values.brimloEnterPending = false;
        mirror.values.brimloActive = false;
    }
    setMirror(std::move(mirror));
    co_await m_commands->_dispatchRemoteAction(QStringLiteral("exit_brimlo"));
}

QCoro::Task<> KvoRemotePageState::_openRemoteStageTeams() {
    if (!m_stageSheets || !m_mounted) {
        co_return;
    }
    // The page can be destroyed while the sheet is open. The guard is made before the wait and
    // tested first after it, because reading m_mounted on a destroyed page would be undefined
    // behaviour.
    QPointer<KvoRemotePageState> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        m_stageSheets->chooseTeam(_visibleTeams(), m_mirror.values.currentId);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // Without a choice, as when the sheet closes with none, the selection stays as it was.
    if (!self || !m_mounted || !chosen) {
        co_return;
    }
    co_await m_teamEdits->_selectTeam(*chosen);
}

void KvoRemotePageState::_setRemotePanel(const QString& panel) {
    // An unknown name is ignored and the current panel stays, so the stored panel changes to one
    // of these three names or not at all.
    if (panel != QLatin1String("library") && panel != QLatin1String("player") && panel != QLatin1String("cuts")) {
        return;
    }
    if (m_screen.panel == panel) {
        return;
    }
    m_screen.panel = panel;
    Q_EMIT screenChanged();
}

void KvoRemotePageState::_setExtraTracksExpanded(bool expanded) {
    if (m_screen.extraTracksExpanded != expanded) {
        m_screen.extraTracksExpanded = expanded;
        Q_EMIT screenChanged();
    }
    // Saved even when the screen already had this value, which gives an earlier failed save
    // another chance. A failure costs just the stored setting; the screen keeps the new one.
    if (!KvoExtraTracksDisplayPreferences::save(m_preferences, expanded)) {
        qWarning("Korvanto: Anzeige der Einspieler konnte nicht gespeichert werden");
    }
}

// ---- What the views call ----

void KvoRemotePageState::openRemoteBrimlo() {
    // A QCoro task runs at once up to its first wait, so on a mounted page the mirror already
    // shows Brimlo when this returns.
    startUnawaited(_openRemoteBrimlo(), "Brimlo öffnen");
}

void KvoRemotePageState::exitRemoteBrimlo() {
    startUnawaited(_exitRemoteBrimlo(), "Brimlo verlassen");
}

void KvoRemotePageState::openRemoteStageTeams() {
    startUnawaited(_openRemoteStageTeams(), "Teamauswahl");
}

void KvoRemotePageState::setAddressText(const QString& text) {
    // The typed text shares its field with the saved address that _initRemoteIdentity() fills in,
    // so the view has one source for both.
    m_connector->changeConnection([&text](KvoRemoteConnection& c) { c.addressText = text; });
}

void KvoRemotePageState::connectToServer(const QString& address) {
    // The user asked for this one, so unlike the reconnect at the start it is not marked silent
    // here.
    startUnawaited(_connect(address), "Verbindung zum Server");
}

void KvoRemotePageState::switchToPlayerMode() {
    _switchToPlayerMode();
}

void KvoRemotePageState::openServerSelection() {
    startUnawaited(m_serverSwitch->_openServerSelection(), "Serverwechsel");
}

void KvoRemotePageState::scanQr() {
    startUnawaited(m_serverSwitch->_scanQr(), "QR-Verbindung");
}
