#include "kvo_quick_remote_dialogs.h"

#include "kvo_remote_name_dialog_state.h"
#include "kvo_server_scanner_page_state.h"
#include "kvo_server_selection_page_state.h"
#include "store/kvo_dialog_view.h"

KvoQuickRemoteDialogs::KvoQuickRemoteDialogs(QObject* parent) : QObject(parent) {}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::askRemoteName() {
    auto* state = new KvoRemoteNameDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoRemoteNameDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<KvoRemoteServerConnection>>
KvoQuickRemoteDialogs::showServerSelection(KvoServerSelectionPageState* page) {
    page->setParent(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoServerSelectionPage.qml"), page, page->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::scanServerAddress() {
    auto* state = new KvoServerScannerPageState(kvoRemoteConnectScannerTexts(), m_cameras, this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemoteServerScannerPage.qml"), state, state->outcome());
}
