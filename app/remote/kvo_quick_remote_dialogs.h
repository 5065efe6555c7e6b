#pragma once

#include "kvo_qr_camera.h"
#include "kvo_remote_name_dialogs.h"
#include "kvo_server_selection_views.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The remote page's dialogs on its dialog layer: the name dialog, the server switch page and the
// address page of the remote connect. Without a layer each closes at once without a result.
class KvoQuickRemoteDialogs final : public QObject,
                                    public KvoRemoteNameDialogs,
                                    public KvoServerSelectionViews {
    Q_OBJECT
public:
    explicit KvoQuickRemoteDialogs(QObject* parent = nullptr);

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }
    // Where the address page's camera frames come from (the system camera when empty).
    void setCameras(KvoQrFrameSourceFactory cameras) { m_cameras = std::move(cameras); }

    QCoro::Task<std::optional<QString>> askRemoteName() override;
    QCoro::Task<std::optional<KvoRemoteServerConnection>>
    showServerSelection(KvoServerSelectionPageState* page) override;
    QCoro::Task<std::optional<QString>> scanServerAddress() override;

private:
    QPointer<QQuickItem> m_layer;
    KvoQrFrameSourceFactory m_cameras;
};
