/*
 * Each question creates a state object, shows the matching QML view with it on the layer and
 * returns the task that yields the state's outcome.
 */
#include "kvo_quick_account_dialogs.h"

#include "kvo_account_dialog_states.h"
#include "store/kvo_dialog_view.h"

KvoQuickAccountDialogs::KvoQuickAccountDialogs(QQuickItem* layer, QObject* parent)
    : QObject(parent), m_layer(layer) {}

QCoro::Task<std::optional<QString>> KvoQuickAccountDialogs::askClubName() {
    // Parented to this object, so the state is deleted with it at the latest.
    auto* state = new KvoCreateClubDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoCreateClubDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<KvoClubMemberRequest>> KvoQuickAccountDialogs::askClubMember(QString clubName,
                                                                                        bool canAddAdmin) {
    auto* state = new KvoAddClubMemberDialogState(std::move(clubName), canAddAdmin, this);
    // m_layer is a QPointer, so a layer destroyed earlier arrives here as null.
    return kvoAskDialogView(m_layer, QStringLiteral("KvoAddClubMemberDialog.qml"), state, state->outcome());
}
