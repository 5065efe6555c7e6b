/*
 * Converts frames to milliseconds and back in integers, adding half the divisor to round
 * non-negative values; microseconds are rounded down instead.
 */
#include "kvo_audio_format.h"

std::int64_t kvoFramesToMs(std::int64_t frames, int sampleRate) {
    if (sampleRate <= 0) {
        return 0;
    }
    return (frames * 1000 + sampleRate / 2) / sampleRate;
}

std::int64_t kvoMsToFrames(std::int64_t ms, int sampleRate) {
    return (ms * sampleRate + 500) / 1000;
}

std::int64_t kvoMicrosToFrames(std::int64_t micros, int sampleRate) {
    return micros * sampleRate / 1'000'000;
}
