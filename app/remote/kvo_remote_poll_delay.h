#pragma once

#include <cstdint>

// The delay before the remote's next state poll, in milliseconds. sinceInteractionMs: time since
// the user last acted on the remote; sincePlaybackMs: time since anything was last seen playing;
// playing: the main track, the count track or a training special plays now.
//   base: 50 ms below 2 s since the interaction, 100 ms below 5 s, 200 ms while playing or within
//   2 min of playback, else 500 ms. Playing: the base. Not playing: 3 s beyond 10 min without
//   interaction, 1500 ms beyond 3 min, at least 800 ms beyond 1 min, else the base.
int nextPollDelay(std::int64_t sinceInteractionMs, std::int64_t sincePlaybackMs, bool playing);
