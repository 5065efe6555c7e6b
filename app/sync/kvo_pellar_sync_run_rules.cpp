/*
 * Turns a peer's loosely typed JSON into values that can be compared with the local teams, and
 * decides whose cut order stands. Shapes are checked before use, so an entry of the wrong kind is
 * skipped and the rest still counts. For the order, the peer's cut list and its order marker are
 * read by separate functions and weighed together in kvoPellarTeamWithPeerCutOrder, which builds a
 * changed copy and leaves the local team alone. KvoPellarPeerDeferred is filled once by fromJson
 * and afterwards only queried.
 */
#include "kvo_pellar_sync_run_rules.h"

#include "kvo_pellar_apply_rules.h"
#include "kvo_pellar_peer_base.h"
#include "model/kvo_cut_identity.h"
#include "server/kvo_display_name.h"
#include "model/kvo_model_readers.h"
#include "util/kvo_lenient.h"

#include <algorithm>

KvoOrderedMap<KvoJson> kvoLocalPellarTeamMap(const KvoTeamList& teams) {
    KvoOrderedMap<KvoJson> map;
    for (const KvoTeam& team : teams) {
        map.insertOrAssign(team.id(), team.toJson());
    }
    return map;
}

KvoOrderedMap<KvoJson> kvoPellarTeamMapFromJson(const KvoJson& teams) {
    KvoOrderedMap<KvoJson> map;
    if (!teams.is_array()) {
        return map;
    }
    for (const KvoJson& entry : teams) {
        if (!entry.is_object()) {
            continue;
        }
        // Only the key is trimmed: an entry whose id is " t1 " is filed under "t1", while its JSON
        // keeps the spaces.
        const QString id = kvoReadText(kvoField(entry, "id")).trimmed();
        if (!id.isEmpty()) {
            map.insertOrAssign(id, entry);
        }
    }
    return map;
}

double kvoPellarPeerSeasonEpoch(const KvoJson& peerTeam) {
    return kvoReadDouble(kvoField(peerTeam, "seasonEpoch")).value_or(0.0);
}

namespace {

KvoSegmentList peerCutsOf(const QString& teamId, const KvoJson& segments) {
    KvoSegmentList cuts;
    for (const KvoJson& entry : segments) {
        if (entry.is_object()) {
            cuts.append(KvoSegment::fromJson(entry));
        }
    }
    return kvoNormalizeCutSyncData(teamId, cuts);
}

} // namespace

KvoPellarProgramCuts kvoPellarPeerCutsByProgram(const QString& teamId, const KvoJson& peerTeam) {
    KvoPellarProgramCuts programs;
    const KvoJson& stored = kvoField(peerTeam, "mainPrograms");
    if (stored.is_array()) {
        for (const KvoJson& program : stored) {
            if (!program.is_object()) {
                continue;
            }
            const QString id = kvoReadText(kvoField(program, "id")).trimmed();
            const KvoJson& segments = kvoField(program, "segments");
            // An empty segments list passes, so a program without cuts is still reported and keeps
            // the fallback below from running.
            if (!id.isEmpty() && segments.is_array()) {
                programs.append({id, peerCutsOf(teamId, segments)});
            }
        }
    }
    // The test is on what was collected, not on whether mainPrograms exists: a list in which no
    // entry was usable falls back too.
    if (programs.isEmpty()) {
        const QString active = kvoReadText(kvoField(peerTeam, "activeProgramId")).trimmed();
        const KvoJson& segments = kvoField(peerTeam, "segments");
        if (!active.isEmpty() && segments.is_array()) {
            programs.append({active, peerCutsOf(teamId, segments)});
        }
    }
    return programs;
}

QString kvoPellarDeferredSeasonResetId(const QString& peerId, const QString& teamId, double epoch) {
    // The fixed format makes the id repeatable and free of exponents: peer "p1", team "t1" and
    // epoch 12.5 give "season_p1_t1_12.500". Epochs that round to the same thousandth share an id.
    return QStringLiteral("season_") + peerId + QLatin1Char('_') + teamId + QLatin1Char('_') +
           QString::number(epoch, 'f', 3);
}

QString kvoPellarPeerSourceName(const KvoJson& peerState, const QString& baseAddress) {
    const KvoJson& name = kvoField(peerState, "hostName");
    if (!name.is_null()) {
        return kvoSanitizedHostName(kvoReadText(name));
    }
    return kvoPellarPeerHost(baseAddress);
}

std::optional<KvoFieldMarker> kvoPellarPeerCutOrderMarker(const KvoJson& peerTeam, const QString& programId) {
    const KvoJson& markers = kvoField(peerTeam, "fieldMarkers");
    if (!markers.is_object()) {
        return std::nullopt;
    }
    return KvoTeamFieldMarkers::fromJson(markers).marker(kvoFieldKeyCutOrder(programId));
}

