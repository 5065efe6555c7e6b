#pragma once

#include <cstdint>

// The delay before the remote's next state poll, in milliseconds. sinceInteractionMs: time since
// the user last acted on the remote; sincePlaybackMs: time since anything was last seen playing;
// playing: the main track, the count track or a training special plays now.
//   base: 50 ms below 2 s since the interaction, 100 ms below 5 s, 200 ms while playing or within
//   2 min of playback, else 500 ms. Playing: the base. Not playing: 3 s beyond 10 min without
//   interaction, 1500 ms beyond 3 min, at least 800 ms beyond 1 min, else the base.
int nextPollDelay(std::int64_t sinceInteractionMs, std::int64_t sincePlaybackMs, bool playing);

// How long after the user last acted on the remote each heartbeat still pulses the status dot.
inline constexpr std::int64_t remoteHeartbeatPulseWindowMs = 60'000;

// Whether a successful heartbeat pulses the status dot: while the remote is in use (acted on within
// the pulse window) or something plays on the host. An idle remote's dot stays still (still green
// while online): every pulse is an animation, and every animated frame redraws the whole window.
bool remoteHeartbeatPulses(std::int64_t sinceInteractionMs, bool playing);
