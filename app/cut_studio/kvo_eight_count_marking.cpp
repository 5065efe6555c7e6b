/*
 * Works out the anchor list a new mark leads to, and the whole second of a cut boundary. Both
 * placing functions measure the signed distance from the last anchor, return nullopt for a mark
 * too far before it, and otherwise let withMark() build a changed copy. The list passed in stays
 * as it was.
 */
#include "kvo_eight_count_marking.h"

#include <chrono>
#include <cmath>

std::int64_t roundCutMarkerToNearestSecond(std::int64_t micros) {
    const std::int64_t ms = micros / 1000;
    const std::int64_t seconds = std::llround(static_cast<double>(ms) / 1000.0);
    return seconds * 1'000'000;
}

namespace {

// The anchors with a mark at `position` (whole milliseconds kept) in place of the last anchor or
// appended.
KvoAnchorList withMark(const KvoAnchorList& anchors, std::int64_t position, bool replaceLast) {
    const auto mark =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(position));
    KvoAnchorList next = anchors;
    if (replaceLast && !next.isEmpty()) {
        next.last() = mark;
    } else {
        next.append(mark);
    }
    return next;
}

// Needs a non-empty list, which both callers check first; a negative result means the mark lies
// before the last anchor.
std::int64_t distanceFromLast(const KvoAnchorList& anchors, std::int64_t position) {
    return position - std::chrono::microseconds(anchors.last()).count();
}

} // namespace

std::optional<KvoAnchorList> kvoPlaceEightCountMark(const KvoAnchorList& anchors, std::int64_t position) {
    if (anchors.isEmpty()) {
        return withMark(anchors, position, false);
    }
    const std::int64_t distance = distanceFromLast(anchors, position);
    if (distance < 0) {
        return std::nullopt;
    }
    // With the last anchor at 10 s, a mark at 11.1 s replaces it and one at 11.2 s is appended.
    return withMark(anchors, position, distance < kvoEightCountReplaceWindowMicros);
}

std::optional<KvoAnchorList> kvoPlaceTimelineEightCountMark(const KvoAnchorList& anchors,
                                                            std::int64_t position) {
    if (anchors.isEmpty()) {
        return withMark(anchors, position, false);
    }
    const std::int64_t distance = distanceFromLast(anchors, position);
    // With the last anchor at 10 s, a mark at 8.8 s is refused, while one at 8.9 s moves the
    // anchor back.
    if (distance <= -kvoEightCountReplaceWindowMicros) {
        return std::nullopt;
    }
    return withMark(anchors, position, distance < kvoEightCountReplaceWindowMicros);
}
