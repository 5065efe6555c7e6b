#pragma once

#include "kvo_pellar_notice_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The Pellar notice and song-offer dialogs as QML views on the page's dialog layer. Without a layer
// the offer dialog ends without a choice and the notice dialog at once.
class KvoQuickPellarNoticeDialogs final : public QObject, public KvoPellarNoticeDialogs {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }

    QCoro::Task<std::optional<KvoPellarSongChoice>> askSongOffers(KvoPellarSongOfferContent content) override;
    QCoro::Task<> showNotice(QString title, QString message) override;

private:
    QPointer<QQuickItem> m_layer;
};
