/*
 * Runs the update check as a detached coroutine and keeps its result for QML. check() passes
 * runCheck a guarded pointer to the pill, a copy of the policy and a callback; a found update
 * comes back through that callback, and openUpdate() then uses what it stored.
 */
#include "kvo_desktop_update_pill_state.h"

#include <QDesktopServices>

namespace {

// Unawaited: catches everything at its top; a result for a pill that is gone is dropped.
QCoro::Task<> runCheck(QPointer<KvoDesktopUpdatePillState> pill, KvoClock* clock, KvoUpdatePolicy policy,
                       std::function<void(KvoDesktopUpdatePillState&, DesktopUpdate)> apply) {
    try {
        std::optional<DesktopUpdate> update = co_await checkDesktopUpdate(*clock, std::move(policy));
        // No result changes nothing: an update found by an earlier check stays.
        if (pill && update) {
            apply(*pill, std::move(*update));
        }
    } catch (...) {
    }
}

} // namespace

KvoDesktopUpdatePillState::KvoDesktopUpdatePillState(QObject* parent)
    : QObject(parent), m_policy(kvoBuildUpdatePolicy()) {}

void KvoDesktopUpdatePillState::setUiClock(KvoUiClock* clock) {
    if (m_uiClock != clock) {
        m_uiClock = clock;
        Q_EMIT uiClockChanged();
    }
}

void KvoDesktopUpdatePillState::check() {
    if (!m_uiClock) {
        return;
    }
    runCheck(QPointer<KvoDesktopUpdatePillState>(this), &m_uiClock->clock(), m_policy,
             [](KvoDesktopUpdatePillState& pill, DesktopUpdate update) {
                 // Written as a lambda of a member, which may reach the private m_update; runCheck
                 // itself may not.
                 pill.m_update = std::move(update);
                 Q_EMIT pill.updateChanged();
             });
}

void KvoDesktopUpdatePillState::openUpdate() const {
    if (m_update) {
        QDesktopServices::openUrl(m_update->url);
    }
}
