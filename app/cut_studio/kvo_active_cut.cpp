/*
 * Carries the playing cut's index over to a replaced list by a linear search for its sync id:
 * index 2 in [A, B, C] becomes 0 in [C, A].
 */
#include "kvo_active_cut.h"

std::optional<int> kvoFollowActiveCut(const KvoSegmentList& before, const KvoSegmentList& after,
                                      std::optional<int> activeIndex) {
    if (!activeIndex || *activeIndex < 0 || *activeIndex >= before.size()) {
        return activeIndex;
    }
    const QString& syncId = before.at(*activeIndex).syncId();
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after.at(i).syncId() == syncId) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}
