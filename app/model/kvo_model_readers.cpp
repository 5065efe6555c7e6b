/*
 * Turns loosely typed JSON values into the numbers and text the team records hold. The seconds and
 * marker readers hand back an absent value when nothing usable is there, so the caller chooses the
 * default; the volume and count readers settle it here, parsing into an optional first and then
 * applying fallback and range.
 */
#include "kvo_model_readers.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <climits>
#include <string>

std::optional<double> kvoReadSeconds(const KvoJson& value) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        std::replace(text.begin(), text.end(), ',', '.');
        return kvoParseReal(text);
    }
    return kvoReadDouble(value);
}

std::optional<double> kvoReadMarkerValue(const KvoJson& value) {
    return kvoReadDouble(value);
}

int kvoReadVolumeValue(const KvoJson& value, int fallback) {
    std::optional<double> number;
    if (value.is_number()) {
        // Clamped before rounding so that huge values cannot overflow the integer.
        if (const auto finite = kvoReadDouble(value)) {
            // The bounds lie one outside 0..100, which the last clamp trims: 250 becomes 101 here
            // and 100 at the end.
            number = std::clamp(*finite, -1.0, 101.0);
        }
    } else if (value.is_string()) {
        if (const auto parsed = kvoParseInteger(value.get_ref<const std::string&>())) {
            number = static_cast<double>(std::clamp<std::int64_t>(*parsed, -1, 101));
        }
    }
    // The fallback passes the same clamp, so 120 would come out as 100.
    const std::int64_t result = number ? kvoRoundHalfAwayFromZero(*number).value_or(fallback) : fallback;
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, 100));
}

int kvoReadNonNegativeInt(const KvoJson& value) {
    std::optional<std::int64_t> number;
    if (value.is_number()) {
        if (const auto finite = kvoReadDouble(value)) {
            // INT_MAX fits a double exactly, so rounding cannot pass it.
            number = kvoRoundHalfAwayFromZero(std::clamp(*finite, -1.0, static_cast<double>(INT_MAX)));
        }
    } else if (!value.is_null()) {
        number = kvoParseInteger(kvoToUtf8(kvoReadText(value)));
    }
    return static_cast<int>(std::clamp<std::int64_t>(number.value_or(0), 0, INT_MAX));
}

QString kvoNormalizeTeamMusicSetup(const KvoJson& value) {
    if (kvoReadText(value).trimmed().toLower() == QLatin1String("extended")) {
        return QStringLiteral("extended");
    }
    return QStringLiteral("compact");
}
