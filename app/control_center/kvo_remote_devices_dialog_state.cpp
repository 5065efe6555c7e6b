/*
 * Keeps the device list for the dialog and renews it through functions given at construction, so
 * this class does no fetching or master change itself. The view's calls look a device up by id and
 * start a coroutine through m_startUnawaited. Those coroutines may resume after the dialog has
 * closed, so after a wait they check both the object and m_shown before touching any member. The
 * changed signal tells the view to read list, loading flag and message again.
 */
#include "kvo_remote_devices_dialog_state.h"

#include "util/kvo_clock.h"

#include <QPointer>

#include <exception>
#include <utility>

KvoRemoteDevicesDialogState::KvoRemoteDevicesDialogState(KvoRemoteDeviceList remotes, Fetch fetch,
                                                         SetMaster setMaster, StartUnawaited startUnawaited,
                                                         KvoClock& clock, QObject* parent)
    : QObject(parent), m_remotes(std::move(remotes)), m_fetch(std::move(fetch)),
      m_setMaster(std::move(setMaster)), m_startUnawaited(std::move(startUnawaited)), m_clock(clock) {}

QVariantList KvoRemoteDevicesDialogState::remotes() const {
    QVariantList list;
    // One time for the whole list, so the labels of all devices are measured against the same
    // instant.
    const std::int64_t now = m_clock.nowMillis();
    for (const KvoRemoteDeviceInfo& device : m_remotes) {
        QVariantMap map = device.toVariantMap();
        map.insert(QStringLiteral("lastSeenLabel"), kvoRemoteLastSeenLabel(device, now));
        list.append(map);
    }
    return list;
}

QCoro::Task<> KvoRemoteDevicesDialogState::_refresh(std::optional<KvoRemoteDeviceInfo> compare) {
    // The object can be deleted while the fetch is awaited; the guarded pointer then turns null,
    // and members may no longer be used.
    QPointer<KvoRemoteDevicesDialogState> self(this);
    m_loading = true;
    m_message.reset();
    Q_EMIT changed();
    QString failure;
    try {
        KvoRemoteDeviceList fresh = co_await m_fetch();
        if (!self || !m_shown) {
            co_return;
        }
        // The message must be built before the move below, which leaves fresh without its content.
        m_message = kvoRemoteRefreshMessage(fresh, compare);
        m_remotes = std::move(fresh);
        Q_EMIT changed();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    // The failure path arrives here without having checked, so the object is tested again before
    // the message is set.
    if (!self || !m_shown) {
        co_return;
    }
    // Null means no exception was caught. The test is isNull and not isEmpty, so an exception with
    // an empty text still produces the message.
    if (!failure.isNull()) {
        m_message = QStringLiteral("Aktualisieren fehlgeschlagen: ") + failure;
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> KvoRemoteDevicesDialogState::_toggleMaster(KvoRemoteDeviceInfo device) {
    QPointer<KvoRemoteDevicesDialogState> self(this);
    try {
        co_await m_setMaster(device, !device.master());
    } catch (...) {
        co_return;
    }
    if (self && m_shown) {
        // This is the copy taken before the change, so the refresh compares the fresh list with
        // the device's former state.
        co_await _refresh(device);
    }
}

std::optional<KvoRemoteDeviceInfo> KvoRemoteDevicesDialogState::device(const QString& id) const {
    for (const KvoRemoteDeviceInfo& entry : m_remotes) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

void KvoRemoteDevicesDialogState::refresh() {
    m_startUnawaited(_refresh());
}

void KvoRemoteDevicesDialogState::refreshComparing(const QString& deviceId) {
    // An unknown id gives no device, and the call becomes a plain refresh.
    m_startUnawaited(_refresh(device(deviceId)));
}

void KvoRemoteDevicesDialogState::toggleMaster(const QString& deviceId) {
    if (const auto entry = device(deviceId)) {
        m_startUnawaited(_toggleMaster(*entry));
    }
}

void KvoRemoteDevicesDialogState::dismiss() {
    // Cleared at once because deleteLater only acts when control is back in the event loop; a
    // coroutine resuming in between sees the flag, a later one the null pointer.
    m_shown = false;
    deleteLater();
}
