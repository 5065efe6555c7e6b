/*
 * Keeps track of which remotes are connected, who they are and which one is the master. A request
 * is first reduced to a caller, whose key leads to its entry in the live map and in the
 * departures; the profiles are keyed by the bare id instead. The functions hold no state: the
 * maps, the master's id and the current time come in as arguments. Being online is not stored but
 * worked out from the live map whenever it is needed. For a notice of departure to have effect,
 * kvoSentBeforeDeparture has to be asked before kvoRecordRemoteContact, which does not look at
 * departures itself.
 */
#include "kvo_remote_registry.h"

#include "kvo_display_name.h"
#include "kvo_http_server_request.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The text of a value as an id or name; empty for null.
QString identityText(const KvoJson& value) {
    return value.is_null() ? QString() : kvoSanitizedRemoteIdentity(kvoReadText(value));
}

QString queryText(const KvoHttpServerRequest& request, const QString& key) {
    return kvoSanitizedRemoteIdentity(request.queryValue(key).value_or(QString()));
}

// The comparison is strict: at time 12'000'000 the cutoff is 7'000'000, and an entry of exactly
// that time is already offline, although kvoDropStaleRemotes would still keep it.
bool isOnline(const KvoOrderedMap<std::int64_t>& lastSeen, const QString& key, std::int64_t cutoff) {
    const std::int64_t* seen = lastSeen.find(key);
    return seen && *seen > cutoff;
}

// The profile to drop when there are too many: not the master's; offline before online; the one
// seen longest ago (a profile that never registered counts as seen never); the first of equals.
std::optional<QString> profileToDrop(const KvoOrderedMap<std::int64_t>& lastSeen,
                                     const KvoOrderedMap<KvoJson>& profiles, const QString& masterRemoteId,
                                     std::int64_t cutoff) {
    std::optional<QString> victim;
    std::pair<bool, double> victimRank;
    for (const auto& [id, profile] : profiles.entries()) {
        if (id == masterRemoteId) {
            continue;
        }
        const KvoJson& seen = kvoField(profile, "lastSeen");
        // Pairs compare their first part first and false sorts before true, so an offline remote
        // seen at 900 is dropped before an online one seen at 100. The time matters only between
        // two remotes of the same kind.
        const std::pair<bool, double> rank{isOnline(lastSeen, QStringLiteral("id:") + id, cutoff),
                                           seen.is_number() ? seen.get<double>() : 0.0};
        if (!victim || rank < victimRank) {
            victim = id;
            victimRank = rank;
        }
    }
    return victim;
}

// The live entry seen longest ago, other than the master's.
std::optional<QString> liveEntryToDrop(const KvoOrderedMap<std::int64_t>& lastSeen,
                                       const QString& masterKey) {
    std::optional<QString> victim;
    std::int64_t victimTime = 0;
    for (const auto& [key, time] : lastSeen.entries()) {
        // Without a master the key is empty and matches no entry, since callers without a key are
        // never recorded.
        if (key != masterKey && (!victim || time < victimTime)) {
            victim = key;
            victimTime = time;
        }
    }
    return victim;
}

QString peerText(const KvoHttpServerRequest& request) {
    return request.peerAddress.isNull() ? QString() : request.peerAddress.toString();
}

// A sending time in milliseconds since the epoch: a positive whole number.
std::optional<std::int64_t> sendingTime(const KvoJson& value) {
    const std::optional<double> millis = kvoReadDouble(value);
    // The upper bound lies below 2^53, so a double still holds whole milliseconds exactly and the
    // cast cannot overflow. A fraction is cut off: 1500.7 becomes 1500.
    if (!millis || *millis <= 0 || *millis >= 9.0e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*millis);
}

std::optional<std::int64_t> querySendingTime(const KvoHttpServerRequest& request) {
    const std::optional<QString> text = request.queryValue(QStringLiteral("t"));
    // The text is wrapped as a JSON string so that the query's time passes through the same range
    // check as the body's.
    return text ? sendingTime(KvoJson(kvoToUtf8(*text))) : std::nullopt;
}

