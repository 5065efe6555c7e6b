#pragma once

#include "kvo_cut_card_rows.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The cut cards of the cuts panel as a list model: one row per cut of the shown team with the
// card's inputs that do not follow the position. A new team map or new flags change only the rows
// that differ: a new cut is one inserted row, a deleted one a removed row, an edit one changed row,
// so the grid keeps the other cards (and their fields) as they are. Another team resets the model,
// so each team's cards start afresh. Teams cross as the view maps of kvoTeamViewMap (null for no
// team; the remote builds the same maps).
class KvoCutCardsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant team READ team WRITE setTeam NOTIFY teamChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY flagsChanged)
    Q_PROPERTY(bool reorderMode READ reorderMode WRITE setReorderMode NOTIFY flagsChanged)
    Q_PROPERTY(bool cutMarkMode READ cutMarkMode WRITE setCutMarkMode NOTIFY flagsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The one role: the card's inputs as a map (title, startText, endText, number (null outside
    // cut-marking mode), dimmed, pauseEnabled, playEnabled, locateMode, locateEnabled,
    // deleteEnabled, showDragHandle, seekMs, displayName).
    enum Role { cardRole = Qt::UserRole + 1 };
    // New cards behind the last kept one come in pieces of at most this many per turn of the event
    // loop, so a long batch of new cuts does not build all their slots at once.
    static constexpr int insertPiece = 48;

    using QAbstractListModel::QAbstractListModel;

    const QVariant& team() const { return m_team; }
    void setTeam(const QVariant& team);
    bool busy() const { return m_flags.busy; }
    void setBusy(bool busy) { setFlag(&KvoCutsPanelFlags::busy, busy); }
    bool reorderMode() const { return m_flags.reorderMode; }
    void setReorderMode(bool on) { setFlag(&KvoCutsPanelFlags::reorderMode, on); }
    bool cutMarkMode() const { return m_flags.cutMarkMode; }
    void setCutMarkMode(bool on) { setFlag(&KvoCutsPanelFlags::cutMarkMode, on); }
    int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The card of a row as the role gives it; an empty map outside the rows.
    Q_INVOKABLE QVariantMap card(int row) const;

Q_SIGNALS:
    void teamChanged();
    void flagsChanged();
    void countChanged();

private:
    void setFlag(bool KvoCutsPanelFlags::*flag, bool on);
    void update();
    void scheduleCatchUp();

    QVariant m_team;
    QString m_teamId;
    KvoCutsPanelFlags m_flags;
    std::vector<KvoCutCardRow> m_rows;
    bool m_catchUpQueued = false;
};
