/*
 * Converts between microsecond counts and ISO texts: QDateTime handles calendar and zone at
 * millisecond or second precision, and the finer digits are carried beside it as a remainder that
 * is never negative.
 */
#include "kvo_iso_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

QString kvoIsoFromMicros(std::int64_t micros) {
    const std::int64_t millis = floorDiv(micros, 1000);
    // Flooring keeps this in 0..999 before the epoch too: -1 gives millis -1 and rest 999, so the
    // text ends in .999999.
    const std::int64_t restMicros = micros - millis * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (restMicros != 0) {
        text += QStringLiteral("%1").arg(restMicros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<std::int64_t> kvoMicrosFromIso(const QString& text) {
    // Date, time with optional fraction, optional zone; Qt's own parser reads milliseconds only,
    // so the fraction is taken apart here.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString base = match.captured(1) + QLatin1Char('T') + match.captured(2);
    const QString zone = match.captured(4);
    QDateTime parsed = QDateTime::fromString(base + zone, Qt::ISODate);
    // The pattern checks only the digits' layout; a month 13 gets this far and is rejected here.
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    QString fraction = match.captured(3);
    std::int64_t fractionMicros = 0;
    if (!fraction.isEmpty()) {
        // Padding on the right makes the digits microseconds: "5" becomes 500000, "123456789" is
        // cut to 123456.
        fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
        fractionMicros = fraction.toLongLong();
    }
    return parsed.toMSecsSinceEpoch() * 1000 + fractionMicros;
}
