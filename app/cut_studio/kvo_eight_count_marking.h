#pragma once

#include "model/kvo_eight_count_anchors.h"

#include <cstdint>
#include <optional>

// Rules of the live marking in the cut studio: where a tapped "1" goes, and how a captured cut
// boundary becomes whole seconds. Times are microseconds.

// The duration's whole milliseconds (finer parts dropped), rounded to whole seconds with halves
// away from zero: 12.499 s gives 12 s, 12.5 s gives 13 s.
std::int64_t roundCutMarkerToNearestSecond(std::int64_t micros);

// A tap closer than this to the last anchor moves that anchor instead of adding one.
inline constexpr std::int64_t kvoEightCountReplaceWindowMicros = 1'200'000;

// The anchors after a tap at `position` (already clamped to the track): appended when the list is
// empty or the tap lies at least 1.2 s after the last anchor, replacing the last anchor when it lies
// less than 1.2 s after it; none (refused) when it lies before the last anchor.
std::optional<KvoAnchorList> kvoPlaceEightCountMark(const KvoAnchorList& anchors, std::int64_t position);

// The anchors after a mark of the timeline's own "1" button: appended when the list is empty or
// the mark lies at least 1.2 s after the last anchor; replacing the last anchor when it lies less
// than 1.2 s from it on either side; none (ignored, without a notice) when it lies 1.2 s or more
// before it. Unlike kvoPlaceEightCountMark, a mark just before the last anchor still moves it.
std::optional<KvoAnchorList> kvoPlaceTimelineEightCountMark(const KvoAnchorList& anchors,
                                                            std::int64_t position);
