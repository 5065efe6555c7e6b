#pragma once

#include "model/kvo_segment.h"

#include <QList>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <optional>

class QPainter;

// What the cut studio's timeline canvas shows, in the order the canvas takes it. Times are whole
// microseconds; a duration of 0 or less is unknown.
struct KvoCutStudioTimelinePaint {
    std::int64_t position = 0; // drawn under the centre playhead
    std::int64_t duration = 0;
    KvoSegmentList cuts;
    bool compact = false;
    std::int64_t windowDuration = 40'000'000;
    std::optional<std::int64_t> cue;
    std::optional<QList<double>> peaks; // levels of the whole song
    std::optional<std::chrono::microseconds> contentStart;
    QList<std::chrono::microseconds> anchors; // eight-count "1" anchors
};

// Whether a canvas that shows `old` must paint again for `next`: the times differ, a list is
// another list (shared data, not contents, is compared), or compact, cue or content start differ.
bool kvoCutStudioTimelineShouldRepaint(const KvoCutStudioTimelinePaint& old,
                                       const KvoCutStudioTimelinePaint& next);

// Draws the canvas into [0, size]: time grid, waveform bars, cut bands, eight-count grid, cut
// labels, cue, the shading outside the song and the playhead. Nothing for an empty size.
void kvoPaintCutStudioTimeline(QPainter& painter, const QSizeF& size, const KvoCutStudioTimelinePaint& paint);
