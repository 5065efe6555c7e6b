#include "kvo_quick_remote_command_dialogs.h"

#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_remote_power_dialog_state.h"
#include "store/kvo_dialog_view.h"

KvoQuickRemoteCommandDialogs::KvoQuickRemoteCommandDialogs(QObject* parent) : QObject(parent) {}

void KvoQuickRemoteCommandDialogs::showRemoteNotice(const QString& text) {
    qInfo("Korvanto: %s", qPrintable(text));
    Q_EMIT noticeShown(text);
}

QCoro::Task<std::optional<bool>> KvoQuickRemoteCommandDialogs::confirmRemoteCutDelete() {
    auto* state = new KvoCutDeleteDialogState(QStringLiteral("Dieser Cut wird auf dem Host entfernt."), this);
    return kvoAskDialogView(m_layer, QStringLiteral("CutDeleteConfirmDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteCommandDialogs::chooseRemotePowerAction() {
    auto* state = new KvoRemotePowerDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemotePowerDialog.qml"), state, state->outcome());
}
