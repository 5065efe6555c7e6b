/*
 * Converts between song time and canvas pixels with functions that share no state. The window
 * length sets the scale, positions under a tap or drag are measured against it and then clamped
 * into the song, and the drawing helpers place grid lines, bars and labels on the same scale.
 */
#include "kvo_cut_studio_timeline_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

std::int64_t kvoCutStudioTimelineWindow(int zoomLevel, bool compact) {
    const double base = compact ? 24.0 : 40.0;
    // Level 2 gives 40 / 2.25 = 17.778 s, while level -3 would give 135 s and is held at 120.
    const double seconds = std::clamp(base * std::pow(1.5, -static_cast<double>(zoomLevel)), 6.0, 120.0);
    return std::llround(seconds * 1000.0) * 1000;
}

std::int64_t kvoTimelineClampPosition(std::int64_t position, std::int64_t duration) {
    if (position < 0) {
        return 0;
    }
    if (duration > 0 && position > duration) {
        return duration;
    }
    return position;
}

namespace {

// The window's share of a distance on the canvas, in whole milliseconds (as microseconds).
std::int64_t offsetFor(double distance, double width, std::int64_t window) {
    const double windowMs = static_cast<double>(window / 1000);
    // With a 40 s window on 800 px, a distance of 100 px is 5,000 ms, returned as 5,000,000.
    return std::llround(windowMs * distance / width) * 1000;
}

} // namespace

std::int64_t kvoTimelinePositionAtX(std::int64_t base, std::int64_t window, double x, double width,
                                    std::int64_t duration) {
    // The negated comparison also turns away a NaN width, which would otherwise reach the
    // division.
    if (duration <= 0 || !(width > 0)) {
        return 0;
    }
    return kvoTimelineClampPosition(base + offsetFor(x - width / 2.0, width, window), duration);
}

std::int64_t kvoTimelineDragPosition(std::int64_t startPosition, double startX, double x, double width,
                                     std::int64_t window, std::int64_t duration) {
    if (!(width > 0)) {
        return kvoTimelineClampPosition(startPosition, duration);
    }
    // Subtracting makes a drag to the right go back: 100 px of 800 in a 40 s window is 5 s
    // earlier.
    return kvoTimelineClampPosition(startPosition - offsetFor(x - startX, width, window), duration);
}

double kvoTimelineGridStepMs(double windowMs) {
    static constexpr std::array<double, 8> steps{1, 2, 4, 5, 10, 15, 30, 60};
    for (const double step : steps) {
        // A 40 s window asks for at least 5,000 ms, so 1, 2 and 4 s fail and 5 s is taken.
        if (step * 1000.0 >= windowMs / 8.0) {
            return step * 1000.0;
        }
    }
    return 60'000.0;
}

double kvoTimelineX(double timeMs, double visibleStartMs, double windowMs, double width) {
    return (timeMs - visibleStartMs) / windowMs * width;
}

double kvoTimelineGridLabelLeft(double lineX, double labelWidth, double width) {
    // The inner max keeps the upper bound from dropping below 3 on a narrow canvas, since
    // std::clamp needs ordered bounds.
    return std::clamp(lineX + 4.0, 3.0, std::max(3.0, width - labelWidth - 3.0));
}

double kvoTimelineBarWidth(bool compact) {
    return compact ? 2.0 : 2.5;
}

double kvoTimelineBarStep(bool compact) {
    return kvoTimelineBarWidth(compact) + (compact ? 1.3 : 1.7);
}

int kvoTimelineBarCount(double width, bool compact) {
    // 800 px at a step of 4.2 is 190.5, so 191 bars.
    return std::max(1, static_cast<int>(std::ceil(width / kvoTimelineBarStep(compact))));
}

double kvoTimelineBarX(int index, double width, bool compact) {
    return std::min(width, index * kvoTimelineBarStep(compact) + kvoTimelineBarWidth(compact) / 2.0);
}

KvoTimelineCutLabel kvoTimelineCutLabelKind(double bandWidth, double windowMs, const QString& name) {
    if (bandWidth < 22.0) {
        return KvoTimelineCutLabel::none;
    }
    if (windowMs <= 30'000.0 && !name.trimmed().isEmpty() && bandWidth >= 72.0) {
        return KvoTimelineCutLabel::chip;
    }
    return KvoTimelineCutLabel::number;
}
