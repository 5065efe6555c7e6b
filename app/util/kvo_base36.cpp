/*
 * Writes integers in base 36 by repeated division, filling a buffer from its end; the signed
 * overload adds the sign and leaves the digits to the unsigned one.
 */
#include "kvo_base36.h"

QString kvoBase36(std::uint64_t value) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0) {
        return QStringLiteral("0");
    }
    // The largest 64-bit value takes 13 digits, so this suffices.
    char buffer[16];
    int pos = sizeof buffer;
    while (value > 0) {
        buffer[--pos] = digits[value % 36];
        value /= 36;
    }
    return QString::fromLatin1(buffer + pos, static_cast<qsizetype>(sizeof buffer) - pos);
}

QString kvoBase36(std::int64_t value) {
    if (value < 0) {
        // Negate in unsigned arithmetic so the smallest value does not overflow.
        return QLatin1Char('-') +
               kvoBase36(static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value));
    }
    return kvoBase36(static_cast<std::uint64_t>(value));
}