std::optional<KvoTeam> kvoPellarTeamWithPeerCutOrder(const KvoTeam& local, const QString& programId,
                                                     const KvoSegmentList& peerCuts,
                                                     const std::optional<KvoFieldMarker>& peerMarker,
                                                     const QString& peerServerId, const QString& ownServerId) {
    if (!peerMarker) {
        return std::nullopt;
    }
    const QString key = kvoFieldKeyCutOrder(programId);
    const std::optional<KvoFieldMarker> own = local.fieldMarkers().marker(key);
    // With equal markers the server ids break the tie by plain string comparison. Between hosts
    // "a" and "b", host "a" sees the greater peer id and follows, while host "b" refuses, so the
    // two do not swap orders back and forth.
    const bool same = own && *own == *peerMarker;
    const bool peerWins =
        !own || kvoFieldMarkerAfter(*peerMarker, *own) || (same && peerServerId > ownServerId);
    if (!peerWins) {
        return std::nullopt;
    }
    QStringList order;
    for (const KvoSegment& cut : peerCuts) {
        order.append(cut.syncId());
    }
    KvoMainProgramList programs = local.resolvedMainPrograms();
    bool reordered = false;
    for (KvoMainProgram& program : programs) {
        if (program.id() != programId) {
            continue;
        }
        // Matching is by syncId(), so the local cuts are the ones kept and the peer supplies just
        // the sequence: local a, b, c with peer order c, a becomes c, a, b.
        const KvoSegmentList cuts = kvoPellarOrderedByIds<KvoSegment>(
            program.segments(), order, [](const KvoSegment& cut) { return cut.syncId(); });
        const auto syncIds = [](const KvoSegmentList& list) {
            QStringList ids;
            for (const KvoSegment& cut : list) {
                ids.append(cut.syncId());
            }
            return ids;
        };
        // Comparing the ids before and after tells whether anything moved; a program already in
        // the peer's order is not rewritten.
        if (syncIds(cuts) != syncIds(program.segments())) {
            program = program.copyWith({.segments = cuts});
            reordered = true;
        }
    }
    // A winning marker that differs from the local one is taken over even if no cut moved, so the
    // next comparison finds both sides equal. With equal markers and no move there is nothing to
    // store.
    if (!reordered && same) {
        return std::nullopt;
    }
    // The resolved program list is written back only after a real reorder; otherwise the team
    // keeps its programs as they were and gains just the marker.
    const KvoTeam team = reordered ? local.withMainPrograms(programs) : local;
    return kvoPellarWithFieldMarker(team, key, peerMarker);
}

namespace {

// Both fromJson and holdsCut must build their keys here, or lookups would miss. The line breaks
// keep the parts apart, so "ab" with "c" does not equal "a" with "bc".
QString pellarDeferredCutKey(const QString& teamId, const QString& programId, const QString& revision) {
    return teamId + QLatin1Char('\n') + programId + QLatin1Char('\n') + revision;
}

} // namespace

KvoPellarPeerDeferred KvoPellarPeerDeferred::fromJson(const KvoJson& deferredEvents) {
    KvoPellarPeerDeferred held;
    if (!deferredEvents.is_array()) {
        return held;
    }
    for (const KvoJson& event : deferredEvents) {
        const KvoJson& payload = kvoField(event, "payload");
        if (!payload.is_object()) {
            continue;
        }
        const QString type = kvoReadText(kvoField(event, "type"));
        const QString teamId = kvoReadText(kvoField(event, "teamId"));
        if (type == QLatin1String("team.cut.upsert")) {
            const KvoJson& cut = kvoField(payload, "cut");
            const QString revision = kvoReadText(kvoField(cut, "revision"));
            // A cut without a revision could not be told from another one of the same program, so
            // it is not recorded.
            if (cut.is_object() && !revision.isEmpty()) {
                held.m_cuts.insert(
                    pellarDeferredCutKey(teamId, kvoReadText(kvoField(payload, "programId")), revision));
            }
        } else if (type == QLatin1String("team.season.reset")) {
            if (const std::optional<double> epoch = kvoReadMarkerValue(kvoField(payload, "seasonEpoch"))) {
                const auto found = held.m_seasons.constFind(teamId);
                // The greatest epoch wins whatever the order of the list: 5 followed by 3 leaves
                // 5.
                held.m_seasons.insert(teamId,
                                      found == held.m_seasons.cend() ? *epoch : std::max(*found, *epoch));
            }
        }
    }
    return held;
}

bool KvoPellarPeerDeferred::holdsCut(const QString& teamId, const QString& programId,
                                     const QString& revision) const {
    return m_cuts.contains(pellarDeferredCutKey(teamId, programId, revision));
}

bool KvoPellarPeerDeferred::holdsSeason(const QString& teamId, double epoch) const {
    const auto found = m_seasons.constFind(teamId);
    // A held reset covers older ones as well: with 5 held, asking for 3 or 5 gives true and asking
    // for 6 gives false.
    return found != m_seasons.cend() && *found >= epoch;
}
