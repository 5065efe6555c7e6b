// Readiness of the Brimlo show track.
#include "main/desktop_page_state.h"

void KorvantoDesktopPageState::_invalidateCompetitionTrackReady() {
    _competitionReadyTeamId.reset();
    _competitionReadyPath.reset();
    if (_competitionMode) {
        _requestRebuild();
    }
}
