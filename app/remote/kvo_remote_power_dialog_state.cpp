/*
 * Turns the user's choice in the power dialog into one word that completes a shared outcome, and
 * completes it with no value when the object is destroyed, so a waiter is always released.
 */
#include "kvo_remote_power_dialog_state.h"

#include "store/kvo_dialog_outcome.h"

KvoRemotePowerDialogState::KvoRemotePowerDialogState(QObject* parent)
    : QObject(parent), m_outcome(std::make_shared<KvoDialogOutcome<QString>>()) {}

KvoRemotePowerDialogState::~KvoRemotePowerDialogState() {
    // Runs after an answered dialog too, so it relies on complete keeping the first result.
    m_outcome->complete(std::nullopt);
}

void KvoRemotePowerDialogState::cancel() {
    m_outcome->complete(QStringLiteral("cancel"));
}

void KvoRemotePowerDialogState::reboot() {
    m_outcome->complete(QStringLiteral("reboot"));
}

void KvoRemotePowerDialogState::powerOff() {
    m_outcome->complete(QStringLiteral("poweroff"));
}
