/*
 * Completes one outcome, shared through outcome(), from whichever end comes: save() with the
 * trimmed text, cancel() or the destructor with none. A blank text leaves the dialog waiting.
 */
#include "kvo_remote_name_dialog_state.h"

KvoRemoteNameDialogState::KvoRemoteNameDialogState(QObject* parent)
    : QObject(parent), m_outcome(std::make_shared<KvoDialogOutcome<QString>>()) {}

KvoRemoteNameDialogState::~KvoRemoteNameDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoRemoteNameDialogState::save(const QString& text) {
    const QString name = text.trimmed();
    if (!name.isEmpty()) {
        m_outcome->complete(name);
    }
}

void KvoRemoteNameDialogState::cancel() {
    m_outcome->complete(std::nullopt);
}
