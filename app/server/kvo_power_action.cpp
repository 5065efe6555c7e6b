/*
 * Holds the rules for switching the host off or restarting it. kvoPowerActionVerdict goes through
 * its checks in order and the first that applies sets the verdict, which kvoPowerVerdictError
 * turns into the code for the answer. Nothing here starts a process or keeps state: the dialog's
 * opener and the time come from the caller.
 */
#include "kvo_power_action.h"

#include "kvo_display_name.h"

#include "util/kvo_lenient.h"

#include <algorithm>

bool kvoIsPowerAction(const QString& action) {
    return action == QStringLiteral("poweroff") || action == QStringLiteral("shutdown") ||
           action == QStringLiteral("reboot");
}

// Unknown text also yields "systemctl poweroff", so the action must have passed kvoIsPowerAction
// before.
KvoPowerCommand kvoPowerCommandFor(const QString& action) {
    return {QStringLiteral("systemctl"),
            {action == QStringLiteral("reboot") ? QStringLiteral("reboot") : QStringLiteral("poweroff")}};
}

KvoPowerVerdict kvoPowerActionVerdict(const QString& action, bool fromLoopback, bool dialogWasOpen,
                                      const std::optional<KvoPowerDialogOpener>& opener,
                                      const QString& callerId, const QHostAddress& peer, std::int64_t nowMs) {
    if (!kvoIsPowerAction(action)) {
        return KvoPowerVerdict::notPowerAction;
    }
    if (fromLoopback) {
        return KvoPowerVerdict::run;
    }
    if (!dialogWasOpen) {
        return KvoPowerVerdict::dialogClosed;
    }
    if (!opener || opener->callerId != callerId ||
        !opener->peer.isEqual(peer, QHostAddress::TolerantConversion)) {
        return KvoPowerVerdict::otherCaller;
    }
    // Both times must come from the same monotonic clock. Shown at 10000, a confirmation at 12999
    // is too early and one at 13000 runs.
    if (!opener->shownSinceMs || nowMs - *opener->shownSinceMs < kvoPowerConfirmDelayMs) {
        return KvoPowerVerdict::tooEarly;
    }
    return KvoPowerVerdict::run;
}

const char* kvoPowerVerdictError(KvoPowerVerdict verdict) {
    switch (verdict) {
    case KvoPowerVerdict::run:
    case KvoPowerVerdict::notPowerAction:
        return "";
    case KvoPowerVerdict::dialogClosed:
        return "power_dialog_closed";
    case KvoPowerVerdict::otherCaller:
        return "power_dialog_other_caller";
    case KvoPowerVerdict::tooEarly:
        return "power_dialog_too_early";
    }
    return "";
}

QString kvoPowerDialogSource(const KvoJson& body) {
    // The first key with a non-null value decides: a "cname" that is blank after sanitising gives
    // "Remote" without a look at "source".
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
    // Adding 999 rounds up, so 1 ms left still counts as 1 second and 0 means the deadline is
    // reached.
    return static_cast<int>((left + 999) / 1000);
}
