/*
 * Shows a song offer or a plain notice by giving its content to a fresh state object and opening a
 * QML view that ends with that state's outcome.
 */
#include "kvo_quick_pellar_notice_dialogs.h"

#include "kvo_pellar_notice_dialog_states.h"
#include "store/kvo_dialog_view.h"

QCoro::Task<std::optional<KvoPellarSongChoice>>
KvoQuickPellarNoticeDialogs::askSongOffers(KvoPellarSongOfferContent content) {
    auto* state = new KvoPellarSongOfferDialogState(std::move(content), this);
    return kvoAskDialogView(m_layer, QStringLiteral("PellarSongOfferDialog.qml"), state, state->outcome());
}

QCoro::Task<> KvoQuickPellarNoticeDialogs::showNotice(QString title, QString message) {
    auto* state = new KvoPellarNoticeDialogState(std::move(title), std::move(message), this);
    // The outcome is dropped; awaiting it just holds the caller until the notice ends.
    QCoro::Task<std::optional<bool>> showing =
        kvoAskDialogView(m_layer, QStringLiteral("PellarNoticeDialog.qml"), state, state->outcome());
    co_await showing;
}
