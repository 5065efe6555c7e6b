#pragma once

#include "kvo_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The pointer kinds the status pill tells apart.
enum class KvoPointerKind { mouse, touch, stylus, invertedStylus, trackpad, other };

// The kind of a pointing device from its QInputDevice::DeviceType and QPointingDevice::PointerType.
KvoPointerKind kvoPointerKindOf(int deviceType, int pointerType);

// The state of a collapsible status pill: hover, touch expansion with its 4 s collapse timer, and
// the tap rule that lets a finger reveal the label before a second tap runs the action.
class KvoCollapsiblePillState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool collapsible READ collapsible WRITE setCollapsible NOTIFY collapsibleChanged)
    Q_PROPERTY(bool hasAction READ hasAction WRITE setHasAction NOTIFY hasActionChanged)
    // Without a clock the pill uses the real one.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY stateChanged)
    Q_PROPERTY(bool touchExpanded READ touchExpanded NOTIFY stateChanged)
    Q_PROPERTY(bool detailsVisible READ detailsVisible NOTIFY stateChanged)
    Q_PROPERTY(bool interactive READ interactive NOTIFY interactiveChanged)
    Q_PROPERTY(bool collapseTimerActive READ collapseTimerActive NOTIFY stateChanged)

public:
    static constexpr int collapseDelayMs = 4000;

    explicit KvoCollapsiblePillState(QObject* parent = nullptr);
    ~KvoCollapsiblePillState() override;

    bool collapsible() const { return m_collapsible; }
    void setCollapsible(bool collapsible);
    bool hasAction() const { return m_hasAction; }
    void setHasAction(bool hasAction);
    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);

    bool hovered() const { return m_hovered; }
    bool touchExpanded() const { return m_touchExpanded; }
    bool detailsVisible() const { return !m_collapsible || m_hovered || m_touchExpanded; }
    bool interactive() const { return m_collapsible || m_hasAction; }
    bool collapseTimerActive() const;
    std::optional<KvoPointerKind> lastPointerKind() const { return m_lastPointerKind; }

    // Hover changes count only on a collapsible pill.
    Q_INVOKABLE void setHovered(bool hovered);
    // A pointer went down on the pill.
    Q_INVOKABLE void pointerDown(int deviceType, int pointerType);
    void pointerDown(KvoPointerKind kind);
    // A tap was recognised; returns whether the pill's action is to run now.
    Q_INVOKABLE bool handleTap();

Q_SIGNALS:
    void collapsibleChanged();
    void hasActionChanged();
    void clockChanged();
    void stateChanged();
    void interactiveChanged();

private:
    void startCollapseTimer();
    void cancelCollapseTimer();
    void setTouchExpanded(bool expanded);

    bool m_collapsible = false;
    bool m_hasAction = false;
    bool m_hovered = false;
    bool m_touchExpanded = false;
    std::optional<KvoPointerKind> m_lastPointerKind;
    QPointer<KvoUiClock> m_clock;
    std::unique_ptr<KvoClock> m_ownClock;
    std::unique_ptr<KvoTimer> m_collapseTimer;
};
