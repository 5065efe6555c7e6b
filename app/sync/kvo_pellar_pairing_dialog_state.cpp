/*
 * Holds one pairing question and passes the user's answer to the shared outcome. The texts are
 * chosen once in the constructor, and a later change of language does not reach an open dialog.
 * Destruction without an answer completes the outcome with none.
 */
#include "kvo_pellar_pairing_dialog_state.h"

KvoPellarPairingDialogState::KvoPellarPairingDialogState(const QString& hostName, const QString& address,
                                                         bool automaticPossible, bool english,
                                                         QObject* parent)
    : QObject(parent), m_texts(kvoPellarPairingTexts(hostName, address, english)),
      m_automaticPossible(automaticPossible),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoPellarPairingChoice>>()) {}

KvoPellarPairingDialogState::~KvoPellarPairingDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoPellarPairingDialogState::decline() {
    m_outcome->complete(KvoPellarPairingChoice::decline);
}

void KvoPellarPairingDialogState::connectForSession() {
    m_outcome->complete(KvoPellarPairingChoice::session);
}

void KvoPellarPairingDialogState::connectAutomatically() {
    // Checked here as well as offered through automaticEnabled, so a stray call leaves the
    // question open instead of answering it.
    if (m_automaticPossible) {
        m_outcome->complete(KvoPellarPairingChoice::automatic);
    }
}
