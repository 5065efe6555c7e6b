/*
 * Keeps the state behind the control center dialog and passes its inputs on to the page through
 * the host. Opening takes one snapshot of the page's values and splits off two parts that the
 * dialog then maintains itself: the editable settings in m_copy and the team list in m_teams.
 * Later page changes renew m_values, while the user's inputs change the copies first and then
 * reach the host. All properties share the single signal changed, so one emission makes QML read
 * them again. Host tasks are started without waiting, each with a prefix for its failure message.
 */
#include "kvo_control_center.h"

#include "kvo_control_center_rules.h"

#include "main/kvo_main_deck_rules.h"

#include <QPointer>

#include <utility>

namespace {

const QString controlCenterFailure = QStringLiteral("Kontrollzentrum: Aktion fehlgeschlagen: ");
const QString settingFailure = QStringLiteral("Kontrollzentrum: Einstellung fehlgeschlagen: ");

} // namespace

// The host is only borrowed here and must outlive this object.
KvoControlCenter::KvoControlCenter(KvoControlCenterHost& host, QObject* parent)
    : QObject(parent), m_host(host) {}

// Needs a host that is not null, since it is dereferenced at once. m_ownedHost is declared before
// m_host in the class and is therefore initialised first; swapping the two declarations would bind
// the reference through a pointer that is not yet set.
KvoControlCenter::KvoControlCenter(std::unique_ptr<KvoControlCenterHost> host, QObject* parent)
    : QObject(parent), m_ownedHost(std::move(host)), m_host(*m_ownedHost) {}

void KvoControlCenter::setSelectedTab(int tab) {
    // Any value other than 1 selects tab 0, so 5 or -1 cannot leave the sheet without a valid tab.
    const int next = tab == 1 ? 1 : 0;
    if (next == m_selectedTab) {
        return;
    }
    m_selectedTab = next;
    Q_EMIT changed();
}

QString KvoControlCenter::statusText(bool english) const {
    return kvoControlCenterServerStatusText(m_values.serverStarting, m_values.serverRunning, english);
}

QString KvoControlCenter::statusLight() const {
    return kvoControlCenterStatusLight(m_values.serverStarting, m_values.serverRunning);
}

// Without a value the QVariant is invalid, which QML sees as undefined; the page can thus tell
// "not known" from an empty path.
QVariant KvoControlCenter::runtimeDir() const {
    return m_values.runtimeDir ? QVariant(*m_values.runtimeDir) : QVariant();
}

// Built anew on each read from the sheet's own list, not from m_values.teams. The host is asked
// for the archive count once per team, so a read after changed shows current counts.
QVariantList KvoControlCenter::teams() const {
    QVariantList list;
    for (const KvoTeam& team : m_teams) {
        QVariantMap map = kvoTeamViewMap(team);
        map.insert(QStringLiteral("subtitle"), kvoTeamCardSubtitle(team.club(), team.category()));
        map.insert(QStringLiteral("archiveCount"), m_host.seasonArchiveCount(team.id()));
        list.append(map);
    }
    return list;
}

QVariant KvoControlCenter::pellarLastSyncAt() const {
    // The time is passed as a double, the number type of JavaScript in QML.
    return m_values.pellarLastSyncAt ? QVariant(static_cast<double>(*m_values.pellarLastSyncAt)) : QVariant();
}

QVariant KvoControlCenter::backupInfo() const {
    if (!m_values.backupInfo) {
        return {};
    }
    const KvoBackupInfo& info = *m_values.backupInfo;
    return QVariantMap{{QStringLiteral("backupsPath"), info.backupsPath},
                       {QStringLiteral("backupCount"), info.backupCount},
                       {QStringLiteral("lastBackupAt"),
                        info.lastBackupAt ? QVariant(static_cast<double>(*info.lastBackupAt)) : QVariant()}};
}

QStringList KvoControlCenter::selectedTeamIds() const {
    // The selection stores ids in marking order; passing the sheet's ids puts them into the order
    // the user sees.
    return m_selection.selectedInOrder(sheetTeamIds());
}

