#pragma once

#include <cstdint>
#include <limits>

// Exact integer quotients for time arithmetic in whole microseconds, where a real quotient would
// lose digits or round differently on another platform.

namespace kvo_int_math_detail {
__extension__ typedef __int128 Wide;

inline std::int64_t saturate(Wide value) {
    constexpr Wide low = std::numeric_limits<std::int64_t>::min();
    constexpr Wide high = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value < low ? low : value > high ? high : value);
}

inline Wide roundDiv(Wide numerator, Wide denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const Wide magnitude = numerator < 0 ? -numerator : numerator;
    Wide rounded = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator) {
        ++rounded;
    }
    return numerator < 0 ? -rounded : rounded;
}
} // namespace kvo_int_math_detail

// numerator / denominator rounded to the nearest integer, halves away from zero.
// The denominator must not be 0.
inline std::int64_t kvoRoundDiv(std::int64_t numerator, std::int64_t denominator) {
    return kvo_int_math_detail::saturate(kvo_int_math_detail::roundDiv(numerator, denominator));
}

// value * factor / denominator rounded like kvoRoundDiv, without overflow in the product; a
// quotient beyond the 64-bit range is saturated. The denominator must not be 0.
inline std::int64_t kvoRoundMulDiv(std::int64_t value, std::int64_t factor, std::int64_t denominator) {
    using kvo_int_math_detail::Wide;
    return kvo_int_math_detail::saturate(
        kvo_int_math_detail::roundDiv(static_cast<Wide>(value) * factor, denominator));
}

// numerator / denominator rounded towards plus infinity. The denominator must be above 0.
inline std::int64_t kvoCeilDiv(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator > 0) ? quotient + 1 : quotient;
}

// numerator / denominator rounded towards minus infinity. The denominator must be above 0.
inline std::int64_t kvoFloorDiv(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator < 0) ? quotient - 1 : quotient;
}
