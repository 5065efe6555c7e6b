// What the cuts panel and the cut-studio workspace need of the page beyond the cut-list
// operations: the busy flag of a build, the extra-track section's expansion and the timeline whose
// position the tool rail's "1" marks at.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"
#include "model/kvo_extra_tracks_display_preferences.h"

bool KorvantoDesktopPageState::_cutsPanelBusy() const {
    const KvoHostPlaybackState& playback = hostPlayback().state();
    return playback._mainPlaying || playback._isCzPlaying || playback._specialPlaying ||
           _cutCaptureStart.has_value();
}

void KorvantoDesktopPageState::_setExtraTracksExpanded(bool expanded) {
    _extraTracksExpanded = expanded;
    _requestRebuild();
    KvoExtraTracksDisplayPreferences::save(m_deps.preferences, expanded);
}

void KorvantoDesktopPageState::_registerCutStudioTimeline(QObject* timelineState) {
    _cutStudioTimelineKey = timelineState;
}