QString KvoControlCenter::toggleAllLabel() const {
    return m_selection.toggleAllLabel(static_cast<int>(m_teams.size()));
}

bool KvoControlCenter::packageButtonsEnabled() const {
    return kvoPackageButtonsNeedingTeamsEnabled(static_cast<int>(m_teams.size()));
}

// A second call while the dialog is open does nothing, so it cannot reset the tab, the selection
// or edited settings.
void KvoControlCenter::_openControlCenter() {
    if (m_open) {
        return;
    }
    m_values = m_host.controlCenterValues();
    // The copies are taken only here. pageChanged renews m_values but not these, so a page update
    // does not undo what the user has just set in the dialog.
    m_copy = Copies{.analyzerDelayMs = m_values.analyzerDelayMs,
                    .startupBrimlo = m_values.startupBrimlo,
                    .startupFullscreenEnabled = m_values.startupFullscreenEnabled,
                    .startupIntroEnabled = m_values.startupIntroEnabled,
                    .startupIntroVolume = m_values.startupIntroVolume,
                    .brimloForceMaxVolume = m_values.brimloForceMaxVolume,
                    .desktopAutostartEnabled = m_values.desktopAutostartEnabled,
                    .audioOutputDevice = m_values.audioOutputDevice};
    m_audioOutputDevices.clear();
    m_selectedTab = 0;
    m_selection = KvoCoachesSelection{};
    m_teams = m_values.teams;
    // Set after the state is filled and before the signal, so that QML finds the dialog open with
    // its complete values.
    m_open = true;
    Q_EMIT changed();
}

// Only the flag changes; the values stay in place until the next opening replaces them.
void KvoControlCenter::close() {
    if (!m_open) {
        return;
    }
    m_open = false;
    Q_EMIT changed();
}

void KvoControlCenter::_closeControlCenterFromRemote() {
    close();
}

// Does nothing while the dialog is closed, because opening reads the values afresh anyway. When
// the page goes from 3 teams to 4 the sheet takes over the new list; with an equal count it keeps
// its own list until _refreshTeams runs.
void KvoControlCenter::pageChanged() {
    if (!m_open) {
        return;
    }
    m_values = m_host.controlCenterValues();
    // A rebuild with a team list of another length takes it over.
    if (m_values.teams.size() != m_teams.size()) {
        setSheetTeams(m_values.teams);
    }
    Q_EMIT changed();
}

// Announces a change only while the dialog is open. The callers have stored their new state before
// this, so nothing is lost when no signal is sent.
void KvoControlCenter::rebuild() {
    if (m_open) {
        Q_EMIT changed();
    }
}

void KvoControlCenter::_toggleSelectionMode() {
    m_selection.toggleSelectionMode();
    rebuild();
}

void KvoControlCenter::_toggleAllTeams() {
    m_selection.toggleAll(sheetTeamIds());
    rebuild();
}

void KvoControlCenter::_toggleTeamSelection(const QString& teamId, bool selected) {
    m_selection.toggleTeam(teamId, selected);
    rebuild();
}

// Returns a copy, so the caller's team stays valid when m_teams is replaced. An id that is no
// longer in the list gives none, and the team actions then do nothing.
std::optional<KvoTeam> KvoControlCenter::sheetTeam(const QString& teamId) const {
    for (const KvoTeam& team : m_teams) {
        if (team.id() == teamId) {
            return team;
        }
    }
    return std::nullopt;
}

QStringList KvoControlCenter::sheetTeamIds() const {
    QStringList ids;
    for (const KvoTeam& team : m_teams) {
        ids.append(team.id());
    }
    return ids;
}

void KvoControlCenter::setSheetTeams(KvoTeamList teams) {
    m_teams = std::move(teams);
    // Must follow the assignment, since sheetTeamIds reads m_teams. If A and B were marked and the
    // new list holds only B and C, B alone stays marked.
    m_selection.retain(sheetTeamIds());
}

KvoTeamList KvoControlCenter::teamsProvider() const {
    return m_host.controlCenterValues().teams;
}

