#pragma once

#include "kvo_remote_command_dialogs.h"
#include "kvo_remote_standalone.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The remote page's questions as QML views on its dialog layer: the cut studio's delete dialog
// with the remote's text, the power dialog, and the standalone copy's checklist and upload offer.
// Each question completes when its view answers or goes; the view and its state are then deleted.
// Without a layer a question ends unanswered (the standalone questions as dismissed). Notices are
// written to the log here; the page's floating notice view shows them.
class KvoQuickRemoteCommandDialogs final : public QObject,
                                           public KvoRemoteCommandDialogs,
                                           public KvoRemoteStandaloneDialogs {
    Q_OBJECT
public:
    explicit KvoQuickRemoteCommandDialogs(QObject* parent = nullptr);

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }

    void showRemoteNotice(const QString& text) override;
    QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() override;
    QCoro::Task<std::optional<QString>> chooseRemotePowerAction() override;
    QCoro::Task<std::optional<QSet<QString>>> askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection,
                                                                 QString hostName) override;
    QCoro::Task<bool> askStandaloneUpload(QString title, QString text) override;
    QCoro::Task<> untilNoDialogShows() override;

Q_SIGNALS:
    void noticeShown(const QString& text);

private:
    QPointer<QQuickItem> m_layer;
};