KvoRemoteCaller baseCaller(const KvoHttpServerRequest& request) {
    KvoRemoteCaller caller;
    caller.webRemote = request.queryValue(QStringLiteral("remote")) == QStringLiteral("1");
    caller.ip = peerText(request);
    return caller;
}

} // namespace

KvoRemoteCaller kvoRegisteringCaller(const KvoHttpServerRequest& request, const KvoJson* payload) {
    KvoRemoteCaller caller = baseCaller(request);
    // Each field picks its source on its own: the id may come from the payload and the name from
    // the query. Only null or missing falls back; an empty cid in the payload hides the one in the
    // query.
    const bool payloadCid = payload && !kvoField(*payload, "cid").is_null();
    const bool payloadName = payload && !kvoField(*payload, "cname").is_null();
    caller.id =
        payloadCid ? identityText(kvoField(*payload, "cid")) : queryText(request, QStringLiteral("cid"));
    caller.name =
        payloadName ? identityText(kvoField(*payload, "cname")) : queryText(request, QStringLiteral("cname"));
    const bool payloadTime = payload && !kvoField(*payload, "sentAt").is_null();
    caller.sentAtMillis = payloadTime ? sendingTime(kvoField(*payload, "sentAt")) : querySendingTime(request);
    return caller;
}

KvoRemoteCaller kvoDisconnectingCaller(const KvoHttpServerRequest& request, const KvoJson& body) {
    KvoRemoteCaller caller = baseCaller(request);
    // As above, the test is for null and not for empty: a body with an empty cid ends the search
    // with no id, even if it also has an id.
    if (!kvoField(body, "cid").is_null()) {
        caller.id = identityText(kvoField(body, "cid"));
    } else if (!kvoField(body, "id").is_null()) {
        caller.id = identityText(kvoField(body, "id"));
    } else {
        caller.id = queryText(request, QStringLiteral("cid"));
    }
    caller.name = !kvoField(body, "cname").is_null() ? identityText(kvoField(body, "cname"))
                                                     : queryText(request, QStringLiteral("cname"));
    // Only the body's sentAt counts here; the query's t is not read for a disconnect.
    caller.sentAtMillis = sendingTime(kvoField(body, "sentAt"));
    return caller;
}

void kvoRecordRemoteDeparture(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoRemoteDeparture>& departures,
                              const KvoRemoteCaller& caller, std::int64_t nowMicros) {
    const QString key = kvoNativeRemoteKey(caller);
    if (key.isEmpty()) {
        return;
    }
    // The live entry goes at once, so the remote shows as offline without waiting for the window
    // to run out. Its profile stays.
    lastSeen.remove(key);
    const std::int64_t cutoff = nowMicros - kvoRemoteOnlineWindowMicros;
    departures.removeIf([cutoff](const auto& entry) { return entry.second.takenAtMicros < cutoff; });
    // Without a sending time there is nothing to compare later requests with. An earlier notice
    // under the same key is forgotten as well, so that it cannot hold back the remote's next
    // requests.
    if (!caller.sentAtMillis) {
        departures.remove(key);
        return;
    }
    departures.insertOrAssign(key, KvoRemoteDeparture{*caller.sentAtMillis, nowMicros});
    while (departures.size() > kvoRemoteRegistryCapacity) {
        // Copied out of the entry, because the name must outlive the entry that remove deletes.
        const QString oldest = departures.entries().front().first;
        departures.remove(oldest);
    }
}

bool kvoSentBeforeDeparture(KvoOrderedMap<KvoRemoteDeparture>& departures, const KvoRemoteCaller& caller,
                            std::int64_t nowMicros) {
    const QString key = kvoNativeRemoteKey(caller);
    const KvoRemoteDeparture* departure = key.isEmpty() ? nullptr : departures.find(key);
    if (!departure) {
        return false;
    }
    // The window is measured by the host's clock, from when it took the notice; the remote's clock
    // is used only for the comparison further down.
    if (departure->takenAtMicros < nowMicros - kvoRemoteOnlineWindowMicros) {
        departures.remove(key);
        return false;
    }
    // The request may register, but the departure stays in place for other requests that do carry
    // a time.
    if (!caller.sentAtMillis) {
        return false;
    }
    // Both times come from the remote's own clock, so it need not agree with the host's. After a
    // notice sent at 1000, a poll sent at 990 or at 1000 is held back; one sent at 1001 means the
    // remote is back and ends the departure.
    if (*caller.sentAtMillis <= departure->sentAtMillis) {
        return true;
    }
    departures.remove(key);
    return false;
}

