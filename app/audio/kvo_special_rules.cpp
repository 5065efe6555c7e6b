/*
 * Judges a reported end by the time remaining above 2000 ms, otherwise by the time since the
 * start.
 */
#include "kvo_special_rules.h"

bool kvoSpecialEndPremature(std::int64_t positionMs, std::int64_t durationMs, std::int64_t sinceLastStartMs) {
    if (durationMs > 2000) {
        return durationMs - positionMs > 700;
    }
    return sinceLastStartMs < 2000;
}
