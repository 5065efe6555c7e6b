/*
 * Drives the moving parts of the cuts panel: scrolling while a cut is dragged near an edge,
 * finding the target of a cut dropped beside the cards, and bringing the active cut into view.
 * Cards register under their index, and both the drop search and the reveal read that table. A
 * drag update sets a speed, a timer applies it tick by tick, and finishing or missing the drop
 * ends it. Reordering and revealing are only requested through signals; the auto-scroll writes the
 * flickable's position itself.
 */
#include "kvo_cuts_panel_state.h"

#include "kvo_cuts_panel_rules.h"
#include "util/kvo_clock.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool hasSize(const QQuickItem* item) {
    return item && item->width() > 0 && item->height() > 0;
}

// Both corners are mapped, so scaling is included; normalizing restores a positive size when a
// mirrored or turned item swaps them.
QRectF globalRect(const QQuickItem& item) {
    return QRectF(item.mapToGlobal(QPointF(0, 0)), item.mapToGlobal(QPointF(item.width(), item.height())))
        .normalized();
}

struct ScrollExtent {
    double offset;
    double min;
    double max;
    double viewport;
};

// The origin need not be 0: origin -40, content 1000 and viewport 600 give offsets from -40 to
// 360. Content shorter than the viewport leaves the origin as the only offset.
ScrollExtent extentOf(const QQuickItem& flickable) {
    const double origin = flickable.property("originY").toDouble();
    const double contentHeight = flickable.property("contentHeight").toDouble();
    const double viewport = flickable.height();
    return {flickable.property("contentY").toDouble(), origin,
            origin + std::max(0.0, contentHeight - viewport), viewport};
}

} // namespace

KvoCutsPanelState::KvoCutsPanelState(QObject* parent) : QObject(parent) {}

KvoCutsPanelState::~KvoCutsPanelState() {
    // The timer goes while the members its tick uses still exist.
    m_autoScrollTimer.reset();
}

KvoClock& KvoCutsPanelState::activeClock() const {
    return kvoClockOr(m_clock);
}

void KvoCutsPanelState::setClock(KvoUiClock* clock) {
    if (clock != m_clock) {
        // A running timer belongs to the old clock; the next drag update near an edge makes one
        // from the new clock.
        stopAutoScroll();
        m_clock = clock;
        Q_EMIT clockChanged();
    }
}

void KvoCutsPanelState::setPanel(QQuickItem* panel) {
    if (panel != m_panel) {
        m_panel = panel;
        Q_EMIT panelChanged();
    }
}

void KvoCutsPanelState::setFlickable(QQuickItem* flickable) {
    if (flickable != m_flickable) {
        m_flickable = flickable;
        Q_EMIT flickableChanged();
    }
}

void KvoCutsPanelState::setTeamId(const QString& teamId) {
    if (teamId == m_teamId) {
        return;
    }
    m_teamId = teamId;
    // Every card of the other team starts afresh.
    m_cutKeys.clear();
    Q_EMIT teamIdChanged();
    // The same index now means a cut of another team, so it is revealed again even though the
    // index has not changed.
    scheduleReveal();
}

void KvoCutsPanelState::setActiveCutIndex(int index) {
    if (index == m_activeCutIndex) {
        return;
    }
    m_activeCutIndex = index;
    Q_EMIT activeCutIndexChanged();
    scheduleReveal();
}

void KvoCutsPanelState::setReorderMode(bool on) {
    if (on != m_reorderMode) {
        m_reorderMode = on;
        Q_EMIT reorderModeChanged();
    }
}

bool KvoCutsPanelState::autoScrolling() const {
    return m_autoScrollTimer && m_autoScrollTimer->isActive();
}

// Keys stay in the order of their first registration, which settles ties in the drop search. If A
// has key 0 and is registered at 1, key 1 holds A and key 0 holds nothing. A negative index adds
// no key but still releases the card from its old one.
void KvoCutsPanelState::registerCard(int index, QQuickItem* card) {
    bool known = false;
    for (auto& [key, item] : m_cutKeys) {
        if (key == index) {
            item = card;
            known = true;
        } else if (item == card) {
            // The card has moved to another index (a cut before it came or went): its old key
            // holds no card until a card takes that index.
            item = nullptr;
        }
    }
    if (!known && index >= 0) {
        m_cutKeys.emplace_back(index, card);
    }
}

QList<int> KvoCutsPanelState::cardKeys() const {
    QList<int> keys;
    for (const auto& entry : m_cutKeys) {
        keys.append(entry.first);
    }
    return keys;
}

void KvoCutsPanelState::handleDragUpdate(QPointF globalPosition) {
    // Stored before the checks, because a missed drop needs the last position even when no
    // scrolling is possible.
    m_lastDragPosition = globalPosition;
    if (!m_reorderMode || !m_flickable || !hasSize(m_panel)) {
        stopAutoScroll();
        return;
    }
    const QPointF local = m_panel->mapFromGlobal(globalPosition);
    setAutoScrollDelta(kvoCutDragAutoScrollSpeed(local.y(), m_panel->height()));
}

