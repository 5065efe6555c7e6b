#pragma once

#include <QList>

#include <chrono>
#include <optional>

// The eight-count grid: blocks of eight counts laid over the whole track from the marked "1"
// counts (anchors). Between two anchors a block takes their exact distance; before the first
// anchor blocks are laid back towards the start of the music; after the last one they continue
// with an estimated block length. All times are whole microseconds; the functions are pure.

using KvoChronoMicros = std::chrono::microseconds;

// One count of the grid.
struct KvoEightCountMarker {
    KvoChronoMicros position{0};
    int blockNumber = 0;       // from 1 for the first block of the grid
    int count = 0;             // 1 to 8; count 1 of an anchor block lies on its anchor
    bool extrapolated = false; // before the first anchor or from the last anchor on

    friend bool operator==(const KvoEightCountMarker&, const KvoEightCountMarker&) = default;
};

// Block and count at one position.
struct KvoEightCountPosition {
    int blockNumber = 0;
    int count = 0;

    friend bool operator==(const KvoEightCountPosition&, const KvoEightCountPosition&) = default;
};

// The length of one block: the median of the last three intervals of the anchors, taken in the
// order given (an even count of intervals averages the middle two, rounded). Absent with fewer
// than two anchors or a median of 0 or less.
std::optional<KvoChronoMicros> kvoEstimatedEightCountDuration(const QList<KvoChronoMicros>& anchors);

// The counts of the grid within [windowStart, windowEnd] and within the track, by position.
// Only anchors from 0 to the duration count, each once; contentStart (clamped into the track)
// is the start of the audible music: nothing is placed before it.
QList<KvoEightCountMarker> kvoBuildEightCountMarkers(const QList<KvoChronoMicros>& anchors,
                                                     std::optional<KvoChronoMicros> contentStart,
                                                     KvoChronoMicros duration, KvoChronoMicros windowStart,
                                                     KvoChronoMicros windowEnd);

// Block and count at a position, numbered as the markers are; absent where no count can be told
// yet (fewer than two usable anchors, before the content start, before the grid).
std::optional<KvoEightCountPosition> kvoEightCountAtPosition(const QList<KvoChronoMicros>& anchors,
                                                             std::optional<KvoChronoMicros> contentStart,
                                                             KvoChronoMicros position,
                                                             KvoChronoMicros duration);
