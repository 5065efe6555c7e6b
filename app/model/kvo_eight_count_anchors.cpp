/*
 * Converts the "1" counts between stored seconds and whole milliseconds, skipping unusable entries
 * one by one.
 */
#include "kvo_eight_count_anchors.h"

#include "util/kvo_lenient.h"

#include <algorithm>

KvoAnchorList kvoReadEightCountAnchors(const KvoJson& value) {
    KvoAnchorList anchors;
    if (!value.is_array()) {
        return anchors;
    }
    for (const auto& entry : value) {
        if (!entry.is_number()) {
            continue;
        }
        // 0.0625 s is 62.5 ms and becomes 63. The sign is tested after rounding, so -0.0004 s
        // becomes 0 and is kept.
        const auto millis = kvoRoundHalfAwayFromZero(entry.get<double>() * 1000.0);
        if (!millis || *millis < 0) {
            continue;
        }
        anchors.append(std::chrono::milliseconds(*millis));
    }
    // std::unique drops only neighbouring duplicates, hence the sort first.
    std::sort(anchors.begin(), anchors.end());
    anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
    return anchors;
}

KvoJson kvoWriteEightCountAnchors(const KvoAnchorList& anchors) {
    KvoJson list = KvoJson::array();
    for (const auto anchor : anchors) {
        list.push_back(static_cast<double>(anchor.count()) / 1000.0);
    }
    return list;
}
