#pragma once

#include "server/kvo_remote_device_info.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <optional>

class KvoClock;

// The state of the devices dialog "Verbundene Remotes": the list shown (first the one it was opened
// with), the loading flag and the message line. The list changes only by its refresh.
class KvoRemoteDevicesDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the control center")
    // One map per device: KvoRemoteDeviceInfo::toVariantMap with `lastSeenLabel`.
    Q_PROPERTY(QVariantList remotes READ remotes NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The message line; null when there is none.
    Q_PROPERTY(QVariant message READ message NOTIFY changed)

public:
    using Fetch = std::function<QCoro::Task<KvoRemoteDeviceList>()>;
    using SetMaster = std::function<QCoro::Task<>(KvoRemoteDeviceInfo device, bool master)>;
    // Runs a task nobody awaits.
    using StartUnawaited = std::function<void(QCoro::Task<>)>;

    KvoRemoteDevicesDialogState(KvoRemoteDeviceList remotes, Fetch fetch, SetMaster setMaster,
                                StartUnawaited startUnawaited, KvoClock& clock, QObject* parent = nullptr);

    QVariantList remotes() const;
    const KvoRemoteDeviceList& devices() const { return m_remotes; }
    bool loading() const { return m_loading; }
    QVariant message() const { return m_message ? QVariant(*m_message) : QVariant(); }

    // The refresh, with an optional device to compare.
    QCoro::Task<> _refresh(std::optional<KvoRemoteDeviceInfo> compare = std::nullopt);
    // The master button: sets or clears the master, then refreshes comparing this device; a failed
    // change shows nothing and does not refresh.
    QCoro::Task<> _toggleMaster(KvoRemoteDeviceInfo device);

    // For the view: the header's refresh, the address chip's double tap (by id), the master button.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshComparing(const QString& deviceId);
    Q_INVOKABLE void toggleMaster(const QString& deviceId);
    // The dialog closed: later results are dropped and the state goes.
    Q_INVOKABLE void dismiss();
    bool shown() const { return m_shown; }

Q_SIGNALS:
    void changed();

private:
    std::optional<KvoRemoteDeviceInfo> device(const QString& id) const;

    KvoRemoteDeviceList m_remotes;
    Fetch m_fetch;
    SetMaster m_setMaster;
    StartUnawaited m_startUnawaited;
    KvoClock& m_clock;
    bool m_loading = false;
    std::optional<QString> m_message{};
    bool m_shown = true;
};