// The prefixes keep the kinds apart, so an id "x" and a name "x" are two entries. Only "id:" keys
// have a matching profile; callers known by name or address count as live but do not appear in
// kvoRemoteSnapshot.
QString kvoNativeRemoteKey(const KvoRemoteCaller& caller) {
    if (!caller.id.isEmpty()) {
        return QStringLiteral("id:") + caller.id;
    }
    if (!caller.name.isEmpty()) {
        return QStringLiteral("name:") + caller.name;
    }
    if (caller.webRemote) {
        return QStringLiteral("web:") + (caller.ip.isEmpty() ? QStringLiteral("web") : caller.ip);
    }
    return {};
}

QString kvoDefaultRemoteName(const QString& id) {
    return QStringLiteral("Remote-") + id.right(4);
}

void kvoRecordRemoteContact(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoJson>& profiles,
                            const KvoRemoteCaller& caller, const QString& masterRemoteId,
                            std::int64_t nowMicros) {
    const QString key = kvoNativeRemoteKey(caller);
    if (key.isEmpty()) {
        return;
    }
    lastSeen.insertOrAssign(key, nowMicros);
    if (caller.id.isEmpty()) {
        // No profile is written without an id, but the live map may have grown, so the limit is
        // applied here too.
        kvoBoundRemoteRegistry(lastSeen, profiles, masterRemoteId, nowMicros);
        return;
    }
    // Works on a copy of the stored profile, so fields not set below survive. A stored value that
    // is no object is replaced by a fresh one.
    const KvoJson* existing = profiles.find(caller.id);
    KvoJson profile = existing && existing->is_object() ? *existing : KvoJson::object();
    const QString oldName = identityText(kvoField(profile, "name"));
    profile["id"] = kvoToUtf8(caller.id);
    QString name = caller.name;
    // The name sent now wins, then the stored one, then the default made from the id. The stored
    // name is sanitised only to test whether anything is left of it; its text is carried over as
    // read.
    if (name.isEmpty()) {
        name = oldName.isEmpty() ? kvoDefaultRemoteName(caller.id) : kvoReadText(kvoField(profile, "name"));
    }
    profile["name"] = kvoToUtf8(name);
    profile["source"] = "sarn-native";
    profile["ip"] = kvoToUtf8(caller.ip);
    // Seconds with millisecond precision: 1'234'567 microseconds become 1234 ms and then 1.234.
    profile["lastSeen"] = static_cast<double>(nowMicros / 1000) / 1000.0;
    profiles.insertOrAssign(caller.id, std::move(profile));
    kvoBoundRemoteRegistry(lastSeen, profiles, masterRemoteId, nowMicros);
}

void kvoBoundRemoteRegistry(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoJson>& profiles,
                            const QString& masterRemoteId, std::int64_t nowMicros) {
    const std::int64_t cutoff = nowMicros - kvoRemoteOnlineWindowMicros;
    while (profiles.size() > kvoRemoteRegistryCapacity) {
        const std::optional<QString> victim = profileToDrop(lastSeen, profiles, masterRemoteId, cutoff);
        // None is left only when the master's profile is the sole candidate; the break keeps the
        // loop from running forever.
        if (!victim) {
            break;
        }
        // Only the profile goes. A live entry of the same id is left to the steps below.
        profiles.remove(*victim);
    }
    // Stale entries are swept only above the limit, which often makes the loop below unnecessary.
    if (lastSeen.size() > kvoRemoteRegistryCapacity) {
        kvoDropStaleRemotes(lastSeen, nowMicros);
    }
    const QString masterKey = masterRemoteId.isEmpty() ? QString() : QStringLiteral("id:") + masterRemoteId;
    while (lastSeen.size() > kvoRemoteRegistryCapacity) {
        const std::optional<QString> victim = liveEntryToDrop(lastSeen, masterKey);
        if (!victim) {
            break;
        }
        lastSeen.remove(*victim);
    }
}

