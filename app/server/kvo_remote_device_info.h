#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// One remote as the devices dialog reads it from an entry of the state document's `remotes`.
struct KvoRemoteDeviceInfo {
    QString id{};
    QString name{};
    QString role{};
    QString ip{};
    bool online = false;
    double lastSeen = 0.0; // seconds since the epoch, 0 when unknown

    // The address while the remote is online, else empty.
    QString liveIp() const { return online && !ip.isEmpty() ? ip : QString(); }
    bool master() const { return role == QStringLiteral("master"); }
    // The name "Remote-" and the id's last four characters, or "Remote" without an id.
    static KvoRemoteDeviceInfo fromJson(const KvoJson& map);
    // { id, name, role, ip, liveIp, online, master, lastSeen } for the views.
    QVariantMap toVariantMap() const;

    bool operator==(const KvoRemoteDeviceInfo&) const = default;
};

using KvoRemoteDeviceList = QList<KvoRemoteDeviceInfo>;

// The devices of a state document: every map of its `remotes`, in order; none when that is no list.
KvoRemoteDeviceList kvoRemoteDevicesFromState(const KvoJson& state);

// "online", "zuletzt: unbekannt", "zuletzt: gerade eben", "zuletzt: vor <n> min|h|d".
QString kvoRemoteLastSeenLabel(const KvoRemoteDeviceInfo& device, std::int64_t nowMillis);

// The message after a refresh: "Remote-Liste aktualisiert.", or with a device to compare what the
// new list says of it (by id; the names are those of the device as it was shown).
QString kvoRemoteRefreshMessage(const KvoRemoteDeviceList& fresh,
                                const std::optional<KvoRemoteDeviceInfo>& compare);
