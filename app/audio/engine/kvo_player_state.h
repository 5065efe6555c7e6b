#pragma once

#include <QString>

// The states of an audio player.
enum class KvoPlayerState { stopped, playing, paused, completed, disposed };

// "stopped", "playing", "paused", "completed" or "disposed".
QString kvoPlayerStateName(KvoPlayerState state);

// What a player does at the natural end of its source. Only "stop" exists: the player stops at
// the end, reports "completed" and keeps its source and its position at the end.
enum class KvoReleaseMode { stop };
