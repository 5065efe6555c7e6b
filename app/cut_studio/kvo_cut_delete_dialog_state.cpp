/*
 * Each answer ends in complete() on an outcome held by shared pointer, so a waiter can keep it
 * longer than this state lives.
 */
#include "kvo_cut_delete_dialog_state.h"

#include "store/kvo_dialog_outcome.h"

KvoCutDeleteDialogState::KvoCutDeleteDialogState(QObject* parent)
    : QObject(parent), m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

KvoCutDeleteDialogState::KvoCutDeleteDialogState(QString message, QObject* parent)
    : QObject(parent), m_message(std::move(message)), m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

KvoCutDeleteDialogState::~KvoCutDeleteDialogState() {
    // Whoever waits for the answer is not left hanging.
    m_outcome->complete(std::nullopt);
}

void KvoCutDeleteDialogState::confirm() {
    m_outcome->complete(true);
}

void KvoCutDeleteDialogState::cancel() {
    m_outcome->complete(false);
}

void KvoCutDeleteDialogState::dismiss() {
    m_outcome->complete(std::nullopt);
}
