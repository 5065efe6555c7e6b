#include "kvo_eight_count_marking.h"

#include <chrono>
#include <cmath>

std::int64_t roundCutMarkerToNearestSecond(std::int64_t micros) {
    const std::int64_t ms = micros / 1000;
    const std::int64_t seconds = std::llround(static_cast<double>(ms) / 1000.0);
    return seconds * 1'000'000;
}

std::optional<KvoAnchorList> kvoPlaceEightCountMark(const KvoAnchorList& anchors, std::int64_t position) {
    const auto mark =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(position));
    KvoAnchorList next = anchors;
    if (next.isEmpty()) {
        next.append(mark);
        return next;
    }
    const std::int64_t lastMicros = std::chrono::microseconds(next.last()).count();
    if (position < lastMicros) {
        return std::nullopt;
    }
    if (position - lastMicros >= kvoEightCountReplaceWindowMicros) {
        next.append(mark);
    } else {
        next.last() = mark;
    }
    return next;
}
