/*
 * Interprets the JSON commands of remotes, whose values may arrive as numbers, booleans or text.
 * The readers turn such values into typed arguments, and kvoRemoteCommandAllowed combines the
 * action and the caller's id to guard the actions reserved for the master remote.
 */
#include "kvo_remote_command.h"

#include "kvo_display_name.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>

bool kvoIsMasterOnlyRemoteAction(const QString& action) {
    const QByteArray name = action.toUtf8();
    // The view borrows the bytes of name, which therefore has to outlive the search.
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    return std::find(kvoMasterOnlyRemoteActions.begin(), kvoMasterOnlyRemoteActions.end(), view) !=
           kvoMasterOnlyRemoteActions.end();
}

double kvoReadCommandDouble(const KvoJson& value, double fallback) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : fallback;
    }
    return kvoParseReal(kvoReadText(value).toStdString()).value_or(fallback);
}

bool kvoReadCommandBool(const KvoJson& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // Any number but zero counts as true, 0.5 included.
        return value.get<double>() != 0.0;
    }
    const QString text = kvoReadText(value).trimmed().toLower();
    return text == QStringLiteral("true") || text == QStringLiteral("1") || text == QStringLiteral("yes");
}

// A key that is present with empty text gives an empty string, not none. So an empty "action"
// keeps kvoRemoteCommandAction from falling back to "type".
std::optional<QString> kvoCommandText(const KvoJson& command, const char* key) {
    const KvoJson& value = kvoField(command, key);
    if (value.is_null()) {
        return std::nullopt;
    }
    return kvoReadText(value);
}

QString kvoRemoteCommandAction(const KvoJson& command) {
    return kvoCommandText(command, "action").value_or(kvoCommandText(command, "type").value_or(QString()));
}

QString kvoRemoteCommandCallerId(const KvoJson& command) {
    return kvoSanitizedRemoteIdentity(
        kvoCommandText(command, "cid").value_or(kvoCommandText(command, "id").value_or(QString())));
}

bool kvoRemoteCommandAllowed(const KvoJson& command, const QString& masterRemoteId) {
    // While no master is set, every remote may run every action.
    if (masterRemoteId.isEmpty() || !kvoIsMasterOnlyRemoteAction(kvoRemoteCommandAction(command))) {
        return true;
    }
    const QString caller = kvoRemoteCommandCallerId(command);
    // The caller's id is sanitised, so masterRemoteId has to be in the same form to match.
    return !caller.isEmpty() && caller == masterRemoteId;
}

std::int64_t kvoSeekMillisFromSeconds(double seconds) {
    // std::clamp would pass NaN on unchanged, so it is caught first; infinities give 0 too, not
    // the limit.
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // Far beyond any track; clamped so the millisecond count stays representable.
    constexpr double limitSeconds = 9.0e12;
    // At the limit the product is 9.0e15, still below 2^53, so a double holds each whole
    // millisecond exactly.
    return kvoRoundHalfAwayFromZero(std::clamp(seconds, -limitSeconds, limitSeconds) * 1000.0).value_or(0);
}
