#include "kvo_read_command_int.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <limits>

namespace {

int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

} // namespace

int kvoReadCommandInt(const KvoJson& value, int fallback) {
    if (value.is_number()) {
        const auto rounded = kvoRoundHalfAwayFromZero(value.get<double>());
        return rounded ? clampToInt(*rounded) : fallback;
    }
    const auto parsed = kvoParseInteger(kvoReadText(value).toStdString());
    return parsed ? clampToInt(*parsed) : fallback;
}
