/*
 * Spreads a few tapped anchors into a grid of numbered blocks with eight counts each, either as
 * markers for a time window or as the block and count at one position. Both ways filter the
 * anchors, estimate a block length and derive the lead-in with the same helpers, so their block
 * numbers agree. Blocks before the first anchor are extrapolated, blocks between anchors take the
 * real distance, and blocks from the last anchor on use the estimate. All times are whole
 * microseconds, and no state is kept between calls.
 */
#include "eight_count_grid.h"

#include "util/kvo_int_math.h"

#include <algorithm>
#include <cstdint>

namespace {

using Micros = std::int64_t;

// The anchors from 0 to the duration, ascending, each once.
QList<Micros> usableAnchors(const QList<KvoChronoMicros>& anchors, Micros duration) {
    // The result is strictly ascending, so each distance between neighbours is at least 1 and can
    // be divided by. std::unique drops only adjacent duplicates and therefore needs the sort
    // first.
    QList<Micros> usable;
    usable.reserve(anchors.size());
    for (const KvoChronoMicros anchor : anchors) {
        const Micros value = anchor.count();
        if (value >= 0 && value <= duration) {
            usable.append(value);
        }
    }
    std::sort(usable.begin(), usable.end());
    usable.erase(std::unique(usable.begin(), usable.end()), usable.end());
    return usable;
}

// Median of the last three intervals at most, so one mistimed tap among them does not set the
// length. Fewer than two anchors give no estimate.
std::optional<Micros> estimate(const QList<Micros>& anchors) {
    const qsizetype n = anchors.size();
    if (n < 2) {
        return std::nullopt;
    }
    QList<Micros> intervals;
    for (qsizetype i = std::max<qsizetype>(1, n - 3); i < n; ++i) {
        intervals.append(anchors[i] - anchors[i - 1]);
    }
    std::sort(intervals.begin(), intervals.end());
    const qsizetype middle = intervals.size() / 2;
    // Two intervals occur with exactly three anchors: 0 s, 4 s and 8.2 s give 4 s and 4.2 s, hence
    // 4.1 s.
    const Micros median = intervals.size() % 2 == 1
                              ? intervals[middle]
                              : kvoRoundDiv(intervals[middle - 1] + intervals[middle], 2);
    if (median <= 0) {
        return std::nullopt;
    }
    return median;
}

// An absent start stays absent, which leadIn treats differently from 0. The inner max keeps the
// bounds in order for a negative duration.
std::optional<Micros> clampedContentStart(std::optional<KvoChronoMicros> contentStart, Micros duration) {
    if (!contentStart) {
        return std::nullopt;
    }
    return std::clamp<Micros>(contentStart->count(), 0, std::max<Micros>(0, duration));
}

// The lead-in before the first anchor, shared by the marker list and the look-up.
struct LeadIn {
    Micros blocks = 0;      // L
    Micros start = 0;       // S
    Micros blockLength = 0; // G
};

// Fits whole blocks between the content start and the first anchor by stretching them. With a
// first anchor at 10 s, content from 1.8 s and e of 4 s, 8.2 / 4 rounds to 2 blocks of 4.1 s.
LeadIn leadIn(Micros first, Micros e, std::optional<Micros> contentStart) {
    LeadIn lead;
    const bool stretch = contentStart && *contentStart <= first;
    if (stretch) {
        lead.blocks = kvoRoundDiv(first - *contentStart, e);
    } else {
        // Without a usable content start the blocks keep length e and reach back to 0 or before
        // it: 10 s and 4 s give 3 blocks starting at -2 s.
        lead.blocks = kvoCeilDiv(first, e);
    }
    if (stretch && lead.blocks >= 1) {
        lead.start = *contentStart;
        lead.blockLength = kvoRoundDiv(first - *contentStart, lead.blocks);
    } else {
        lead.start = first - e * lead.blocks;
        lead.blockLength = e;
    }
    return lead;
}

int clampCount(Micros count) {
    return static_cast<int>(std::clamp<Micros>(count, 1, 8));
}

// Collects markers block by block and applies all limits in one place, so callers may pass blocks
// that are partly outside. Both window edges are inclusive.
class MarkerCollector {
public:
    MarkerCollector(std::optional<Micros> contentStart, Micros duration, Micros windowStart, Micros upper)
        : m_contentStart(contentStart), m_duration(duration), m_windowStart(windowStart), m_upper(upper) {}

