#pragma once

#include <cstdint>

// The fade-out of an extra track: short volume steps along an ease-in curve, and when a playing
// extra track counts as played.

struct KvoExtraTrackFadePlan {
    int steps = 1;
    int stepDelayMs = 1;
};

// Steps of about 140 ms: the length in microseconds / 140,000 (at least 1), the delay the length in
// milliseconds / steps (at least 1 ms). 1 s: 7 x 142 ms; 10 s: 71 x 140 ms.
KvoExtraTrackFadePlan kvoExtraTrackFadePlan(int seconds);

// The ease-in timing curve (cubic Bezier through (0.55, 0.055) and (0.675, 0.19)) at t in 0..1.
double kvoFadeEaseIn(double t);

// The volume after step `step` of `steps` from the start volume: (1 - ease(step / steps)) x start.
double kvoExtraTrackFadeVolume(int step, int steps, double startVolume);

// Whether the heard share (whole milliseconds) reached the threshold; never for a duration under 1 ms.
bool kvoExtraTrackPlayedEnough(std::int64_t positionMs, std::int64_t durationMs, int thresholdPercent);
