// Readiness of the stage mode's show track: the current team's main track prepared and loaded
// into the main player before the performance.
#include "main/desktop_page_state.h"

#include <QPointer>

#include <exception>

// Compares the stored team id and path with the current ones on each call, so a changed selection
// or another loaded file makes the answer false without any field being cleared.
bool KorvantoDesktopPageState::_competitionTrackReady() const {
    if (!_competitionMode || _competitionPreparing) {
        return false;
    }
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || team->track().trimmed().isEmpty()) {
        return false;
    }
    // An empty stored path must not count as a match, even when no path is loaded.
    return _competitionReadyTeamId == team->id() && _competitionReadyPath.has_value() &&
           _competitionReadyPath == _loadedMainPath;
}

void KorvantoDesktopPageState::_invalidateCompetitionTrackReady() {
    _competitionReadyTeamId.reset();
    _competitionReadyPath.reset();
    if (_competitionMode) {
        _requestRebuild();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_prepareCompetitionTrack() {
    // Numbers this run: if run 1 is still waiting when run 2 starts, run 1 later finds 1 != 2 and
    // leaves the fields to run 2.
    const int generation = ++_competitionPrepareGeneration;
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || team->track().trimmed().isEmpty()) {
        _competitionPreparing = false;
        _competitionReadyTeamId.reset();
        _competitionReadyPath.reset();
        _requestRebuild();
        co_return;
    }
    _competitionPreparing = true;
    _competitionReadyTeamId.reset();
    _competitionReadyPath.reset();
    _requestRebuild();
    QPointer<KorvantoDesktopPageState> self(this);
    bool ready = false;
    try {
        ready = co_await _prepareCurrentMainTrackAudio();
        if (ready && self) {
            ready = co_await _ensureMainTrackLoaded();
        }
    } catch (const std::exception&) {
        ready = false;
    }
    // self is tested first, because the other two operands read members of an object that may have
    // gone during the awaits.
    if (!self || !_mounted || generation != _competitionPrepareGeneration) {
        co_return;
    }
    const std::optional<KvoTeam> current = _currentTeam();
    if (!current || current->id() != team->id()) {
        co_return;
    }
    _competitionPreparing = false;
    if (ready) {
        _competitionReadyTeamId = team->id();
        // Read only after the load has finished, so it names the file the player now holds.
        _competitionReadyPath = _loadedMainPath;
    } else {
        _competitionReadyTeamId.reset();
        _competitionReadyPath.reset();
    }
    _requestRebuild();
}
