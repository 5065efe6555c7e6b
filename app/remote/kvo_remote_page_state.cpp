#include "kvo_remote_page_state.h"

#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_commands.h"
#include "kvo_remote_control_center.h"
#include "kvo_remote_identity.h"
#include "kvo_remote_name_dialogs.h"
#include "kvo_remote_poll_delay.h"
#include "kvo_remote_server_uri.h"
#include "kvo_remote_standalone_page_link.h"
#include "model/kvo_incoming_team.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <exception>
#include <tuple>

namespace {

// Runs a task nobody awaits; a failure is logged.
QCoro::Task<> runRemoteUnawaited(QCoro::Task<> task, const char* what) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s fehlgeschlagen: %s", what, qPrintable(failure));
    }
}

void startRemoteUnawaited(QCoro::Task<> task, const char* what) {
    runRemoteUnawaited(std::move(task), what);
}

QCoro::Task<> remoteNothingToDo() {
    co_return;
}

} // namespace

// The connection's view of the page.
class KvoRemotePageState::ConnectorHost final : public KvoRemoteConnectorHost {
public:
    explicit ConnectorHost(KvoRemotePageState& page) : m_page(page) {}

    bool connectorMounted() const override { return m_page.m_mounted; }
    bool connectorHostPlays() const override {
        const KvoRemoteValues& values = m_page.m_mirror.values;
        return values.mainPlaying || values.czPlaying || values.specialPlaying;
    }
    void connectorApplyState(const KvoJson& document) override { m_page._applyState(document); }
    void connectorChanged() override { Q_EMIT m_page.connectionChanged(); }
    QString connectorStandaloneFingerprint() const override { return m_page.standalone().storedFingerprint(); }
    void connectorTeamsMoved(bool fetchTeamsFirst, QString fingerprintBefore) override {
        startRemoteUnawaited(m_page._checkStandaloneDownloadAfterTeamChange(fetchTeamsFirst, fingerprintBefore),
                             "Standalone-Prüfung");
    }
    QCoro::Task<> connectorOfferTransfers() override { return m_page._offerConnectedStandaloneTransfers(); }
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

// The command sender's view of the page.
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

// The team edits' view of the page.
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

// The server switch's view of the page.
class KvoRemotePageState::ServerSwitchHost final : public KvoRemoteServerSwitchHost {
public:
    explicit ServerSwitchHost(KvoRemotePageState& page) : m_page(page) {}

