/*
 * Asks the pairing question through a QML view over a fresh state object and returns the task that
 * yields the choice.
 */
#include "kvo_quick_pellar_pairing_dialogs.h"

#include "kvo_pellar_pairing_dialog_state.h"
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_dialog_view.h"

QCoro::Task<std::optional<KvoPellarPairingChoice>>
KvoQuickPellarPairingDialogs::askPellarPairing(QString hostName, QString address, bool automaticPossible) {
    // The language flag is read anew for each question.
    auto* state = new KvoPellarPairingDialogState(hostName, address, automaticPossible,
                                                  KvoLocaleController::instance().isEnglish(), this);
    return kvoAskDialogView(m_layer, QStringLiteral("PellarPairingDialog.qml"), state, state->outcome());
}
