/*
 * Turns a playback position and duration into the numbers and texts of a progress bar, and
 * converts real milliseconds to microseconds. The countdown is worked out first and decides the
 * warning. Intensity and strength are computed only while the warning holds and otherwise keep
 * their zero defaults.
 */
#include "kvo_competition_timeline_values.h"

#include "main/kvo_main_deck_rules.h"
#include "widgets/kvo_time_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::chrono::microseconds kvoStageMicrosFromMs(double ms) {
    if (!std::isfinite(ms)) {
        return std::chrono::microseconds{0};
    }
    // Far beyond any track; keeps the conversion defined.
    constexpr double limit = 1e15;
    // Clamped to 1e15 ms, the product is at most 1e18 µs, which fits a 64-bit integer; casting a
    // larger double would be undefined.
    return std::chrono::microseconds{
        static_cast<std::int64_t>(std::trunc(std::clamp(ms, -limit, limit) * 1000.0))};
}

KvoCompetitionTimelineValues kvoCompetitionTimelineValues(std::chrono::microseconds position,
                                                          std::chrono::microseconds duration, double u) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const std::int64_t p = std::chrono::duration_cast<milliseconds>(position).count();
    const std::int64_t d = std::chrono::duration_cast<milliseconds>(duration).count();
    const microseconds remaining = position < duration ? duration - position : microseconds{0};

    KvoCompetitionTimelineValues values;
    values.progress = kvoMainDeckProgress(p, d);
    values.remainingMs = std::chrono::duration_cast<milliseconds>(remaining).count();
    values.warning = d >= 1 && values.remainingMs > 0 && values.remainingMs <= kvoCompetitionWarningMs;
    if (values.warning) {
        values.intensity = static_cast<double>(kvoCompetitionWarningMs - values.remainingMs) /
                           static_cast<double>(kvoCompetitionWarningMs);
        const double pulse = std::isfinite(u) ? u : 0.0;
        const double a =
            std::clamp(std::sin(2 * std::numbers::pi * pulse * (1 + 2.2 * values.intensity)), -1.0, 1.0);
        // The second factor swings between 0.35 and 1, so the pulse dims but doesn't vanish. With
        // 5 s left and u = 0: intensity 0.5, a = 0, strength 0.45 * 0.675, about 0.30.
        values.strength = (0.16 + 0.58 * values.intensity) * (0.35 + 0.65 * (0.5 + 0.5 * a));
    }
    values.elapsedText = kvo::_formatTime(position);
    values.remainingText = QStringLiteral("-") + kvo::_formatTime(remaining);
    return values;
}
