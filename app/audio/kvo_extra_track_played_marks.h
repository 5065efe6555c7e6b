#pragma once

#include "util/kvo_ordered_map.h"

#include <cstdint>

// The played threshold of extra tracks: clamped to 5..50 and snapped to steps of 5.
int kvoNormalizeExtraTrackPlayedThresholdPercent(int value);

// Drops the marks (time points in microseconds) older than now minus the visible minutes; a mark
// exactly at that limit stays.
void kvoPrunePlayedExtraTracks(KvoOrderedMap<std::int64_t>& marks, std::int64_t nowMicros,
                               int visibleMinutes);