    void addBlock(Micros start, Micros blockDuration, Micros blockNumber, bool extrapolated) {
        for (int count = 1; count <= 8; ++count) {
            // Multiplying before dividing keeps rounding from adding up over the counts: in a
            // block of 4 s, count 3 lies 1 s after the start.
            const Micros position = start + kvoRoundDiv(blockDuration * (count - 1), 8);
            if (position < 0 || (m_contentStart && position < *m_contentStart) || position < m_windowStart ||
                position > m_upper || position > m_duration) {
                continue;
            }
            m_markers.append(KvoEightCountMarker{KvoChronoMicros(position), static_cast<int>(blockNumber),
                                                 count, extrapolated});
        }
    }

    // Whether a block can place no count in the window at all (its counts lie within
    // start..start + length).
    bool outsideWindow(Micros start, Micros blockDuration) const {
        return start > m_upper || start + blockDuration < m_windowStart;
    }

    QList<KvoEightCountMarker> take() {
        std::stable_sort(m_markers.begin(), m_markers.end(),
                         [](const KvoEightCountMarker& a, const KvoEightCountMarker& b) {
                             return a.position < b.position;
                         });
        return std::move(m_markers);
    }

private:
    std::optional<Micros> m_contentStart;
    Micros m_duration;
    Micros m_windowStart;
    Micros m_upper;
    QList<KvoEightCountMarker> m_markers;
};

} // namespace

// Uses the anchors in the given order, without the sorting and filtering of the other two
// functions. Descending anchors give a median that is not positive, and so no result.
std::optional<KvoChronoMicros> kvoEstimatedEightCountDuration(const QList<KvoChronoMicros>& anchors) {
    QList<Micros> values;
    values.reserve(anchors.size());
    for (const KvoChronoMicros anchor : anchors) {
        values.append(anchor.count());
    }
    const std::optional<Micros> e = estimate(values);
    if (!e) {
        return std::nullopt;
    }
    return KvoChronoMicros(*e);
}

QList<KvoEightCountMarker> kvoBuildEightCountMarkers(const QList<KvoChronoMicros>& anchors,
                                                     std::optional<KvoChronoMicros> contentStart,
                                                     KvoChronoMicros duration, KvoChronoMicros windowStart,
                                                     KvoChronoMicros windowEnd) {
    if (anchors.isEmpty() || windowStart >= windowEnd) {
        return {};
    }
    const Micros total = duration.count();
    const QList<Micros> usable = usableAnchors(anchors, total);
    if (usable.isEmpty()) {
        return {};
    }
    const std::optional<Micros> e = estimate(usable);
    // The usable anchors are distinct, so a missing estimate means there is just one. It is shown
    // as block 1, count 1 if the window contains it.
    if (!e) {
        const Micros only = usable.first();
        if (only >= windowStart.count() && only <= windowEnd.count()) {
            return {KvoEightCountMarker{KvoChronoMicros(only), 1, 1, false}};
        }
        return {};
    }

    const std::optional<Micros> cs = clampedContentStart(contentStart, total);
    const LeadIn lead = leadIn(usable.first(), *e, cs);
    const Micros upper = std::min(windowEnd.count(), total);
    MarkerCollector markers(cs, total, windowStart.count(), upper);

    // Lead-in blocks that end before the window are skipped without walking them.
    Micros firstLeadBlock = 0;
    if (lead.blockLength >= 1 && windowStart.count() > lead.start) {
        // Starts one block early as a margin. With a lead-in from -2 s, blocks of 4 s and a window
        // from 9 s, 11 / 4 - 1 gives k = 1, and the check below skips that block.
        firstLeadBlock = std::max<Micros>(0, (windowStart.count() - lead.start) / lead.blockLength - 1);
    }
    for (Micros k = firstLeadBlock; k < lead.blocks; ++k) {
        const Micros start = lead.start + lead.blockLength * k;
        if (lead.blockLength >= 1 && start > upper) {
            break;
        }
        if (!markers.outsideWindow(start, lead.blockLength)) {
            markers.addBlock(start, lead.blockLength, k + 1, true);
        }
    }

    const qsizetype n = usable.size();
    const Micros last = usable.last();
    for (qsizetype j = 0; j + 1 < n && usable[j] <= upper; ++j) {
        // Blocks between anchors are numbered on from the lead-in: after 3 lead-in blocks the
        // first anchor opens block 4.
        const Micros length = usable[j + 1] - usable[j];
        if (length < 1) {
            return markers.take();
        }
        if (!markers.outsideWindow(usable[j], length)) {
            markers.addBlock(usable[j], length, lead.blocks + j + 1, false);
        }
    }
    // From the last anchor on, every block has the estimated length. Blocks that end before the
    // window are skipped without walking them.
    Micros b = 0;
    if (last + *e < windowStart.count()) {
        b = std::max<Micros>(0, (windowStart.count() - last) / *e - 1);
    }
    for (; last + *e * b <= upper; ++b) {
        // The block on the last anchor counts as extrapolated too, because no following anchor
        // fixes its length. The loop ends because e is at least 1.
        markers.addBlock(last + *e * b, *e, lead.blocks + n + b, true);
    }
    return markers.take();
}

