#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The tap filter of the extra-track rows' play button: the rows sit in a scrolling list, so a
// finger that moved more than 8 px vertically or more than 18 px in all since it went down is
// scrolling, not tapping. Only the next pointer down clears the verdict.
class KvoWidePlayTapFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool tapCancelled READ tapCancelled NOTIFY tapCancelledChanged)

public:
    static constexpr double maxVerticalTravel = 8.0;
    static constexpr double maxTravel = 18.0;

    using QObject::QObject;

    bool tapCancelled() const { return m_tapCancelled; }

    Q_INVOKABLE void pointerDown(double x, double y);
    Q_INVOKABLE void pointerMove(double x, double y);
    // The button's tap: whether it is to run its action.
    Q_INVOKABLE bool acceptsTap() const { return !m_tapCancelled; }

Q_SIGNALS:
    void tapCancelledChanged();

private:
    void setTapCancelled(bool cancelled);

    std::optional<QPointF> m_downPosition;
    bool m_tapCancelled = false;
};
