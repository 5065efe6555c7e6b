/*
 * Derives the card's state from its fields alone, with the lock overriding the other controls
 * except pause, which it enables.
 */
#include "kvo_cadenzo_card.h"

#include <algorithm>

KvoCadenzoCardControls kvoCadenzoCardControls(bool hasTrack, bool playing, bool locked, std::int64_t position,
                                              std::int64_t duration) {
    KvoCadenzoCardControls controls;
    // Under a millisecond the duration counts as unknown, which also avoids dividing by zero; a
    // position past the end gives 1.
    controls.progress =
        duration < 1000 ? 0.0
                        : std::clamp(static_cast<double>(position) / static_cast<double>(duration), 0.0, 1.0);
    controls.pickEnabled = !locked;
    controls.clearEnabled = !locked && hasTrack;
    controls.resetEnabled = !locked && !playing && position > 0;
    controls.playActive = hasTrack && !playing && !locked;
    controls.pauseEnabled = playing || locked;
    controls.barsEnabled = !locked;
    controls.barsOpacity = locked ? 0.34 : 1.0;
    return controls;
}
