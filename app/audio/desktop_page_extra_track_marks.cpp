// Played marks of the extra tracks.
#include "main/desktop_page_state.h"

#include "kvo_extra_track_played_marks.h"

// Hands the marks, the visible minutes and a reference time to the pruning rule; without a time,
// the clock's now counts.
void KorvantoDesktopPageState::_prunePlayedExtraTracks(std::optional<KvoMicros> now) {
    kvoPrunePlayedExtraTracks(_playedExtraTracks, now.value_or(m_clock.nowMicros()),
                              _extraTrackPlayedVisibleMinutes);
}
