#include "kvo_power_action.h"

#include "kvo_display_name.h"

#include "util/kvo_lenient.h"

#include <algorithm>

bool kvoIsPowerAction(const QString& action) {
    return action == QStringLiteral("poweroff") || action == QStringLiteral("shutdown") ||
           action == QStringLiteral("reboot");
}

KvoPowerCommand kvoPowerCommandFor(const QString& action) {
    return {QStringLiteral("systemctl"),
            {action == QStringLiteral("reboot") ? QStringLiteral("reboot") : QStringLiteral("poweroff")}};
}

bool kvoPowerActionPermitted(const QString& action, bool fromLoopback, bool dialogWasOpen) {
    return kvoIsPowerAction(action) && (fromLoopback || dialogWasOpen);
}

QString kvoPowerDialogSource(const KvoJson& body) {
    for (const char* key : {"cname", "source"}) {
        const KvoJson& value = kvoField(body, key);
        if (!value.is_null()) {
            const QString text = kvoSanitizedRemoteIdentity(kvoReadText(value));
            return text.isEmpty() ? QStringLiteral("Remote") : text;
        }
    }
    return QStringLiteral("Remote");
}

int kvoPowerSecondsLeft(std::int64_t deadlineMillis, std::int64_t nowMillis) {
    const std::int64_t left = std::max<std::int64_t>(0, deadlineMillis - nowMillis);
    return static_cast<int>((left + 999) / 1000);
}
