#pragma once

#include "widgets/kvo_ui_clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KvoClock;
class KvoTimer;

// The state of one cuts panel: the cards it has laid out (one per cut index, made the first time an
// index is built and forgotten when another team is shown), the auto-scroll while a cut is dragged
// near the top or bottom edge, where a drop beside every card lands, and the reveal of the playing
// cut. The panel's view owns it; everything else comes in as inputs.
class KvoCutsPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Without a clock the real one drives the auto-scroll.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    // The whole panel (header included); drag positions are read against it.
    Q_PROPERTY(QQuickItem* panel READ panel WRITE setPanel NOTIFY panelChanged)
    // The grid's Flickable.
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    // The shown team's id; "" without a team.
    Q_PROPERTY(QString teamId READ teamId WRITE setTeamId NOTIFY teamIdChanged)
    // The playing cut's index; -1 when none plays.
    Q_PROPERTY(int activeCutIndex READ activeCutIndex WRITE setActiveCutIndex NOTIFY activeCutIndexChanged)
    Q_PROPERTY(bool reorderMode READ reorderMode WRITE setReorderMode NOTIFY reorderModeChanged)
    Q_PROPERTY(double autoScrollDelta READ autoScrollDelta NOTIFY autoScrollChanged)
    Q_PROPERTY(bool autoScrolling READ autoScrolling NOTIFY autoScrollChanged)

public:
    static constexpr int autoScrollIntervalMs = 16;
    static constexpr double revealAlignment = 0.2;

    explicit KvoCutsPanelState(QObject* parent = nullptr);
    ~KvoCutsPanelState() override;

    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);
    QQuickItem* panel() const { return m_panel; }
    void setPanel(QQuickItem* panel);
    QQuickItem* flickable() const { return m_flickable; }
    void setFlickable(QQuickItem* flickable);
    const QString& teamId() const { return m_teamId; }
    void setTeamId(const QString& teamId);
    int activeCutIndex() const { return m_activeCutIndex; }
    void setActiveCutIndex(int index);
    bool reorderMode() const { return m_reorderMode; }
    void setReorderMode(bool on);
    double autoScrollDelta() const { return m_autoScrollDelta; }
    bool autoScrolling() const;

    // A card was built for a cut index, or its card moved there; the first registration of an index
    // makes its key. A key the card held before holds no card from then on; a card whose cut was
    // removed (index -1) holds none at all.
    Q_INVOKABLE void registerCard(int index, QQuickItem* card);
    // The indexes with a key, in the order the keys were made.
    Q_INVOKABLE QList<int> cardKeys() const;

    // A pointer move of a cut drag, in global coordinates.
    Q_INVOKABLE void handleDragUpdate(QPointF globalPosition);
    // A drop no tile accepted: the dragged cut moves to the card nearest the last pointer position.
    Q_INVOKABLE void handleDragMissed(int draggedIndex);
    // A drop a tile accepted (the tile has reported the move itself).
    Q_INVOKABLE void finishDrag();
    Q_INVOKABLE void stopAutoScroll();
    // Sets the auto-scroll speed in pixels per tick; below 0.2 it stops.
    Q_INVOKABLE void setAutoScrollDelta(double delta);

    // The card of the index under a global point, by the drop rule; -1 for none.
    Q_INVOKABLE int cutIndexAtGlobalPosition(QPointF globalPosition) const;

    // Asks for the playing cut to be revealed after the next frame (the view calls it once inserted).
    Q_INVOKABLE void scheduleReveal();
    // The scroll offset that shows the playing cut's card at the reveal alignment; NaN when there is
    // nothing to reveal (no playing cut, no card for it, no scroll view).
    Q_INVOKABLE double revealOffset() const;

Q_SIGNALS:
    void clockChanged();
    void panelChanged();
    void flickableChanged();
    void teamIdChanged();
    void activeCutIndexChanged();
    void reorderModeChanged();
    void autoScrollChanged();
    // A missed drop found another card: the owner's reorder callback is due.
    void reorderRequested(int from, int to);
    // After the frame that followed scheduleReveal: scroll (animated) to this offset.
    void revealRequested(double offset);

private:
    KvoClock& activeClock() const;
    void tick();
    void runReveal();
    std::vector<std::pair<int, QRectF>> laidOutCards() const;

    QPointer<KvoUiClock> m_clock;
    QPointer<QQuickItem> m_panel;
    QPointer<QQuickItem> m_flickable;
    QString m_teamId;
    int m_activeCutIndex = -1;
    bool m_reorderMode = false;
    std::vector<std::pair<int, QPointer<QQuickItem>>> m_cutKeys;
    std::unique_ptr<KvoTimer> m_autoScrollTimer;
    double m_autoScrollDelta = 0;
    std::optional<QPointF> m_lastDragPosition;
    bool m_revealScheduled = false;
};
