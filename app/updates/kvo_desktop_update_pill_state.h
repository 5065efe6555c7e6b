#pragma once

#include "kvo_desktop_update.h"
#include "widgets/kvo_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The update pill's state: checks once each time the pill is put on screen (check()), and holds
// the update that came back. Failures leave it without an update.
class KvoDesktopUpdatePillState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KvoUiClock* uiClock READ uiClock WRITE setUiClock NOTIFY uiClockChanged)
    Q_PROPERTY(bool available READ available NOTIFY updateChanged)
    Q_PROPERTY(QString version READ version NOTIFY updateChanged)

public:
    explicit KvoDesktopUpdatePillState(QObject* parent = nullptr);

    KvoUiClock* uiClock() const { return m_uiClock; }
    void setUiClock(KvoUiClock* clock);
    bool available() const { return m_update.has_value(); }
    QString version() const { return m_update ? m_update->version : QString(); }

    // The policy of the check; the build's own unless a test sets another.
    void setPolicy(KvoUpdatePolicy policy) { m_policy = std::move(policy); }

    Q_INVOKABLE void check();
    // Opens the update's address in the browser; failures are ignored.
    Q_INVOKABLE void openUpdate() const;

Q_SIGNALS:
    void uiClockChanged();
    void updateChanged();

private:
    QPointer<KvoUiClock> m_uiClock;
    KvoUpdatePolicy m_policy;
    std::optional<DesktopUpdate> m_update;
};
