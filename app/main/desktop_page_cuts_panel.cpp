// What the cuts panel needs of the page beyond the cut-list operations and the capture: the busy
// flag of a build and the extra-track section's expansion.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_capture.h"
#include "main/desktop_page_state.h"
#include "model/kvo_extra_tracks_display_preferences.h"

bool KorvantoDesktopPageState::_cutsPanelBusy() const {
    const KvoHostPlaybackState& playback = hostPlayback().state();
    return playback._mainPlaying || playback._isCzPlaying || playback._specialPlaying ||
           _cutCapture->captureStart().has_value();
}

void KorvantoDesktopPageState::_setExtraTracksExpanded(bool expanded) {
    _extraTracksExpanded = expanded;
    _requestRebuild();
    KvoExtraTracksDisplayPreferences::save(m_deps.preferences, expanded);
}
