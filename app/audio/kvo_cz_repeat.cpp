/*
 * Reduces a stored repeat value to one of six texts, "Infinity" or "1" to "5".
 */
#include "kvo_cz_repeat.h"

#include "util/kvo_lenient.h"

#include <algorithm>

QString kvoNormalizeCzRepeat(const KvoJson& value) {
    if (value.is_null()) {
        return QStringLiteral("Infinity");
    }
    const QString text = kvoReadText(value);
    if (text == QStringLiteral("∞") || text.compare(QStringLiteral("infinity"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Infinity");
    }
    // "9" becomes 5 and "0" becomes 1.
    const auto parsed = kvoParseInteger(text.toStdString());
    const std::int64_t count = parsed ? std::clamp<std::int64_t>(*parsed, 1, 5) : 1;
    return QString::number(count);
}