    bool switchMounted() const override { return m_page.m_mounted; }
    const KvoRemoteMirror& switchMirror() const override { return m_page.m_mirror; }
    void switchSetMirror(KvoRemoteMirror mirror) override { m_page.setMirror(std::move(mirror)); }
    void switchApplyState(const KvoJson& document) override { m_page._applyState(document); }
    void switchShowNotice(const QString& text) override { m_page._showRemoteNotice(text); }
    void switchOfferTransfers() override {
        m_page.startUnawaited(m_page._offerConnectedStandaloneTransfers(), "Standalone-Angebot");
    }

private:
    KvoRemotePageState& m_page;
};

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
      m_serverSwitchHost(std::make_unique<ServerSwitchHost>(*this)),
      m_serverSwitch(std::make_unique<KvoRemoteServerSwitch>(*m_serverSwitchHost, *m_connector, m_clock, m_http,
                                                             m_preferences, std::move(deps.serverSelection))) {
    m_screen.clockNow = m_clock.nowMillis();
    // The open server selection page's tile of the current host follows it.
    connect(this, &KvoRemotePageState::connectionChanged, m_serverSwitch.get(),
            &KvoRemoteServerSwitch::followCurrentHost);
    connect(this, &KvoRemotePageState::mirrorChanged, m_serverSwitch.get(),
            &KvoRemoteServerSwitch::followCurrentHost);
    m_standalone = std::make_unique<KvoRemoteStandalonePageLink>(*this, deps.standaloneDialogs, m_preferences,
                                                                 m_http, m_clock);
    setUpMenu();
}

KvoRemotePageState::~KvoRemotePageState() {
    if (m_mounted) {
        dispose();
    }
}

void KvoRemotePageState::attach() {
    if (m_mounted) {
        return;
    }
    m_mounted = true;
    _initRemoteIdentity();
    m_clockTimer = m_clock.createTimer();
    m_clockTimer->setSingleShot(false);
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
    if (!m_mounted) {
        return std::nullopt;
    }
    // An open control center closes; the host hears of it.
    m_controlCenter->sheet()->close();
    m_mounted = false;
    m_connector->stopTimers();
    m_clockTimer.reset();
    m_commands->settlePowerPrompt();
    return m_connector->connection().serverUri;
}

void KvoRemotePageState::dispose() {
    if (const std::optional<QUrl> server = unmount()) {
        // From copies: the notice goes out after this state is gone.
        startRemoteUnawaited(sendRemoteDisconnectNoticeTo(m_http, *server, m_connector->caller()),
                             "Abmeldung beim Server");
    }
}

QCoro::Task<> KvoRemotePageState::leave() {
    if (const std::optional<QUrl> server = unmount()) {
        return sendRemoteDisconnectNoticeTo(m_http, *server, m_connector->caller(), kvoRemoteLeaveDeadlineMs);
    }
    return remoteNothingToDo();
}

// ---- Identity ----

void KvoRemotePageState::_initRemoteIdentity() {
    const KvoRemoteIdentity identity = readRemoteIdentity(m_preferences, m_clock.nowMillis());
    if (!m_mounted) {
        return;
    }
    m_connector->changeConnection([&identity](KvoRemoteConnection& c) {
        c.remoteId = identity.remoteId;
        c.remoteName = identity.remoteName;
        c.addressText = identity.lastServerUrl;
    });
    m_screen.standaloneTeamIds = identity.standaloneTeamIds;
    m_screen.extraTracksExpanded = identity.extraTracksExpanded;
    Q_EMIT screenChanged();
    Q_EMIT mirrorChanged(); // the visible teams follow the standalone set
    if (!identity.lastServerUrl.trimmed().isEmpty()) {
        startRemoteUnawaited(_connect(identity.lastServerUrl, true), "Verbindung zum Server");
    }
}

void KvoRemotePageState::_markRemoteInteraction() {
    m_connector->_markRemoteInteraction();
}

// ---- Connection ----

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

// ---- Mirror ----

void KvoRemotePageState::_applyState(const KvoJson& document) {
    if (!m_mounted) {
        return;
    }
    setMirror(applyState(m_mirror, document, m_clock.nowMillis()));
    const double teamsTs =
        readRemoteDouble(kvoField(document, "teams_ts"), m_connector->connection().lastTeamsTs);
    const bool carriedTeams =
        kvoField(document, "teams").is_array() || kvoField(document, "currentTeam").is_object();
    if (carriedTeams && !m_mirror.values.teams.isEmpty() && teamsTs != m_connector->connection().snapshotTeamsTs) {
        m_connector->changeConnection([teamsTs](KvoRemoteConnection& c) { c.snapshotTeamsTs = teamsTs; });
        _saveRemoteTeamsLocalSnapshot();
    }
}

KvoTeamList KvoRemotePageState::_visibleTeams() const {
    return kvoTeamsForDeviceSelection(m_mirror.values.teams, m_screen.standaloneTeamIds);
}

std::optional<KvoTeam> KvoRemotePageState::_currentTeam() const {
    if (!m_mirror.values.currentId) {
        return std::nullopt;
    }
    for (const KvoTeam& team : _visibleTeams()) {
        if (team.id() == *m_mirror.values.currentId) {
            return team;
        }
    }
    return std::nullopt;
}

void KvoRemotePageState::setMirror(KvoRemoteMirror mirror) {
    const bool valuesChanged = !mirror.values.sameForViews(m_mirror.values);
    const bool positionsChanged = !(mirror.positions == m_mirror.positions);
    m_mirror = std::move(mirror);
    if (!m_mounted) {
        return;
    }
    if (valuesChanged) {
        Q_EMIT mirrorChanged();
    }
    if (positionsChanged) {
        Q_EMIT this->positionsChanged();
    }
}

// ---- Standalone copy ----

QCoro::Task<> KvoRemotePageState::_offerConnectedStandaloneTransfers() {
    return m_standalone->copy.offerConnectedTransfers();
}

QCoro::Task<>
KvoRemotePageState::_checkStandaloneDownloadAfterTeamChange(bool fetchTeamsFirst,
                                                            std::optional<QString> fingerprintBefore) {
    return m_standalone->copy.checkDownloadAfterTeamChange(fetchTeamsFirst, std::move(fingerprintBefore));
}

void KvoRemotePageState::_saveRemoteTeamsLocalSnapshot() {
    // The store is written at once: the change test of the same poll already compares with the
    // fingerprint from before it.
    try {
        m_standalone->copy.saveSnapshot();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Standalone-Kopie fehlgeschlagen: %s", error.what());
    }
}

QCoro::Task<bool> KvoRemotePageState::_offerStandaloneUploadIfNewer() {
    return m_standalone->copy.offerUploadIfNewer();
}

QCoro::Task<> KvoRemotePageState::_uploadStandaloneTeamPackage(KvoJson state) {
    return m_standalone->copy.uploadPackage(std::move(state));
}

QCoro::Task<> KvoRemotePageState::_offerStandaloneTeamDownload() {
    return m_standalone->copy.offerDownload();
}

QCoro::Task<> KvoRemotePageState::_downloadStandaloneTeamPackage(QSet<QString> ids) {
    return m_standalone->copy.downloadPackage(std::move(ids));
}

std::optional<KvoJson> KvoRemotePageState::_loadRemoteStandaloneState() const {
    return m_standalone->copy.loadState();
}

bool KvoRemotePageState::_serverTeamsChangedForStandalone() const {
    return m_standalone->copy.serverTeamsChanged();
}

bool KvoRemotePageState::_localStandaloneDiffersFromServer(const KvoJson& state) const {
    return m_standalone->copy.localDiffersFromServer(state);
}

KvoRemoteStandalone& KvoRemotePageState::standalone() const {
    return m_standalone->copy;
}

// ---- Notifications ----

QString KvoRemotePageState::serverUrl() const {
    return m_connector->serverUrl();
}

void KvoRemotePageState::startUnawaited(QCoro::Task<> task, const char* what) {
    startRemoteUnawaited(std::move(task), what);
}

// ---- Commands and edits ----

void KvoRemotePageState::setCommandDialogs(KvoRemoteCommandDialogs* dialogs) {
    m_commandDialogs = dialogs;
    m_commands->setDialogs(dialogs);
    m_teamEdits->setDialogs(dialogs);
}

void KvoRemotePageState::_showRemoteNotice(const QString& text) {
    if (m_commandDialogs) {
        m_commandDialogs->showRemoteNotice(text);
    } else {
        qInfo("Korvanto: %s", qPrintable(text));
    }
    Q_EMIT remoteNoticeRequested(text);
}

bool KvoRemotePageState::_remoteHostCanPowerOff() const {
    return kvoRemoteHostCanPowerOff(m_mirror.values.hostPlatform);
}

// ---- Server switch and QR connect ----

QCoro::Task<> KvoRemotePageState::_openServerSelection() {
    return m_serverSwitch->_openServerSelection();
}

QCoro::Task<> KvoRemotePageState::_scanQr() {
    return m_serverSwitch->_scanQr();
}

void KvoRemotePageState::openServerSelection() {
    startUnawaited(m_serverSwitch->_openServerSelection(), "Serverwechsel");
}

void KvoRemotePageState::scanQr() {
    startUnawaited(m_serverSwitch->_scanQr(), "QR-Verbindung");
}
