// The remote page's screen operations: the portrait panel, the extra-track section and the Brimlo
// view that follows the host with its enter and exit holds.
#include "kvo_remote_page_state.h"

#include "model/kvo_extra_tracks_display_preferences.h"
#include "stage/kvo_competition_sheets.h"
#include "util/kvo_clock.h"

#include <QPointer>

namespace {

// Both holds are in milliseconds and are added to nowMillis to give a deadline. Entering at 10000
// gives brimloEnterPendingUntil 12000; leaving at 10000 gives brimloExitHoldUntil 13000.
constexpr std::int64_t kRemoteBrimloEnterHoldMs = 2000;
constexpr std::int64_t kRemoteBrimloExitHoldMs = 3000;

} // namespace

QCoro::Task<> KvoRemotePageState::_openRemoteBrimlo() {
    // Only the local view depends on the page being mounted; the command to the host is sent
    // either way.
    if (m_mounted) {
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
    // Zero drops a deadline left by a recent enter. Entering at 10000 sets it to 12000; leaving at
    // 11000 resets it to 0 and holds the exit until 14000.
    mirror.holds.brimloEnterPendingUntil = 0;
    // An unmounted page still records the two deadlines but leaves its view flags as they are.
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
    QPointer<KvoRemotePageState> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        m_stageSheets->chooseTeam(_visibleTeams(), m_mirror.values.currentId);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The choice may take any length of time. The pointer is tested first because m_mounted is
    // itself a member of the page; an empty choice ends here without selecting a team.
    if (!self || !m_mounted || !chosen) {
        co_return;
    }
    co_await m_teamEdits->_selectTeam(*chosen);
}

void KvoRemotePageState::_setRemotePanel(const QString& panel) {
    // Just these three exact names are accepted. Any other text leaves the panel as it is and
    // emits nothing.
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
    // The save runs even when the value is unchanged, so repeating the call tries again after a
    // failed save. A failure is only logged, and the screen keeps the new state.
    if (!KvoExtraTracksDisplayPreferences::save(m_preferences, expanded)) {
        qWarning("Korvanto: Anzeige der Einspieler konnte nicht gespeichert werden");
    }
}

void KvoRemotePageState::openRemoteBrimlo() {
    // Plain callers cannot await, so this and the wrappers below start the coroutine and return;
    // the text names the operation.
    startUnawaited(_openRemoteBrimlo(), "Brimlo öffnen");
}

void KvoRemotePageState::exitRemoteBrimlo() {
    startUnawaited(_exitRemoteBrimlo(), "Brimlo verlassen");
}

void KvoRemotePageState::openRemoteStageTeams() {
    startUnawaited(_openRemoteStageTeams(), "Teamauswahl");
}

void KvoRemotePageState::setAddressText(const QString& text) {
    // The lambda holds the text by reference, so it must run before changeConnection returns.
    m_connector->changeConnection([&text](KvoRemoteConnection& c) { c.addressText = text; });
}

void KvoRemotePageState::connectToServer(const QString& address) {
    startUnawaited(_connect(address), "Verbindung zum Server");
}

void KvoRemotePageState::switchToPlayerMode() {
    _switchToPlayerMode();
}
