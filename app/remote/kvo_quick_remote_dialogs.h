#pragma once

#include "kvo_coach_touches.h"
#include "kvo_qr_camera.h"
#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_control_center.h"
#include "kvo_remote_control_center_dialog_state.h"
#include "kvo_remote_name_dialogs.h"
#include "kvo_remote_standalone.h"
#include "kvo_server_selection_views.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <utility>

class KvoClock;

// The remote page's dialogs, all on its one dialog layer under the layer's stacking rule: the name
// dialog, the server switch page and the address page of the remote connect; the cut studio's
// delete dialog with the remote's text and the power dialog; the standalone copy's checklist and
// upload offer; the control center. Each question completes when its view answers or goes; the
// view and its state are then deleted. Without a layer each ends at once unanswered (the
// standalone questions as dismissed) and the control center cannot show. Notices are written to
// the log here; the page's floating notice view shows them. A question that comes unasked waits
// until nothing lies over the page (a dialog of the layer, or a card the page reports) and, with
// a clock given, until the coach has not touched the layer's window for a moment.
class KvoQuickRemoteDialogs final : public QObject,
                                    public KvoRemoteNameDialogs,
                                    public KvoServerSelectionViews,
                                    public KvoRemoteCommandDialogs,
                                    public KvoRemoteStandaloneDialogs,
                                    public KvoRemoteControlCenterView {
    Q_OBJECT
public:
    explicit KvoQuickRemoteDialogs(QObject* parent = nullptr);

    void setDialogLayer(QQuickItem* layer);
    // The clock the quiet time of the coach's touches is measured on; the touches on the layer's
    // window count from here on.
    void setClock(KvoClock& clock);
    // A menu card or another card of the page lies over it (not a dialog of the layer).
    void setPageCovered(bool covered);
    bool pageCovered() const { return m_pageCovered; }
    QQuickItem* dialogLayer() const { return m_layer; }
    // Where the address page's camera frames come from (the system camera when empty).
    void setCameras(KvoQrFrameSourceFactory cameras) { m_cameras = std::move(cameras); }

    // ---- Name, server switch and address page ----
    QCoro::Task<std::optional<QString>> askRemoteName() override;
    QCoro::Task<std::optional<KvoRemoteServerConnection>>
    showServerSelection(KvoServerSelectionPageState* page) override;
    QCoro::Task<std::optional<QString>> scanServerAddress() override;

    // ---- Commands: notices, cut delete, power ----
    void showRemoteNotice(const QString& text) override;
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override;
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override;

    // ---- Standalone copy ----
    QCoro::Task<std::optional<QSet<QString>>> askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection,
                                                                 QString hostName) override;
    QCoro::Task<bool> askStandaloneUpload(QString title, QString text) override;
    QCoro::Task<> untilNoDialogShows() override;

    // ---- Control center: open for as long as its sheet is, showing the given account ----
    void setAccount(KvoRemoteControlCenterAccount account) { m_account = std::move(account); }
    QCoro::Task<> showControlCenter(KvoControlCenter* sheet) override;

Q_SIGNALS:
    void noticeShown(const QString& text);
    void pageCoveredChanged();

private:
    void watchLayerWindow();
    KvoUnaskedQuestionScene unaskedQuestionScene() const;

    QPointer<QQuickItem> m_layer;
    QMetaObject::Connection m_layerWindowWatch;
    std::unique_ptr<KvoCoachTouches> m_touches;
    bool m_pageCovered = false;
    KvoQrFrameSourceFactory m_cameras;
    KvoRemoteControlCenterAccount m_account;
};
