/*
 * Reads integers from loosely typed command values, with numbers and text taking separate paths
 * that both end clamped to the int range.
 */
#include "kvo_read_command_int.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int clampToInt(std::int64_t value) {
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int kvoReadCommandInt(const KvoJson& value, int fallback) {
    if (value.is_number()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return fallback;
        }
        // Finite numbers beyond 64 bits are clamped like every other out-of-range number.
        const auto rounded = kvoRoundHalfAwayFromZero(number);
        // No rounded value means the number does not fit 64 bits, so its sign picks the limit:
        // 1e300 gives the largest int, -1e300 the smallest.
        return rounded ? clampToInt(*rounded)
                       : (number > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    }
    const auto parsed = kvoParseInteger(kvoReadText(value).toStdString());
    // Text is clamped too: "3000000000" becomes 2147483647.
    return parsed ? clampToInt(*parsed) : fallback;
}

int kvoCommandInt(const KvoJson& command, const char* key, int fallback) {
    return kvoReadCommandInt(kvoField(command, key), fallback);
}