// Takes over the team list even when its length is the same, which is how an edited name reaches
// the sheet. The other page values are not renewed here.
void KvoControlCenter::_refreshTeams() {
    if (!m_open || !m_host.controlCenterMounted()) {
        return;
    }
    setSheetTeams(teamsProvider());
    Q_EMIT changed();
}

// The action is taken by value so that it, with everything its lambda captured, lives in the
// coroutine's frame until the task ends; a reference would dangle after the first suspension. If
// the action throws, the refresh is skipped and the exception leaves through the task.
QCoro::Task<> KvoControlCenter::_runTeamAction(std::function<QCoro::Task<>()> action) {
    // The control center may be destroyed while the action is suspended, for example with a dialog
    // still open. The QPointer then becomes null and no member is touched.
    QPointer<KvoControlCenter> self(this);
    co_await action();
    if (self) {
        _refreshTeams();
    }
}

void KvoControlCenter::runTeamAction(std::function<QCoro::Task<>()> action) {
    run(_runTeamAction(std::move(action)), controlCenterFailure);
}

// The one way by which this file starts host tasks, so each has a prefix that tells a failed
// action from a failed setting.
void KvoControlCenter::run(QCoro::Task<> task, const QString& failurePrefix) {
    m_host.startUnawaited(std::move(task), failurePrefix);
}

void KvoControlCenter::onCreateTeam() {
    runTeamAction([this]() { return m_host.createTeam(); });
}

void KvoControlCenter::onEditTeam(const QString& teamId) {
    if (const auto team = sheetTeam(teamId)) {
        // The lambda captures its own copy of the team, which stays the same while the action runs
        // even if the sheet's list is replaced.
        runTeamAction([this, team = *team]() { return m_host.editTeam(team); });
    }
}

void KvoControlCenter::onDeleteTeam(const QString& teamId) {
    if (const auto team = sheetTeam(teamId)) {
        runTeamAction([this, team = *team]() { return m_host.deleteTeam(team); });
    }
}

void KvoControlCenter::onStartNewSeason(const QString& teamId) {
    if (const auto team = sheetTeam(teamId)) {
        runTeamAction([this, team = *team]() { return m_host.startNewSeason(team); });
    }
}

void KvoControlCenter::onShowSeasonHistory(const QString& teamId) {
    if (const auto team = sheetTeam(teamId)) {
        // Started without runTeamAction, so the team list is not read again when the history ends.
        run(m_host.showSeasonHistory(*team), controlCenterFailure);
    }
}

int KvoControlCenter::seasonArchiveCount(const QString& teamId) const {
    return m_host.seasonArchiveCount(teamId);
}

// The dialog is closed before the signal, so receivers of modeSelected already find isOpen()
// false.
void KvoControlCenter::onSelectMode(const QString& mode, bool remember) {
    close();
    Q_EMIT modeSelected(mode, remember);
}

void KvoControlCenter::onForgetMode() {
    Q_EMIT modeForgotten();
    m_host.showSnackBar(
        QStringLiteral("Startmodus wird nicht gespeichert. Beim nächsten Neustart erscheint die Auswahl."));
}

// The setting handlers share one order: store the copy, announce it, then tell the host. The
// control shows the new value at once and does not wait for the page to save it.
void KvoControlCenter::onStartupBrimloChanged(bool brimlo) {
    m_copy.startupBrimlo = brimlo;
    rebuild();
    m_host.setStartupViewBrimlo(brimlo);
}

void KvoControlCenter::onStartupFullscreenChanged(bool enabled) {
    m_copy.startupFullscreenEnabled = enabled;
    rebuild();
    // This setter returns a task, so it goes through run with the prefix for settings; the setters
    // without a task are called directly.
    run(m_host.setStartupFullscreenEnabled(enabled), settingFailure);
}

void KvoControlCenter::onStartupIntroEnabledChanged(bool enabled) {
    m_copy.startupIntroEnabled = enabled;
    rebuild();
    m_host.setStartupIntroEnabled(enabled);
}

