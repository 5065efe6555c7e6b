#pragma once

#include "kvo_server_scanner_page_state.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The latest camera frame of an address page, scaled to fit the item, on black.
class KvoCameraFrameView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KvoServerScannerPageState* pageState READ pageState WRITE setPageState NOTIFY pageStateChanged)

public:
    explicit KvoCameraFrameView(QQuickItem* parent = nullptr);

    KvoServerScannerPageState* pageState() const { return m_state; }
    void setPageState(KvoServerScannerPageState* state);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void pageStateChanged();

private:
    QPointer<KvoServerScannerPageState> m_state;
    QMetaObject::Connection m_frames;
};
