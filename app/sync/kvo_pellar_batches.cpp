/*
 * Packs events greedily into parts: an event joins the current part unless it would pass a limit,
 * and then it opens the next one.
 */
#include "kvo_pellar_batches.h"

std::vector<std::vector<KvoJson>> kvoSplitPellarBatch(std::vector<KvoJson> events, int maxEvents,
                                                      qint64 maxBytes) {
    std::vector<std::vector<KvoJson>> parts;
    std::vector<KvoJson> current;
    qint64 currentBytes = 0;
    for (KvoJson& event : events) {
        const qint64 bytes = kvoJsonCompact(event).size();
        // With maxBytes 100, events of 60, 50 and 120 bytes give three parts. The 120 passes
        // because the limits are applied to a non-empty part only.
        const bool full = static_cast<int>(current.size()) >= maxEvents || currentBytes + bytes > maxBytes;
        if (!current.empty() && full) {
            parts.push_back(std::move(current));
            current = {};
            currentBytes = 0;
        }
        current.push_back(std::move(event));
        currentBytes += bytes;
    }
    if (!current.empty()) {
        parts.push_back(std::move(current));
    }
    return parts;
}
