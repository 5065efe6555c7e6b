#pragma once

#include "kvo_competition_sheets.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The stage's team sheet as a QML view on the page's dialog layer: the call shows the sheet and
// completes when it closes; view and state are then deleted. Without a layer it ends as if
// dismissed.
class KvoQuickCompetitionSheets final : public QObject, public KvoCompetitionSheets {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }

    QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam> teams,
                                                   std::optional<QString> currentId) override;

private:
    QPointer<QQuickItem> m_layer;
};
