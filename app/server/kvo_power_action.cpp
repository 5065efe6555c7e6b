#include "kvo_power_action.h"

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
            const QString text = kvoReadText(value).trimmed();
            return text.isEmpty() ? QStringLiteral("Remote") : text;
        }
    }
    return QStringLiteral("Remote");
}

int kvoPowerSecondsLeft(std::int64_t deadlineMillis, std::int64_t nowMillis) {
    const std::int64_t left = std::max<std::int64_t>(0, deadlineMillis - nowMillis);
    return static_cast<int>((left + 999) / 1000);
}

KvoPowerCountdown::KvoPowerCountdown(KvoClock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_timer(clock.createTimer()) {
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &KvoTimer::timeout, this, &KvoPowerCountdown::tick);
}

void KvoPowerCountdown::start() {
    m_deadlineMillis = m_clock.nowMillis() + kvoPowerCountdownSeconds * 1000;
    const bool wasDone = m_done;
    m_done = false;
    if (m_secondsLeft != kvoPowerCountdownSeconds) {
        m_secondsLeft = kvoPowerCountdownSeconds;
        Q_EMIT secondsLeftChanged();
    }
    if (wasDone) {
        Q_EMIT doneChanged();
    }
    m_timer->start(kvoPowerCountdownTickMs);
}

void KvoPowerCountdown::stop() {
    m_timer->stop();
}

bool KvoPowerCountdown::takeAction() {
    if (m_done) {
        return false;
    }
    m_done = true;
    Q_EMIT doneChanged();
    return true;
}

void KvoPowerCountdown::tick() {
    const int left = kvoPowerSecondsLeft(m_deadlineMillis, m_clock.nowMillis());
    if (left != m_secondsLeft) {
        m_secondsLeft = left;
        Q_EMIT secondsLeftChanged();
    }
    if (left < 1 && takeAction()) {
        Q_EMIT powerOffDue();
    }
}