void KvoCutsPanelState::setAutoScrollDelta(double delta) {
    m_autoScrollDelta = delta;
    // Just inside the edge zone the speed is still too small: y 119 gives 18 / 120 = 0.15 and
    // stops, y 118 gives 0.3 and scrolls.
    if (!(std::abs(delta) >= kvoCutDragAutoScrollMinSpeed)) {
        stopAutoScroll();
        return;
    }
    // A running timer is kept and reads the new speed at its next tick, so frequent drag updates
    // do not keep postponing it.
    if (!autoScrolling()) {
        m_autoScrollTimer = activeClock().createTimer();
        connect(m_autoScrollTimer.get(), &KvoTimer::timeout, this, [this] { tick(); });
        m_autoScrollTimer->start(autoScrollIntervalMs);
    }
    Q_EMIT autoScrollChanged();
}

// The speed outlasts the drag update that set it, so a pointer held still near an edge keeps
// scrolling until an end is reached.
void KvoCutsPanelState::tick() {
    std::optional<double> target;
    if (m_flickable) {
        const ScrollExtent extent = extentOf(*m_flickable);
        target = kvoCutDragAutoScrollStep(extent.offset, m_autoScrollDelta, extent.min, extent.max);
    }
    if (!target) {
        stopAutoScroll();
        return;
    }
    m_flickable->setProperty("contentY", *target);
}

void KvoCutsPanelState::stopAutoScroll() {
    // Taken before the reset below, so the signal is sent only if there was something to stop, and
    // its receivers already see the stopped state.
    const bool wasRunning = autoScrolling() || m_autoScrollDelta != 0;
    m_autoScrollDelta = 0;
    if (m_autoScrollTimer) {
        m_autoScrollTimer->stop();
        // Released later: a stop can come from the timer's own signal.
        m_autoScrollTimer.release()->deleteLater();
    }
    if (wasRunning) {
        Q_EMIT autoScrollChanged();
    }
}

void KvoCutsPanelState::finishDrag() {
    // Once the position is forgotten, a missed drop reported afterwards finds no target and
    // requests nothing.
    m_lastDragPosition.reset();
    stopAutoScroll();
}

void KvoCutsPanelState::handleDragMissed(int draggedIndex) {
    // Resolved before the position is cleared. The request goes out last, so a receiver that
    // changes the list finds the drag already ended.
    const int target = m_lastDragPosition ? cutIndexAtGlobalPosition(*m_lastDragPosition) : -1;
    m_lastDragPosition.reset();
    stopAutoScroll();
    if (target >= 0 && target != draggedIndex) {
        Q_EMIT reorderRequested(draggedIndex, target);
    }
}

std::vector<std::pair<int, QRectF>> KvoCutsPanelState::laidOutCards() const {
    std::vector<std::pair<int, QRectF>> cards;
    for (const auto& [index, item] : m_cutKeys) {
        if (item && item->window() && item->isVisible() && hasSize(item)) {
            cards.emplace_back(index, globalRect(*item));
        }
    }
    return cards;
}

int KvoCutsPanelState::cutIndexAtGlobalPosition(QPointF globalPosition) const {
    // Without a size the panel stays unset, which skips the test for points outside it.
    std::optional<QRectF> panel;
    if (hasSize(m_panel)) {
        panel = globalRect(*m_panel);
    }
    return kvoCutIndexAtPoint(globalPosition, panel, laidOutCards()).value_or(-1);
}

void KvoCutsPanelState::scheduleReveal() {
    // The flag merges several changes before the next frame, such as a new team and a new index,
    // into one reveal that reads the values current by then.
    if (m_activeCutIndex < 0 || m_revealScheduled || !m_panel || !m_panel->window()) {
        return;
    }
    m_revealScheduled = true;
    QQuickWindow* window = m_panel->window();
    // Once, after the frame that lays out the new cards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::afterAnimating, this,
        [this, connection] {
            disconnect(*connection);
            m_revealScheduled = false;
            runReveal();
        },
        Qt::QueuedConnection);
    // An idle window may draw no frame by itself, and the reveal would then keep waiting.
    window->update();
}

void KvoCutsPanelState::runReveal() {
    const double offset = revealOffset();
    if (!std::isnan(offset)) {
        Q_EMIT revealRequested(offset);
    }
}

double KvoCutsPanelState::revealOffset() const {
    // NaN stands for no offset because 0 and negative numbers can be real ones.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (m_activeCutIndex < 0 || !m_flickable) {
        return none;
    }
    QQuickItem* content = qvariant_cast<QQuickItem*>(m_flickable->property("contentItem"));
    for (const auto& [index, item] : m_cutKeys) {
        if (index != m_activeCutIndex) {
            continue;
        }
        if (!item || !content || !item->window() || !hasSize(item)) {
            return none;
        }
        const ScrollExtent extent = extentOf(*m_flickable);
        // Measured in the content item, so the current scroll position does not matter.
        const double top = item->mapToItem(content, QPointF(0, 0)).y();
        // The alignment shares out the free height: 0 puts the card at the top, 1 at the bottom.
        // With top 1000, viewport 600 and a card 200 high, an alignment of 0.5 would give 800.
        const double target = top - revealAlignment * (extent.viewport - item->height());
        return std::clamp(target, extent.min, extent.max);
    }
    return none;
}