void KvoControlCenter::onStartupIntroVolumeChanged(int volume) {
    m_copy.startupIntroVolume = volume;
    rebuild();
    m_host.setStartupIntroVolume(volume);
}

void KvoControlCenter::onAudioOutputDeviceChanged(const QString& name) {
    m_copy.audioOutputDevice = name;
    rebuild();
    m_host.setAudioOutputDevice(name);
}

void KvoControlCenter::onRefreshAudioOutputDevices() {
    // The page offers no outputs to choose from: the list stays empty.
    if (m_host.controlCenterMounted()) {
        m_audioOutputDevices.clear();
        rebuild();
    }
}

void KvoControlCenter::onDesktopAutostartChanged(bool enabled) {
    m_copy.desktopAutostartEnabled = enabled;
    rebuild();
    run(m_host.setDesktopAutostartEnabled(enabled), settingFailure);
}

void KvoControlCenter::onBrimloForceMaxVolumeChanged(bool value) {
    m_copy.brimloForceMaxVolume = value;
    rebuild();
    m_host.setBrimloForceMaxVolume(value);
}

void KvoControlCenter::onAnalyzerDelayChanged(int delayMs) {
    m_copy.analyzerDelayMs = delayMs;
    rebuild();
    // The copy already holds the new delay at this point and is not set back here if the task
    // fails.
    run(m_host.setAnalyzerDelayMs(delayMs), settingFailure);
}

void KvoControlCenter::onStartServer() {
    run(m_host.startServer(), controlCenterFailure);
}

void KvoControlCenter::onStopServer() {
    run(m_host.stopServer(), controlCenterFailure);
}

void KvoControlCenter::onOpenLocalView() {
    m_host.openLocalView();
}

void KvoControlCenter::onOpenSyncDebug() {
    m_host.openSyncDebug();
}

void KvoControlCenter::onExportAllTeams() {
    // No list stands for all teams, unlike the explicit lists of the two exports below.
    run(m_host.exportTeams(std::nullopt), controlCenterFailure);
}

void KvoControlCenter::onExportTeam(const QString& teamId) {
    run(m_host.exportTeams(QStringList{teamId}), controlCenterFailure);
}

void KvoControlCenter::onExportTeams(const QStringList& teamIds) {
    run(m_host.exportTeams(teamIds), controlCenterFailure);
}

void KvoControlCenter::onSendTeams(const QStringList& teamIds) {
    run(m_host.sendTeams(teamIds), controlCenterFailure);
}

void KvoControlCenter::onImportTeams() {
    run(m_host.importTeams(), controlCenterFailure);
}

void KvoControlCenter::onImportLegacyFolder() {
    run(m_host.importLegacyFolder(), controlCenterFailure);
}

void KvoControlCenter::onCopyLogs() {
    run(m_host.copyLogs(), controlCenterFailure);
}

// No copy is kept for this field: hostName() reads m_values, so the new name appears once
// pageChanged or the next opening has read the page's values again.
void KvoControlCenter::onHostNameChanged(const QString& name) {
    run(m_host.setHostName(name), controlCenterFailure);
}

void KvoControlCenter::onPellarPeerAddressChanged(const QString& address) {
    run(m_host.setPellarPeerAddress(address), controlCenterFailure);
}

void KvoControlCenter::onPellarSelectedTeamIdsChanged(const QStringList& teamIds) {
    run(m_host.setPellarSelectedTeamIds(teamIds), controlCenterFailure);
}

void KvoControlCenter::onRunAllPellarSync() {
    run(m_host.runAllPellarSync(), controlCenterFailure);
}

void KvoControlCenter::onShowNextPellarNotice() {
    m_host.showNextPellarNotice();
}

// The kind is passed to the host unchanged. The folders shown come from m_values and therefore
// follow with the next reading of the page's values.
void KvoControlCenter::onPickSpecialFolder(const QString& kind) {
    run(m_host.pickSpecialFolder(kind), controlCenterFailure);
}

void KvoControlCenter::onResetSpecialFolder(const QString& kind) {
    run(m_host.resetSpecialFolder(kind), controlCenterFailure);
}