int kvoDropStaleRemotes(KvoOrderedMap<std::int64_t>& lastSeen, std::int64_t nowMicros) {
    const std::int64_t cutoff = nowMicros - kvoRemoteOnlineWindowMicros;
    lastSeen.removeIf([cutoff](const auto& entry) { return entry.second < cutoff; });
    return static_cast<int>(lastSeen.size());
}

KvoJson kvoRemoteSnapshot(const KvoOrderedMap<KvoJson>& profiles, const KvoOrderedMap<std::int64_t>& lastSeen,
                          const QString& masterRemoteId, std::int64_t nowMicros) {
    const std::int64_t cutoff = nowMicros - kvoRemoteOnlineWindowMicros;
    std::vector<std::pair<QString, KvoJson>> entries;
    entries.reserve(profiles.size());
    // Walks the profiles and not the live map, so offline remotes are listed too.
    for (const auto& [id, profile] : profiles.entries()) {
        const bool online = isOnline(lastSeen, QStringLiteral("id:") + id, cutoff);
        const KvoJson& nameValue = kvoField(profile, "name");
        const KvoJson& sourceValue = kvoField(profile, "source");
        const KvoJson& lastSeenValue = kvoField(profile, "lastSeen");
        const QString name = nameValue.is_null() ? QStringLiteral("Remote") : kvoReadText(nameValue);
        KvoJson entry = KvoJson::object();
        entry["id"] = kvoToUtf8(id);
        entry["name"] = kvoToUtf8(name);
        entry["source"] =
            sourceValue.is_null() ? std::string("sarn-native") : kvoToUtf8(kvoReadText(sourceValue));
        entry["role"] = id == masterRemoteId ? "master" : "follower";
        entry["ip"] = online ? kvoToUtf8(kvoReadText(kvoField(profile, "ip"))) : std::string();
        entry["online"] = online;
        // 0 stands for unknown, for instance for a profile that was created by a role change and
        // has not registered yet.
        entry["lastSeen"] = lastSeenValue.is_number() ? lastSeenValue : KvoJson(0);
        entries.emplace_back(name.toLower(), std::move(entry));
    }
    // The sort key is the lower-cased name, so "anna" comes before "Bert". It compares character
    // codes, which puts "ä" after "z". Equal names keep the order of the profiles, so the list
    // does not jump between calls.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    KvoJson list = KvoJson::array();
    for (auto& entry : entries) {
        list.push_back(std::move(entry.second));
    }
    return list;
}

void kvoApplyRemoteRole(const KvoJson& body, QString& masterRemoteId, KvoOrderedMap<KvoJson>& profiles) {
    const KvoJson& idValue = kvoField(body, "id");
    // The cid is used only when id is missing or null; an empty id ends the call without any
    // change.
    const QString id = identityText(idValue.is_null() ? kvoField(body, "cid") : idValue);
    if (id.isEmpty()) {
        return;
    }
    const KvoJson& roleValue = kvoField(body, "role");
    const QString role = roleValue.is_null() ? QString() : kvoReadText(roleValue).trimmed().toLower();
    const QString name = identityText(kvoField(body, "name"));
    // Naming a new master replaces the old one, as there is just one id. A follower role for some
    // other remote leaves the master alone.
    if (role == QLatin1String("master")) {
        masterRemoteId = id;
    } else if (role == QLatin1String("follower") && masterRemoteId == id) {
        masterRemoteId.clear();
    }
    // The profile is written for any role, so a master that has not contacted the host yet already
    // appears in the snapshot.
    const KvoJson* existing = profiles.find(id);
    KvoJson profile = existing && existing->is_object() ? *existing : KvoJson::object();
    profile["id"] = kvoToUtf8(id);
    if (!name.isEmpty()) {
        profile["name"] = kvoToUtf8(name);
    }
    profile["source"] = "sarn-native";
    profiles.insertOrAssign(id, std::move(profile));
}
