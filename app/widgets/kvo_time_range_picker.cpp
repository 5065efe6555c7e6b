/*
 * Turns the two cut times a card shows into wheel positions, and the chosen positions back into
 * texts. Setup fixes the track limit in whole seconds and splits both times into minute and
 * second. The caller carries that limit to apply together with the final positions, because
 * nothing is remembered between the two calls.
 */
#include "kvo_time_range_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int kNoTrackMax = 3599;

struct MinuteSecond {
    int minute;
    int second;
};

// Minute and second are limited separately: 3700 s is 61:40, and with 59 as the highest minute it
// becomes 59:40.
MinuteSecond wheelValues(double seconds, int highestMinute) {
    const double minutes = std::floor(seconds / 60.0);
    const double rounded = std::round(seconds);
    const int second = std::clamp(static_cast<int>(std::fmod(rounded, 60.0)), 0, 59);
    // Clamped while still a double, since the minutes of a value near 1e12 would not fit the int
    // cast.
    const int minute = static_cast<int>(std::clamp(minutes, 0.0, static_cast<double>(highestMinute)));
    return {minute, second};
}

QString minutesSeconds(int totalSeconds) {
    return QString::number(totalSeconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

KvoTimeRangePickerSetup kvoTimeRangePickerSetup(const QString& startText, const QString& endText,
                                                std::optional<kvo::Duration> trackDuration) {
    KvoTimeRangePickerSetup setup;
    if (trackDuration && trackDuration->count() >= 1) {
        const std::int64_t whole = trackDuration->count() / 1'000'000;
        setup.maxSeconds = static_cast<int>(std::min<std::int64_t>(whole, std::numeric_limits<int>::max()));
    } else {
        setup.maxSeconds = kNoTrackMax;
    }
    // A track of 125 s offers minutes 0 to 2, one of two hours still stops at 59.
    setup.highestMinute = std::min(setup.maxSeconds / 60, 59);
    // The parsers give whole seconds far below any overflow of the arithmetic here once clamped.
    const double start = std::min(kvo::parseCutTimeInput(startText).value_or(0.0), 1e12);
    const double end = std::min(kvo::parseCutTimeInput(endText).value_or(start), 1e12);
    const MinuteSecond startValues = wheelValues(start, setup.highestMinute);
    const MinuteSecond endValues = wheelValues(end, setup.highestMinute);
    setup.startMinute = startValues.minute;
    setup.startSecond = startValues.second;
    setup.endMinute = endValues.minute;
    setup.endSecond = endValues.second;
    return setup;
}

KvoTimeRangeResult kvoTimeRangePickerApply(int maxSeconds, int startMinute, int startSecond, int endMinute,
                                           int endSecond) {
    const std::int64_t limit = std::max(maxSeconds, 0);
    const auto clampToTrack = [limit](int minute, int second) {
        return std::clamp<std::int64_t>(std::int64_t{minute} * 60 + second, 0, limit);
    };
    std::int64_t start = clampToTrack(startMinute, startSecond);
    std::int64_t end = clampToTrack(endMinute, endSecond);
    // Leaves one second for the end: with a limit of 125, a start of 2:05 becomes 2:04, and an end
    // of 0:30 is then raised to 2:05. With a limit of 0 both stay 0:00.
    if (limit > 0 && start >= limit) {
        start = std::max<std::int64_t>(limit - 1, 0);
    }
    if (start >= end) {
        end = std::min(limit, start + 1);
    }
    return {minutesSeconds(static_cast<int>(start)), minutesSeconds(static_cast<int>(end))};
}

bool kvoTimeRangePickerUsesDialog(double width, double height) {
    return width > height && std::min(width, height) < 700;
}

double kvoTimeRangePickerMaxHeight(double screenHeight) {
    return std::max(screenHeight - 48.0, 260.0);
}
