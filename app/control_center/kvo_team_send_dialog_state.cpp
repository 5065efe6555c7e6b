/*
 * Holds what the send dialog shows and reports its end through a shared outcome, which close()
 * completes with true.
 */
#include "kvo_team_send_dialog_state.h"

QString kvoTeamSendDialogMessage(int teamCount) {
    const QString scan =
        QStringLiteral("Auf dem empfangenden Gerät „Teams empfangen“ öffnen und diesen QR-Code scannen.");
    return teamCount == 1 ? scan : QString::number(teamCount) + QStringLiteral(" Teams sind bereit. ") + scan;
}

KvoTeamSendDialogState::KvoTeamSendDialogState(KvoTeamSendDialogModel model,
                                               std::function<void()> copyAddress, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_copyAddress(std::move(copyAddress)),
      m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

KvoTeamSendDialogState::~KvoTeamSendDialogState() {
    // A dialog destroyed without close() still completes the outcome, with no value, so that
    // whoever waits for it is not left hanging.
    m_outcome->complete(std::nullopt);
}

void KvoTeamSendDialogState::copyAddress() {
    // After the outcome is done, the button has no effect.
    if (m_copyAddress && !m_outcome->done()) {
        m_copyAddress();
    }
}

void KvoTeamSendDialogState::close() {
    m_outcome->complete(true);
}
