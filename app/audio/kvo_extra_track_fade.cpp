/*
 * Plans a fade-out and computes the volume at each step, leaving the timing and the player to the
 * caller. kvoExtraTrackFadePlan gives the step count that kvoExtraTrackFadeVolume then takes. The
 * played check is independent of the fade.
 */
#include "kvo_extra_track_fade.h"

#include <algorithm>

namespace {

// One coordinate of a cubic Bezier curve from 0 to 1, used for x and y alike.
double bezier(double s, double p1, double p2) {
    const double r = 1.0 - s;
    return 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s;
}

} // namespace

KvoExtraTrackFadePlan kvoExtraTrackFadePlan(int seconds) {
    const std::int64_t micros = static_cast<std::int64_t>(seconds) * 1'000'000;
    const int steps = std::max<int>(1, static_cast<int>(micros / 140'000));
    // 3 s gives 21 steps of 142 ms; 0 s gives one step of 1 ms.
    const int delay = std::max<int>(1, static_cast<int>(static_cast<std::int64_t>(seconds) * 1000 / steps));
    return {steps, delay};
}

double kvoFadeEaseIn(double t) {
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    // x(s) rises monotonically with s; find the s whose x is t, then take y(s).
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2.0;
        (bezier(mid, 0.55, 0.675) < t ? low : high) = mid;
    }
    return bezier((low + high) / 2.0, 0.055, 0.19);
}

double kvoExtraTrackFadeVolume(int step, int steps, double startVolume) {
    // Ends at exact silence and keeps a step count of 0 from dividing below.
    if (step >= steps) {
        return 0.0;
    }
    return (1.0 - kvoFadeEaseIn(static_cast<double>(step) / steps)) * startVolume;
}

bool kvoExtraTrackPlayedEnough(std::int64_t positionMs, std::int64_t durationMs, int thresholdPercent) {
    if (durationMs < 1) {
        return false;
    }
    // p / d >= percent / 100, in integers.
    return positionMs * 100 >= static_cast<std::int64_t>(thresholdPercent) * durationMs;
}
