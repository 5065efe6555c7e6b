#pragma once

#include "kvo_competition_sheets.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The stage's team sheet and exit question as QML views on the page's dialog layer: a call shows
// its view and completes when it closes; view and state are then deleted. Without a layer it ends
// as if dismissed.
class KvoQuickCompetitionSheets final : public QObject, public KvoCompetitionSheets {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }

    QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam> teams,
                                                   std::optional<QString> currentId) override;
    QCoro::Task<std::optional<bool>> confirmExit(bool mainPlaying) override;

private:
    QPointer<QQuickItem> m_layer;
};
