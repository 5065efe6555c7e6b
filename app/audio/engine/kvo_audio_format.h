#pragma once

#include <cstdint>

// Sample rate and channel count of interleaved float audio: the output's format, which every
// decoded source of the players is converted to.
struct KvoAudioFormat {
    int sampleRate = 48000;
    int channels = 2;

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    bool operator==(const KvoAudioFormat&) const = default;
};

// Frames to milliseconds and back, rounded to the nearest unit, so that a position in whole
// milliseconds survives the way through frames unchanged.
std::int64_t kvoFramesToMs(std::int64_t frames, int sampleRate);
std::int64_t kvoMsToFrames(std::int64_t ms, int sampleRate);
// Frames played in the given microseconds, rounded down.
std::int64_t kvoMicrosToFrames(std::int64_t micros, int sampleRate);
