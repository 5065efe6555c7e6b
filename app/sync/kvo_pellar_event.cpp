/*
 * Builds the JSON records of Pellar's outbox and prepares them for sending. An event id and a
 * payload stamped with the team's change markers become parts of a record, which
 * kvoPellarWireEvent later strips of its recipient lists and kvoPellarEventWithinLead rids of
 * times too far ahead. The functions return new values and share no state; the random source
 * passed in is the one thing they advance.
 */
#include "kvo_pellar_event.h"

#include "kvo_pellar_apply_rules.h"
#include "kvo_pellar_recipients.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_model_readers.h"
#include "util/kvo_base36.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <optional>
#include <string>

QString kvoPellarEventId(const QString& ownServerId, std::int64_t createdMicros, KvoRandom& random) {
    // 36^3 is 46656, so the number runs from 0 to 46655 and takes at most three base-36 digits. It
    // tells apart two events created in the same microsecond.
    constexpr std::uint32_t randomBound = 36 * 36 * 36;
    return ownServerId + QLatin1Char('_') + QString::number(createdMicros) + QLatin1Char('_') +
           kvoBase36(static_cast<std::int64_t>(random.below(randomBound)));
}

KvoJson kvoPellarPayloadWithMarkers(const KvoJson& payload, const std::optional<KvoTeam>& team,
                                    const QString& type) {
    KvoJson copy = payload;
    if (!team || !copy.is_object()) {
        return copy;
    }
    // A payload with its own "teamModified" keeps its state as a whole: the season fields are not
    // added either, so values from two different states do not mix.
    if (!copy.contains("teamModified")) {
        if (const std::optional<double> modified = team->teamModified()) {
            copy["teamModified"] = *modified;
        }
        if (!copy.contains("seasonEpoch")) {
            copy["seasonEpoch"] = team->seasonEpoch();
        }
        if (!team->seasonLabel().isEmpty() && !copy.contains("seasonLabel")) {
            copy["seasonLabel"] = kvoToUtf8(team->seasonLabel());
        }
    }
    const QStringList keys = kvoPellarFieldKeys(type, copy, *team);
    if (keys.isEmpty() || copy.contains("fieldModified")) {
        return copy;
    }
    // Of several values each carries its own marker; the event's marker is the latest of them, as
    // a peer that keeps one marker for them all reads it.
    std::optional<KvoFieldMarker> latest;
    for (const QString& key : keys) {
        const std::optional<KvoFieldMarker> marker = team->fieldMarkers().marker(key);
        if (!marker) {
            continue;
        }
        // With a single key its marker goes into "fieldModified" alone. With two keys marked 10
        // and 12, each gets its own entry and "fieldModified" becomes 12.
        if (keys.size() > 1) {
            copy[kvoToUtf8(key + QStringLiteral("Modified"))] = marker->at;
            copy[kvoToUtf8(key + QStringLiteral("ModifiedBy"))] = kvoToUtf8(marker->by);
        }
        if (!latest || kvoFieldMarkerAfter(*marker, *latest)) {
            latest = marker;
        }
    }
    // If none of the keys has a marker, the payload goes out without "fieldModified".
    if (latest) {
        copy["fieldModified"] = latest->at;
        copy["fieldModifiedBy"] = kvoToUtf8(latest->by);
    }
    return copy;
}

KvoJson kvoBuildPellarEvent(const KvoPellarEventParts& parts) {
    KvoJson event = KvoJson::object();
    event["id"] = kvoToUtf8(parts.id);
    event["sourceServerId"] = kvoToUtf8(parts.sourceServerId);
    event["createdAt"] = kvoToUtf8(kvoIsoFromMicros(parts.createdMicros));
    event["type"] = kvoToUtf8(parts.type);
    event["targetServerIds"] = kvoPellarSortedList(parts.targets);
    event["ackedServerIds"] = KvoJson::array();
    if (!parts.unresolved.isEmpty()) {
        event["unresolvedTargetAddresses"] = kvoPellarSortedList(parts.unresolved);
    }
    if (!parts.teamId.isEmpty()) {
        event["teamId"] = kvoToUtf8(parts.teamId);
    }
    event["payload"] = parts.payload;
    return event;
}

bool kvoPellarEventCoalesces(const QString& type) {
    return type == QLatin1String("team.volumes") || type == QLatin1String("team.eightCounts");
}

bool kvoPellarEventIsKind(const KvoJson& event, const QString& type, const QString& teamId) {
    return kvoReadText(kvoField(event, "type")) == type && kvoReadText(kvoField(event, "teamId")) == teamId;
}

KvoJson kvoPellarWireEvent(const KvoJson& event) {
    KvoJson wire = event;
    // Erasing by key works on objects only; anything else is returned as it came.
    if (wire.is_object()) {
        for (const char* key :
             {"ackedPeers", "ackedServerIds", "targetServerIds", "unresolvedTargetAddresses"}) {
            wire.erase(key);
        }
    }
    return wire;
}

namespace {

void pellarCutWithinLead(KvoJson& cut, double nowSeconds) {
    const auto at = cut.is_object() ? cut.find("modifiedAt") : cut.end();
    if (at == cut.end()) {
        return;
    }
    // A time that cannot be read is left as it is.
    const std::optional<double> time = kvoReadSeconds(*at);
    if (time && kvoMarkerBeyondLead(*time, nowSeconds)) {
        *at = nowSeconds;
    }
}

} // namespace

KvoJson kvoPellarEventWithinLead(KvoJson event, double nowSeconds) {
    const auto payload = event.is_object() ? event.find("payload") : event.end();
    if (payload == event.end() || !payload->is_object()) {
        return event;
    }
    // Values are replaced in place and no key is added or removed, so the iterator stays valid.
    for (auto it = payload->begin(); it != payload->end(); ++it) {
        const std::string& key = it.key();
        KvoJson& value = it.value();
        // The suffix test matches "teamModified" and "fieldModified" but not "fieldModifiedBy",
        // which holds a name and not a time. The length check keeps the subtraction from going
        // below zero.
        const bool marker = key == "modified" || key == "_modified" || key == "_ts" ||
                            (key.size() > 8 && key.compare(key.size() - 8, 8, "Modified") == 0);
        if (!marker) {
            continue;
        }
        const std::optional<double> at = kvoReadMarkerValue(value);
        // A marker ahead of now but within the limit stays unchanged; one beyond it becomes
        // exactly nowSeconds, not the limit.
        if (at && kvoMarkerBeyondLead(*at, nowSeconds)) {
            value = nowSeconds;
        }
    }
    if (const auto cut = payload->find("cut"); cut != payload->end()) {
        pellarCutWithinLead(*cut, nowSeconds);
    }
    if (const auto cuts = payload->find("segments"); cuts != payload->end() && cuts->is_array()) {
        for (KvoJson& cut : *cuts) {
            pellarCutWithinLead(cut, nowSeconds);
        }
    }
    return event;
}
