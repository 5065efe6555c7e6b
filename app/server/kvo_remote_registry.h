#pragma once

#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

struct KvoHttpServerRequest;

// The registry of connected remotes, kept in memory only: a live map from a remote's key to the
// time of its last registering request (microseconds since the epoch), and a profile (a JSON map
// with id, name, source, ip, lastSeen) for every remote that sent an id. A remote is online while
// its last request is less than five seconds old.
inline constexpr std::int64_t kvoRemoteOnlineWindowMicros = 5'000'000;
// At most this many profiles and this many live entries are kept: any device on the network can
// register, so without a bound every new id would grow each state document for good.
inline constexpr std::size_t kvoRemoteRegistryCapacity = 512;

// Who sent a request, as far as the registry cares.
struct KvoRemoteCaller {
    QString id;             // sanitised (kvoSanitizedRemoteIdentity); empty when it sent none
    QString name;           // sanitised the same way; empty when it sent none
    bool webRemote = false; // the query value remote is "1" (the web remote page)
    QString ip;             // the connection's address; empty when unknown
    // When the remote sent the request, by its own clock (milliseconds since the epoch): the query's
    // t, or the body's sentAt; none when it sent neither.
    std::optional<std::int64_t> sentAtMillis;
};

// A remote that said it leaves: when it sent that notice (its clock) and when the host took it.
struct KvoRemoteDeparture {
    std::int64_t sentAtMillis = 0;
    std::int64_t takenAtMicros = 0;
};

// The caller of a registering request: id and name from the payload's cid and cname when a payload
// is given and holds them (not null), else from the query.
KvoRemoteCaller kvoRegisteringCaller(const KvoHttpServerRequest& request, const KvoJson* payload);
// The caller of a disconnect: the body's cid, else its id, else the query's cid; the body's cname,
// else the query's cname.
KvoRemoteCaller kvoDisconnectingCaller(const KvoHttpServerRequest& request, const KvoJson& body);

// Takes a remote's notice that it leaves: its live entry goes, and while the online window after the
// notice lasts, requests that the remote sent before it (a poll under way as it left, which can
// arrive after the notice) do not bring it back (kvoSentBeforeDeparture). Departures are bounded as
// live entries are.
void kvoRecordRemoteDeparture(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoRemoteDeparture>& departures,
                              const KvoRemoteCaller& caller, std::int64_t nowMicros);

// Whether a registering request was sent before its remote's notice that it leaves, so that it must
// not register the remote again. A request sent after the notice (the remote came back) ends the
// departure; so does the end of the online window after the notice. A request without a sending
// time registers as before.
bool kvoSentBeforeDeparture(KvoOrderedMap<KvoRemoteDeparture>& departures, const KvoRemoteCaller& caller,
                            std::int64_t nowMicros);

// The registry key: "id:" + id, else "name:" + name, else for the web remote page "web:" + its
// address ("web:web" without one), else empty (not registered).
QString kvoNativeRemoteKey(const KvoRemoteCaller& caller);

// The name a profile gets for an id when no name is known: "Remote-" and the id's last four
// characters (the whole id when it is shorter).
QString kvoDefaultRemoteName(const QString& id);

// Records one registering request of a caller whose key is not empty: its live entry, and for an id
// its profile (the name kept when the caller sent none); then bounds the registry.
void kvoRecordRemoteContact(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoJson>& profiles,
                            const KvoRemoteCaller& caller, const QString& masterRemoteId,
                            std::int64_t nowMicros);

// Keeps at most kvoRemoteRegistryCapacity profiles and live entries. A profile to drop is the one
// seen longest ago among the offline remotes, else among the online ones; the master's profile and
// live entry are never dropped. Live entries older than five seconds go first, then the oldest.
void kvoBoundRemoteRegistry(KvoOrderedMap<std::int64_t>& lastSeen, KvoOrderedMap<KvoJson>& profiles,
                            const QString& masterRemoteId, std::int64_t nowMicros);

// Drops the live entries older than five seconds; returns how many are left.
int kvoDropStaleRemotes(KvoOrderedMap<std::int64_t>& lastSeen, std::int64_t nowMicros);

// One entry per profile {id, name, source, role, ip, online, lastSeen}, sorted by the lower-case
// name; ip only while the remote is online.
KvoJson kvoRemoteSnapshot(const KvoOrderedMap<KvoJson>& profiles, const KvoOrderedMap<std::int64_t>& lastSeen,
                          const QString& masterRemoteId, std::int64_t nowMicros);

// A role change {id or cid, role, name}: "master" makes the id the master, "follower" clears it
// when it was the master, any other role leaves the master; the profile is created or updated in
// every case with an id.
void kvoApplyRemoteRole(const KvoJson& body, QString& masterRemoteId, KvoOrderedMap<KvoJson>& profiles);
