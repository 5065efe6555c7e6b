/*
 * Turns a JSON tree into one fixed byte sequence by walking it recursively and appending to a
 * single buffer. Strings and object keys share one escaper, and reals go through kvoCanonicalReal,
 * which refuses non-finite values. A refusal travels up the recursion as false, and
 * kvoCanonicalJson then drops the partial text and returns nothing.
 */
#include "kvo_canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

void appendString(QByteArray& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char ch : text) {
        // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 sequence would be
        // negative and pass the test for control characters below.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0x0f]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

bool appendValue(QByteArray& out, const KvoJson& value) {
    switch (value.type()) {
    case KvoJson::value_t::null:
        out.append("null");
        return true;
    case KvoJson::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        return true;
    case KvoJson::value_t::number_integer:
        out.append(QByteArray::number(value.get<qint64>()));
        return true;
    case KvoJson::value_t::number_unsigned:
        out.append(QByteArray::number(value.get<quint64>()));
        return true;
    case KvoJson::value_t::number_float: {
        const auto text = kvoCanonicalReal(value.get<double>());
        if (!text) {
            return false;
        }
        out.append(*text);
        return true;
    }
    case KvoJson::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return true;
    case KvoJson::value_t::array: {
        out.append('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out.append(',');
            }
            first = false;
            if (!appendValue(out, item)) {
                return false;
            }
        }
        out.append(']');
        return true;
    }
    case KvoJson::value_t::object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            appendString(out, key);
            out.append(':');
            if (!appendValue(out, item)) {
                return false;
            }
        }
        out.append('}');
        return true;
    }
    // Neither kind has a JSON text, so the whole value is refused.
    case KvoJson::value_t::binary:
    case KvoJson::value_t::discarded:
        return false;
    }
    return false;
}

} // namespace

std::optional<QByteArray> kvoCanonicalReal(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    QByteArray out;
    // The sign bit, not a comparison with zero, so that negative zero keeps its sign and becomes
    // "-0.0".
    if (std::signbit(value)) {
        out.append('-');
        value = -value;
    }
    if (value == 0.0) {
        out.append("0.0");
        return out;
    }
    // Shortest round-trip digits in scientific form, e.g. "1.2345e+21".
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string sci(buffer, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int sciExponent = std::stoi(sci.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    // The decimal point belongs after the first n of the k digits: 1234.5 arrives as 1.2345e+03,
    // which gives digits 12345, k = 5 and n = 4.
    const int n = sciExponent + 1; // value = 0.digits * 10^n

    const QByteArray d = QByteArray::fromStdString(digits);
    // A whole number, padded with zeros up to the point: 1500 has digits 15, k = 2 and n = 4, so
    // two zeros follow and the text is 1500.0.
    if (k <= n && n <= 21) {
        out.append(d).append(QByteArray(n - k, '0')).append(".0");
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12345 with n = 4 becomes 1234.5.
        out.append(d.left(n)).append('.').append(d.mid(n));
    } else if (-6 < n && n <= 0) {
        // Below one, -n zeros come before the digits: 0.00012 has digits 12 and n = -3, so three
        // zeros follow the point. The limit is n = -5, which is 0.000001.
        out.append("0.").append(QByteArray(-n, '0')).append(d);
    } else {
        out.append(d.left(1));
        if (k > 1) {
            out.append('.').append(d.mid(1));
        }
        // Back to the exponent of d.ddd form, written without padding: 1.5e-07 has n = -6 and
        // becomes 1.5e-7.
        const int exponent = n - 1;
        out.append(exponent < 0 ? "e-" : "e+")
            .append(QByteArray::number(exponent < 0 ? -exponent : exponent));
    }
    return out;
}

std::optional<QByteArray> kvoCanonicalJson(const KvoJson& value) {
    QByteArray out;
    if (!appendValue(out, value)) {
        return std::nullopt;
    }
    return out;
}
