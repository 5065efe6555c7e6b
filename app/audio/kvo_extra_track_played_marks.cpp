/*
 * Normalises the played threshold and removes expired marks in place.
 */
#include "kvo_extra_track_played_marks.h"

#include <algorithm>
#include <cmath>

int kvoNormalizeExtraTrackPlayedThresholdPercent(int value) {
    const int clamped = std::clamp(value, 5, 50);
    // 12 gives 1.4 steps, rounded to 1, so 10; 13 gives 1.6, rounded to 2, so 15.
    const double steps = std::round((clamped - 5) / 5.0);
    return std::min(50, 5 + static_cast<int>(steps) * 5);
}

void kvoPrunePlayedExtraTracks(KvoOrderedMap<std::int64_t>& marks, std::int64_t nowMicros,
                               int visibleMinutes) {
    if (marks.isEmpty()) {
        return;
    }
    // The cast comes first because an int product would overflow from 36 minutes on.
    const std::int64_t limit = nowMicros - static_cast<std::int64_t>(visibleMinutes) * 60'000'000;
    marks.removeIf([limit](const auto& entry) { return entry.second < limit; });
}
