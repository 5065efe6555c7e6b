/*
 * Builds a default device name from machine name and clock, or reads an earlier one out of the
 * stored JSON state, where an empty answer stands for every way of finding none.
 */
#include "kvo_host_name.h"

#include "store/kvo_preferences.h"
#include "util/kvo_base36.h"
#include "util/kvo_json.h"

#include <QRegularExpression>

QString kvoGenerateDefaultHostName(const QString& machineHostName, std::int64_t nowMillis) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    QString cleaned = machineHostName;
    cleaned.replace(others, QStringLiteral("-"));
    while (cleaned.startsWith(QLatin1Char('-'))) {
        cleaned.remove(0, 1);
    }
    while (cleaned.endsWith(QLatin1Char('-'))) {
        cleaned.chop(1);
    }
    if (cleaned.isEmpty()) {
        cleaned = QStringLiteral("Windows");
    }
    // Current times have eight base 36 digits: "LXABCDEF" becomes "BCDEF" here and "BCDE" below.
    // The suffix so moves on every 36 ms and repeats after 36^5 ms, about 16.8 hours. Shorter
    // values are padded with zeros on the left.
    QString suffix = kvoBase36(nowMillis).toUpper().mid(3);
    suffix = suffix.rightJustified(4, QLatin1Char('0')).left(4);
    return QStringLiteral("Korvanto-") + cleaned + QLatin1Char('-') + suffix;
}

QString kvoReadLegacyHostName(const KvoPreferences& preferences) {
    const QString stored =
        preferences.getString(QStringLiteral("kvo_local_player_state")).value_or(QString());
    if (stored.trimmed().isEmpty()) {
        return {};
    }
    const KvoJsonResult parsed = kvoParseJson(stored.toUtf8());
    if (!parsed.ok() || !parsed.value->is_object()) {
        return {};
    }
    const auto it = parsed.value->find("hostName");
    if (it == parsed.value->end() || !it->is_string()) {
        return {};
    }
    return kvoFromUtf8(it->get<std::string>()).trimmed();
}
