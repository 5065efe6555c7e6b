#pragma once

#include "model/kvo_segment.h"

#include <optional>

// The index of the playing cut once its list was replaced: the index of the first cut in `after`
// with the sync id of the cut at `activeIndex` in `before`; none when that cut is gone. An index
// that names no cut of `before` is kept as it is.
std::optional<int> kvoFollowActiveCut(const KvoSegmentList& before, const KvoSegmentList& after,
                                      std::optional<int> activeIndex);
