/*
 * Turns each way a yes-or-no question can end into one completion of a shared outcome, which the
 * asker holds through its own shared pointer and can still read after this object is gone.
 */
#include "kvo_remote_confirm_dialog_state.h"

#include "store/kvo_dialog_outcome.h"

KvoRemoteConfirmDialogState::KvoRemoteConfirmDialogState(QString title, QString text, QString cancelLabel,
                                                         QString confirmLabel, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_text(std::move(text)), m_cancelLabel(std::move(cancelLabel)),
      m_confirmLabel(std::move(confirmLabel)), m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

// Without this completion, whoever awaits an unanswered question would wait on after the page
// dropped it.
KvoRemoteConfirmDialogState::~KvoRemoteConfirmDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoRemoteConfirmDialogState::confirm() {
    m_outcome->complete(true);
}

void KvoRemoteConfirmDialogState::cancel() {
    m_outcome->complete(false);
}

void KvoRemoteConfirmDialogState::dismiss() {
    m_outcome->complete(std::nullopt);
}
