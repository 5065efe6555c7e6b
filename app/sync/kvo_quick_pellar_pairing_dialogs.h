#pragma once

#include "kvo_pellar_pairing.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The pairing dialog as a QML view on the page's dialog layer, in the current language. Without a
// layer the question ends without an answer.
class KvoQuickPellarPairingDialogs final : public QObject, public KvoPellarPairingDialogs {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }

    QCoro::Task<std::optional<KvoPellarPairingChoice>> askPellarPairing(QString hostName, QString address,
                                                                        bool automaticPossible) override;

private:
    QPointer<QQuickItem> m_layer;
};
