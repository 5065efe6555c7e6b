// Leaving the stage mode for the cut studio: the stage is left without pausing, without a volume
// change and with the show track's readiness kept, so choosing the player panel again returns to
// the stage as it was.
#include "main/desktop_page_state.h"

void KorvantoDesktopPageState::_openCompetitionCuts() {
    _stopSystemVolumeWatch();
    _competitionMode = false;
    _competitionLeftForCuts = true;
    _hostPortraitPanel = KvoHostPanel::cuts;
    _requestRebuild();
}
