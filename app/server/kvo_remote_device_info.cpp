/*
 * Turns the `remotes` list of a state document into device records and builds the German texts
 * shown about them. Missing fields get a fallback, so an incomplete entry still yields a usable
 * device. The text builders work on finished records; the current time is passed in, not read
 * here.
 */
#include "kvo_remote_device_info.h"

#include "util/kvo_lenient.h"

#include <cmath>

KvoRemoteDeviceInfo KvoRemoteDeviceInfo::fromJson(const KvoJson& map) {
    KvoRemoteDeviceInfo device;
    device.id = kvoReadText(kvoField(map, "id"));
    const KvoJson& name = kvoField(map, "name");
    // Only a missing or null name falls back; an empty text is kept as it is. Id "abcdef12"
    // without a name gives "Remote-ef12".
    if (!name.is_null()) {
        device.name = kvoReadText(name);
    } else if (!device.id.isEmpty()) {
        device.name = QStringLiteral("Remote-") + device.id.right(4);
    } else {
        device.name = QStringLiteral("Remote");
    }
    const KvoJson& role = kvoField(map, "role");
    if (!role.is_null()) {
        device.role = kvoReadText(role);
    } else {
        // Without a role the older of the two forms is not assumed: only a real boolean true in
        // `master` gives "master", so a number 1 still reads as follower.
        const KvoJson& master = kvoField(map, "master");
        device.role =
            master.is_boolean() && master.get<bool>() ? QStringLiteral("master") : QStringLiteral("follower");
    }
    device.ip = kvoReadText(kvoField(map, "ip"));
    const KvoJson& online = kvoField(map, "online");
    device.online = online.is_boolean() && online.get<bool>();
    device.lastSeen = kvoReadDouble(kvoField(map, "lastSeen")).value_or(0.0);
    return device;
}

QVariantMap KvoRemoteDeviceInfo::toVariantMap() const {
    return {{QStringLiteral("id"), id},           {QStringLiteral("name"), name},
            {QStringLiteral("role"), role},       {QStringLiteral("ip"), ip},
            {QStringLiteral("liveIp"), liveIp()}, {QStringLiteral("online"), online},
            {QStringLiteral("master"), master()}, {QStringLiteral("lastSeen"), lastSeen}};
}

KvoRemoteDeviceList kvoRemoteDevicesFromState(const KvoJson& state) {
    KvoRemoteDeviceList devices;
    const KvoJson& remotes = kvoField(state, "remotes");
    if (!remotes.is_array()) {
        return devices;
    }
    for (const KvoJson& entry : remotes) {
        if (entry.is_object()) {
            devices.append(KvoRemoteDeviceInfo::fromJson(entry));
        }
    }
    return devices;
}

QString kvoRemoteLastSeenLabel(const KvoRemoteDeviceInfo& device, std::int64_t nowMillis) {
    if (device.online) {
        return QStringLiteral("online");
    }
    // Written as a negated comparison so that NaN also counts as unknown and never reaches
    // llround.
    if (!(device.lastSeen > 0)) {
        return QStringLiteral("zuletzt: unbekannt");
    }
    const auto seenMillis = static_cast<std::int64_t>(std::llround(device.lastSeen * 1000.0));
    // The divisions below cut off: an age of 5'400'000 ms is 90 minutes, 1 hour and 0 days, so the
    // label says "vor 1 h". A time ahead of the host's clock gives a negative age and falls under
    // "gerade eben".
    const std::int64_t age = nowMillis - seenMillis;
    const std::int64_t minutes = age / 60'000;
    const std::int64_t hours = age / 3'600'000;
    const std::int64_t days = age / 86'400'000;
    if (minutes < 1) {
        return QStringLiteral("zuletzt: gerade eben");
    }
    if (hours < 1) {
        return QStringLiteral("zuletzt: vor ") + QString::number(minutes) + QStringLiteral(" min");
    }
    if (days >= 1) {
        return QStringLiteral("zuletzt: vor ") + QString::number(days) + QStringLiteral(" d");
    }
    return QStringLiteral("zuletzt: vor ") + QString::number(hours) + QStringLiteral(" h");
}

QString kvoRemoteRefreshMessage(const KvoRemoteDeviceList& fresh,
                                const std::optional<KvoRemoteDeviceInfo>& compare) {
    if (!compare) {
        return QStringLiteral("Remote-Liste aktualisiert.");
    }
    // The first entry with the same id decides the message; later ones are not looked at.
    for (const KvoRemoteDeviceInfo& device : fresh) {
        if (device.id != compare->id) {
            continue;
        }
        const QString live = device.liveIp();
        if (!live.isEmpty()) {
            return compare->name + QStringLiteral(": aktuelle IP ") + live + QLatin1Char('.');
        }
        return compare->name + QStringLiteral(" ist gerade offline oder ohne Live-IP.");
    }
    return compare->name + QStringLiteral(" wurde nicht mehr gefunden.");
}
