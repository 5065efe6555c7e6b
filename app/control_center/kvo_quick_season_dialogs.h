#pragma once

#include "kvo_season_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The season dialogs as QML views on the page's dialog layer: each call shows its view and
// completes when it closes; view and state are then deleted. Without a layer each ends as if
// dismissed.
class KvoQuickSeasonDialogs final : public QObject, public KvoSeasonDialogs {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }

    QCoro::Task<std::optional<KvoSeasonChangeResult>>
    confirmNewSeason(KvoTeam team, QString initialArchiveLabel, QString initialNewSeasonLabel) override;
    QCoro::Task<std::optional<KvoSeasonArchive>> showHistory(KvoTeam team, QList<KvoSeasonArchive> entries,
                                                             KvoSeasonArchiveDelete deleteArchive) override;
    QCoro::Task<bool> confirmRestore(KvoSeasonArchive archive) override;
    QCoro::Task<bool> confirmDelete(KvoSeasonArchive archive, QObject* context) override;

private:
    QPointer<QQuickItem> m_layer;
};
