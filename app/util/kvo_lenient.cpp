/*
 * Turns loosely typed JSON values and texts into numbers, texts and booleans, giving an empty
 * optional or the caller's fallback when nothing fits. Number texts are stripped of blanks first;
 * reals must then pass a grammar check before std::from_chars converts them, while integers go to
 * it almost directly. kvoReadDouble hands strings to kvoParseReal, and kvoReadText leaves reals to
 * kvoCanonicalReal and lists and maps to the compact writer. The one lasting object is the
 * constant null that kvoField returns by reference.
 */
#include "kvo_lenient.h"

#include "kvo_canonical_json.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// The result is a view into the caller's text, not a copy, so it is valid only as long as that
// text; a text of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Checks the whole text against [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool isDecimalReal(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t intDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++intDigits;
    }
    size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "", "+" and "."
    // stop here.
    if (intDigits + fracDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++expDigits;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (expDigits == 0) {
            return false;
        }
    }
    // Leftover characters fail the text: "1.5x" stops at index 3 of 4.
    return i == text.size();
}

} // namespace

const KvoJson& kvoField(const KvoJson& map, const char* key) {
    // Being static, the null outlives the call; a found value is instead a reference into the map
    // and must not be used after the map changes or goes.
    static const KvoJson null;
    if (!map.is_object()) {
        return null;
    }
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

std::optional<double> kvoParseReal(std::string_view text) {
    text = trimmed(text);
    // std::from_chars would also accept "inf" and "nan"; the grammar check keeps them out. It
    // refuses an empty text too, which makes front() below valid.
    if (!isDecimalReal(text)) {
        return std::nullopt;
    }
    bool negative = false;
    // std::from_chars does not take a leading plus, so either sign is cut off here and a minus is
    // put back on return.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A text can fit the grammar and still not fit a double: "1e999" reports a range error and is
    // absent.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> kvoParseInteger(std::string_view text) {
    text = trimmed(text);
    // The plus is skipped because std::from_chars refuses it. It does accept a minus, so without
    // the inner check "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used: "12.0" stops at the point and is absent, as is
    // 9223372036854775808, one past the largest value.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> kvoReadDouble(const KvoJson& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        return kvoParseReal(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<std::int64_t> kvoRoundHalfAwayFromZero(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);
    // 2^63 is exactly representable; everything at or beyond it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) {
        return std::nullopt;
    }
    // The cast is defined only for values in range, so it must follow the check; -2^63 itself fits
    // and passes.
    return static_cast<std::int64_t>(rounded);
}

QString kvoReadText(const KvoJson& value, const QString& fallback) {
    switch (value.type()) {
    case KvoJson::value_t::null:
        return fallback;
    case KvoJson::value_t::string:
        return kvoFromUtf8(value.get_ref<const std::string&>());
    case KvoJson::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case KvoJson::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case KvoJson::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case KvoJson::value_t::number_float: {
        const auto text = kvoCanonicalReal(value.get<double>());
        return text ? QString::fromLatin1(*text) : fallback;
    }
    case KvoJson::value_t::array:
    case KvoJson::value_t::object:
        return QString::fromUtf8(kvoJsonCompact(value));
    case KvoJson::value_t::binary:
    case KvoJson::value_t::discarded:
        return fallback;
    }
    return fallback;
}

bool kvoReadBool(const KvoJson& value, bool fallback) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // Integers and reals are compared alike, so 1 and 1.0 are both true, while 2 or 0.5 gives
        // the fallback.
        const double number = value.get<double>();
        if (number == 1.0) {
            return true;
        }
        if (number == 0.0) {
            return false;
        }
        return fallback;
    }
    if (value.is_string()) {
        std::string text(trimmed(value.get_ref<const std::string&>()));
        // Only A to Z are lowered, independent of the locale: " YES " is trimmed and becomes
        // "yes".
        for (char& ch : text) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
        if (text == "true" || text == "1" || text == "yes") {
            return true;
        }
        if (text == "false" || text == "0" || text == "no") {
            return false;
        }
    }
    return fallback;
}
