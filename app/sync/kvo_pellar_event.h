#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"
#include "util/kvo_random.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// An event id: the own server id, "_", the creation time in microseconds since the epoch, "_", and
// a random integer below 36^3 in base 36.
QString kvoPellarEventId(const QString& ownServerId, std::int64_t createdMicros, KvoRandom& random);

// A copy of the producer's payload with the team's markers: "teamModified" (when the team has one),
// "seasonEpoch" (unless given) and "seasonLabel" (when not empty and not given). A payload that
// carries "teamModified" already, or no team, gets none of these. An event that sets team-level
// values (kvoPellarFieldKeys) also carries their marker as "fieldModified" and "fieldModifiedBy"
// (of several values the latest), unless the payload has "fieldModified" already; of several
// values each also has its own as "<key>Modified" and "<key>ModifiedBy".
KvoJson kvoPellarPayloadWithMarkers(const KvoJson& payload, const std::optional<KvoTeam>& team,
                                    const QString& type);

// The parts of a new outbox record.
struct KvoPellarEventParts {
    QString id;
    QString sourceServerId;
    std::int64_t createdMicros = 0;
    QString type;
    QStringList targets;    // sorted
    QStringList unresolved; // sorted; written only when not empty
    QString teamId;         // written only when not empty
    KvoJson payload;
};
// The record in its key order: id, sourceServerId, createdAt, type, targetServerIds,
// ackedServerIds, unresolvedTargetAddresses, teamId, payload.
KvoJson kvoBuildPellarEvent(const KvoPellarEventParts& parts);

// Types of which only the newest event per team stays in the outbox.
bool kvoPellarEventCoalesces(const QString& type);
// The record has the type and the team id (a missing team id equals an empty one).
bool kvoPellarEventIsKind(const KvoJson& event, const QString& type, const QString& teamId);

// The form that goes over the wire: the record without its recipient bookkeeping.
KvoJson kvoPellarWireEvent(const KvoJson& event);

// The event with the change markers of its payload that lie beyond the lead limit of nowSeconds
// (kvoMarkerBeyondLead) brought back to nowSeconds: the team's modified marker under any of its
// keys, "fieldModified" and each value's "<key>Modified", and the time of its cut or cuts. Such a
// marker came from a wrong clock before stamps were held to the limit; a peer refuses it, so the
// edit would wait in the outbox for good. The season epoch is left as it is: it names the season.
KvoJson kvoPellarEventWithinLead(KvoJson event, double nowSeconds);
