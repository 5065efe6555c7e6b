#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The "1" tile of the eight-count controls marks at the moment of touch, not at release: a press
// marks and remembers it, the completed tap of that press then only forgets it, and a tap that
// came without a press (a keyboard or accessibility activation) marks. A cancelled press only
// forgets. While disabled, presses and taps do nothing.
class KvoEightCountMarkTap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool pointerMarked READ pointerMarked NOTIFY pointerMarkedChanged)

public:
    explicit KvoEightCountMarkTap(QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool pointerMarked() const { return m_pointerMarked; }

    Q_INVOKABLE void pointerDown();
    Q_INVOKABLE void tapCompleted();
    Q_INVOKABLE void tapCancelled();

Q_SIGNALS:
    void enabledChanged();
    void pointerMarkedChanged();
    void markRequested();

private:
    void setPointerMarked(bool marked);

    bool m_enabled = false;
    bool m_pointerMarked = false;
};
