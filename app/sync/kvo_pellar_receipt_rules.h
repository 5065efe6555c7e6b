#pragma once

#include "model/kvo_marker_lead.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_ordered_set.h"

#include <QString>

#include <optional>

// The checks a received batch of Pellar events passes before anything of it is kept.

// What a batch's sender is to this host.
enum class KvoPellarSenderVerdict {
    peer,    // a peer this host syncs with, at an address this host knows for it
    verify,  // listed for automatic connection, but not (or elsewhere) connected: ask the address
    unknown, // anyone else: refused
};

// The sender of a batch that names sourceServerId and came from the connection's address peerIp
// (none when unknown):
// - a peer: the id is mapped to a connected address (in peers) on that IP; or the id is not mapped
//   and a connected address on that IP has no id mapped yet (an address typed into this host whose
//   state it has not read yet);
// - to verify: otherwise, when the id is in the auto-connect list;
// - unknown: otherwise, and always for an empty id, the own id or an address that is no IP.
// Addresses are base addresses ("http://10.0.0.7:8000"); their hosts are compared as IP addresses.
KvoPellarSenderVerdict kvoPellarSenderVerdict(const QString& sourceServerId,
                                              const std::optional<QString>& peerIp,
                                              const QString& ownServerId, const KvoOrderedSet& peers,
                                              const KvoOrderedMap<QString>& addressById,
                                              const KvoOrderedSet& autoConnectIds);

// Whether the base address's host is the IP address.
bool kvoPellarAddressOnIp(const QString& baseAddress, const QString& ip);

// Markers of a peer's clock that lie further ahead of this host's are refused.
inline constexpr double kvoPellarMarkerLeadLimitSeconds = kvoMarkerLeadLimitSeconds;

// The name of the first of the payload's markers ("seasonEpoch", "fieldModified", the volumes'
// "volMainModified" and "volCzModified", then the team's modified marker as
// kvoReadTeamModifiedMarker finds it) that is present but not a finite number, or lies beyond the
// lead limit of nowSeconds (kvoMarkerBeyondLead); then "cut.modifiedAt" or "segments.modifiedAt"
// when the time of the payload's cut, or of one of its cuts, lies beyond it (a cut's time that
// is no number is left to the cut reader). None when every present one is fine.
std::optional<QString> kvoPellarMarkerRefusal(const KvoJson& payload, double nowSeconds);

// Event ids are short texts: at most this many UTF-16 units.
inline constexpr qsizetype kvoPellarEventIdMaxLength = 128;

// The id of a received event (or a stored seen id): a JSON string or number as text, not empty
// and at most kvoPellarEventIdMaxLength units; none for anything else (a list, a map, a truth
// value, an over-long text).
std::optional<QString> kvoPellarReceivedEventId(const KvoJson& id);
