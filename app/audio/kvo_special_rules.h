#pragma once

#include <cstdint>

// The end of a training track: whether the player's end report came too early to be real.

// At most this many premature ends in a row are played over.
inline constexpr int kvoSpecialEarlyEndRetryLimit = 2;

// Whether a reported end is premature: a track over 2 s that ends more than 0.7 s before its
// duration, or a track of at most 2 s that ends less than 2 s after the last start.
bool kvoSpecialEndPremature(std::int64_t positionMs, std::int64_t durationMs, std::int64_t sinceLastStartMs);