// Finds the block by division or by walking the anchors, then takes the count from the share of
// the block already passed. Unlike the marker list, a single anchor gives no result.
std::optional<KvoEightCountPosition> kvoEightCountAtPosition(const QList<KvoChronoMicros>& anchors,
                                                             std::optional<KvoChronoMicros> contentStart,
                                                             KvoChronoMicros position,
                                                             KvoChronoMicros duration) {
    const Micros at = position.count();
    const Micros total = duration.count();
    if (at < 0 || total <= 0) {
        return std::nullopt;
    }
    const QList<Micros> usable = usableAnchors(anchors, total);
    const std::optional<Micros> e = estimate(usable);
    if (usable.isEmpty() || !e) {
        return std::nullopt;
    }
    const std::optional<Micros> cs = clampedContentStart(contentStart, total);
    if (cs && at < *cs) {
        return std::nullopt;
    }
    const LeadIn lead = leadIn(usable.first(), *e, cs);

    if (at < usable.first()) {
        if (lead.blocks < 1 || at < lead.start || lead.blockLength < 1) {
            return std::nullopt;
        }
        // With a lead-in from 1.8 s and blocks of 4.1 s, 7 s falls in block 2; 1.1 s into it, 8.8
        // / 4.1 + 1 gives count 3.
        const Micros b = (at - lead.start) / lead.blockLength;
        if (b < 0 || b >= lead.blocks) {
            return std::nullopt;
        }
        const Micros count = ((at - (lead.start + lead.blockLength * b)) * 8) / lead.blockLength + 1;
        return KvoEightCountPosition{static_cast<int>(b + 1), clampCount(count)};
    }

    const qsizetype n = usable.size();
    qsizetype j = 0;
    // A position exactly on an anchor belongs to the block that anchor opens, with count 1.
    while (j + 1 < n && usable[j + 1] <= at) {
        ++j;
    }
    if (j + 1 < n) {
        const Micros length = usable[j + 1] - usable[j];
        if (length < 1) {
            return std::nullopt;
        }
        const Micros count = ((at - usable[j]) * 8) / length + 1;
        return KvoEightCountPosition{static_cast<int>(lead.blocks + j + 1), clampCount(count)};
    }
    const Micros last = usable.last();
    // With the last anchor at 20 s and e of 4 s, 29 s gives b = 2 and a remainder of 1 s, which is
    // count 3.
    const Micros b = (at - last) / *e;
    const Micros count = ((at - last - *e * b) * 8) / *e + 1;
    return KvoEightCountPosition{static_cast<int>(lead.blocks + n + b), clampCount(count)};
}
