// Team and program selection: which team is current, choosing another team or main program, and
// what a selection sets off. The selection token lets only the latest selection's delayed work run.
#include "audio/kvo_host_playback.h"
#include "desktop_page_state.h"
#include "kvo_task_failure_texts.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"

#include <QDateTime>

namespace {

using Page = KorvantoDesktopPageState;

// Switches the current team or its main program and starts the work that follows. _selectTeam and
// _selectMainProgram check first and return without a switch when playback, a cut capture or an
// unsuitable id stands in the way; then they take a new token, update the state and call
// _applySelectedTeam. That one resets positions, publishes the team and gets its audio ready, at
// once in competition mode and after a short delay otherwise.
constexpr int kvoSelectionPreloadDelayMs = 120;
const QString kSaveFailure = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");

} // namespace

KvoMainProgramList Page::_availableMainPrograms(const KvoTeam& team) const {
    // With three resolved programs only the first two are offered; a team with fewer simply gives
    // a shorter list.
    return team.resolvedMainPrograms().mid(0, 2);
}

void Page::_selectTeam(const QString& teamId) {
    hostPlayback()._traceTransport(QStringLiteral("team.request"));
    _markHostInteraction();
    // Switching under running audio or an open cut capture is refused, though the request has been
    // traced and marked as an interaction by now.
    if (hostPlayback().state()._mainPlaying || hostPlayback().state()._isCzPlaying ||
        hostPlayback().state()._specialPlaying || _cutCaptureStart) {
        return;
    }
    if (_currentId == teamId) {
        return;
    }
    const KvoTeam* team = nullptr;
    for (const KvoTeam& candidate : std::as_const(_teams)) {
        if (candidate.id() == teamId) {
            // Points into _teams, so the list must not be replaced before the volumes are read
            // below.
            team = &candidate;
            break;
        }
    }
    if (!team) {
        return;
    }
    const int token = ++_teamSelectionToken;
    hostPlayback()._traceTransport(QStringLiteral("team.accepted"));
    _currentId = teamId;
    _pendingTeamSelectionId = teamId;
    _pendingTeamSelectionAt = m_clock.nowMicros();
    _brimlo->_markSelectionPreparing();
    hostPlayback().state()._volMain = team->volMain();
    hostPlayback().state()._volCz = team->volCz();
    _requestRebuild();
    // While the server runs, this function starts no local save of its own.
    if (!_hostServer->serverRunning()) {
        _startUnawaited(_saveLocalState(), kSaveFailure);
    }
    _applySelectedTeam(teamId, token);
}

void Page::_selectMainProgram(const QString& teamId, const QString& programId) {
    _markHostInteraction();
    if (_currentId != teamId) {
        return;
    }
    if (hostPlayback().state()._mainPlaying || hostPlayback().state()._extraTrackPlaying ||
        hostPlayback().state()._isCzPlaying || hostPlayback().state()._specialPlaying || _cutCaptureStart) {
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < _teams.size(); ++i) {
        if (_teams.at(i).id() == teamId) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return;
    }
    const KvoTeam team = _teams.at(index);
    bool offered = false;
    for (const KvoMainProgram& program : _availableMainPrograms(team)) {
        offered = offered || program.id() == programId;
    }
    if (!offered) {
        return;
    }
    const KvoTeam changed = team.withActiveProgram(programId);
    // A choice that leaves the record as it was ends here, before a new token, an event or a push.
    if (changed.isSameRecord(team)) {
        return;
    }
    const int token = ++_teamSelectionToken;
    KvoTeamList teams = _teams;
    teams[index] = changed;
    _teams = teams;
    hostPlayback().state()._mainPosition = 0;
    hostPlayback().state()._mainDuration = 0;
    hostPlayback().state()._activeCutIndex.reset();
    hostPlayback().state()._activeCutStart.reset();
    hostPlayback().state()._activeCutEnd.reset();
    // The same team now stands for another program, so the loaded path, the file cache and the
    // competition track's readiness are dropped before _applySelectedTeam sets off the next load.
    hostPlayback().state()._loadedMainPath.reset();
    _libraryFileCache.clear();
    _requestRebuild();
    _invalidateCompetitionTrackReady();
    KvoJson payload = KvoJson::object();
    payload["programId"] = kvoToUtf8(programId);
    _queuePellarEvent(QStringLiteral("team.activeProgram"), payload, teamId);
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
    _applySelectedTeam(teamId, token);
}

void Page::_applySelectedTeam(const QString& teamId, int token) {
    if (_mounted) {
        hostPlayback().state()._mainPosition = 0;
        hostPlayback().state()._czPosition = 0;
        hostPlayback().state()._activeCutIndex.reset();
        hostPlayback().state()._activeCutStart.reset();
        hostPlayback().state()._activeCutEnd.reset();
        hostPlayback()._clearLiveAnalyzerBands();
        _requestRebuild();
    }
    if (token != _teamSelectionToken || _currentId != teamId) {
        return;
    }
    _startUnawaited(_pushCurrentTeam(teamId),
                    QStringLiteral("Aktuelles Team konnte nicht veröffentlicht werden: "));
    if (_competitionMode()) {
        _startUnawaited(_prepareCompetitionTrack(),
                        QStringLiteral("Brimlo-Lied konnte nicht vorbereitet werden: "));
        return;
    }
    m_clock.singleShot(kvoSelectionPreloadDelayMs, this, [this, teamId, token]() {
        // If team A is chosen with token 5 and B 50 ms later with token 6, A's timer fires at 120
        // ms, finds 6 and does nothing, while B's preloads at 170 ms. Clicking quickly through
        // teams thus preloads only the last one.
        if (_mounted && token == _teamSelectionToken && _currentId == teamId) {
            _startUnawaited(hostPlayback()._preloadCurrentTeamTracks(),
                            QStringLiteral("Teamdaten konnten nicht vorgeladen werden: "));
        }
    });
}
