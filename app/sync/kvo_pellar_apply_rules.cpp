/*
 * Decides what a received event does to a team, without keeping state: each function returns its
 * result and leaves the given team as it was. For a team-level value the steps build on one
 * another: kvoPellarFieldKeys names the values, kvoPellarEventValueMarker reads the marker of one
 * of them, kvoPellarFieldChangeTaken compares it with the local marker, and
 * kvoPellarWithFieldMarker records it. Cuts take another path, where kvoMergePellarCut works by
 * sync id and revision history instead of field markers. A caller has to store the returned team
 * for a change to take effect.
 */
#include "kvo_pellar_apply_rules.h"

#include "model/kvo_cut_identity.h"
#include "model/kvo_cut_merge.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_model_readers.h"
#include "model/kvo_team_modified_marker.h"
#include "util/kvo_base36.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <utility>

QStringList kvoPellarOrderIds(const KvoJson& value) {
    QStringList ids;
    // Anything but an array gives an empty list, and with that kvoPellarOrderedByIds leaves the
    // items in their old order.
    if (value.is_array()) {
        for (const KvoJson& entry : value) {
            ids.append(kvoReadText(entry));
        }
    }
    return ids;
}

KvoTeam kvoPellarStampMarker(const KvoTeam& team, std::optional<double> marker) {
    // The marker moves forward only: with 200 stored, an event at 150 or 200 returns the team as
    // it is, while 201 replaces it. A team without a marker takes the event's.
    if (!marker || (team.teamModified() && *team.teamModified() >= *marker)) {
        return team;
    }
    KvoTeam::Changes changes;
    changes.teamModified = *marker;
    return team.copyWith(changes);
}

QStringList kvoPellarFieldKeys(const QString& type, const KvoJson& payload, const KvoTeam& team) {
    if (type == QLatin1String("team.volumes")) {
        return {kvoFieldKeyVolMain(), kvoFieldKeyVolCz()};
    }
    if (type == QLatin1String("team.pauseResetMode")) {
        return {kvoFieldKeyPauseResetMode()};
    }
    if (type == QLatin1String("team.meta")) {
        return {kvoFieldKeyMeta()};
    }
    if (type == QLatin1String("team.activeProgram")) {
        return {kvoFieldKeyActiveProgram()};
    }
    if (type == QLatin1String("team.eightCounts")) {
        return {kvoFieldKeyEightCounts(kvoReadText(kvoField(payload, "programId")).trimmed())};
    }
    if (type == QLatin1String("team.cuts.order")) {
        const QString programId = kvoReadText(kvoField(payload, "programId")).trimmed();
        // The fallback is the active program of the given team, so the same payload can lead to
        // different keys for different teams.
        return {kvoFieldKeyCutOrder(programId.isEmpty() ? team.resolvedActiveProgramId() : programId)};
    }
    return {};
}

std::optional<QString> kvoPellarLocalFieldKey(const QString& type, const KvoJson& payload,
                                              const KvoTeam& team) {
    // kvoPellarFieldKeys has no entry for a snapshot, so without this case it would end as none
    // below.
    if (type == QLatin1String("team.upsert")) {
        return kvoFieldKeyMeta();
    }
    const QStringList keys = kvoPellarFieldKeys(type, payload, team);
    // Two keys mean the volumes, zero a type without field markers. Both give none, so first()
    // runs on a list of exactly one.
    if (keys.size() != 1) {
        return std::nullopt;
    }
    return keys.first();
}

std::optional<KvoFieldMarker> kvoPellarEventFieldMarker(const KvoJson& payload, const QString& sourceServerId) {
    if (const KvoJson& own = kvoField(payload, "fieldModified"); !own.is_null()) {
        const std::optional<double> at = kvoReadMarkerValue(own);
        // A "fieldModified" that is present but unreadable ends as none; the team marker below is
        // not tried in its place.
        if (!at) {
            return std::nullopt;
        }
        const KvoJson& by = kvoField(payload, "fieldModifiedBy");
        return KvoFieldMarker{*at, by.is_null() ? sourceServerId : kvoReadText(by)};
    }
    if (const std::optional<double> team = kvoReadTeamModifiedMarker(payload)) {
        return KvoFieldMarker{*team, sourceServerId};
    }
    return std::nullopt;
}

std::optional<KvoFieldMarker> kvoPellarEventValueMarker(const KvoJson& payload, const QString& sourceServerId,
                                                        const QString& key, const QStringList& keys) {
    const auto markerKey = [](const QString& valueKey) {
        return kvoToUtf8(valueKey + QStringLiteral("Modified"));
    };
    // One value with its own marker is enough to read the whole event per value. With
    // "volMainModified" present and "volCzModified" absent, volMain gets its marker and volCz gets
    // none, instead of both sharing the event's marker.
    const bool ownMarkers = keys.size() > 1 && std::any_of(keys.begin(), keys.end(), [&](const QString& k) {
                                return !kvoField(payload, markerKey(k).c_str()).is_null();
                            });
    if (!ownMarkers) {
        return kvoPellarEventFieldMarker(payload, sourceServerId);
    }
    const KvoJson& own = kvoField(payload, markerKey(key).c_str());
    const std::optional<double> at = own.is_null() ? std::nullopt : kvoReadMarkerValue(own);
    if (!at) {
        return std::nullopt;
    }
    const KvoJson& by = kvoField(payload, kvoToUtf8(key + QStringLiteral("ModifiedBy")).c_str());
    return KvoFieldMarker{*at, by.is_null() ? sourceServerId : kvoReadText(by)};
}

bool kvoPellarFieldChangeTaken(const std::optional<KvoFieldMarker>& incoming,
                               const std::optional<KvoFieldMarker>& local) {
    if (!local) {
        return true;
    }
    // Equal markers let the incoming value in, because only a local marker after it holds it back.
    // An incoming value without a marker loses to a marked local one.
    return incoming && !kvoFieldMarkerAfter(*local, *incoming);
}

KvoTeam kvoPellarWithFieldMarker(const KvoTeam& team, const QString& key,
                                 const std::optional<KvoFieldMarker>& marker) {
    if (!marker) {
        return team;
    }
    KvoTeam::Changes changes;
    changes.fieldMarkers = team.fieldMarkers().with(key, *marker);
    return team.copyWith(changes);
}

// Completes the cut's identity, looks up the program, then inserts the cut or lets
// decideKvoCutMerge choose. The result starts with the given team, so every early return hands
// that team back with `changed` still false.
KvoPellarCutMerge kvoMergePellarCut(const KvoTeam& team, KvoSegment cut, int index,
                                    const QString& programId) {
    KvoPellarCutMerge merge;
    merge.team = team;
    if (cut.syncId().isEmpty()) {
        // The seed holds just the team id and the index, so the same cut arriving again without an
        // id gets the same id and is found instead of inserted twice. This comes before the
        // revision, which is then computed from a cut that has its id.
        const QString seed = team.id() + QLatin1Char(':') + QString::number(index);
        cut = cut.copyWith({.syncId = QStringLiteral("cut-") +
                                      kvoBase36(static_cast<std::uint64_t>(kvoStableSyncHash(seed)))});
    }
    if (cut.revision().isEmpty()) {
        cut = cut.copyWith({.revision = kvoLegacyCutRevision(cut)});
    }
    const QString wanted = programId.trimmed();
    const KvoMainProgramList programs = team.resolvedMainPrograms();
    merge.programId = wanted.isEmpty() ? team.resolvedActiveProgramId() : wanted;
    const auto program = std::find_if(programs.begin(), programs.end(),
                                      [&](const KvoMainProgram& p) { return p.id() == merge.programId; });
    if (program == programs.end()) {
        // Only a program the caller named counts as unknown; a missing active program is reported
        // as a plain "not changed".
        merge.unknownProgram = !wanted.isEmpty();
        return merge;
    }
    // The program's cut list is shared with the team: it is searched read-only, so it is copied
    // only when the merge changes it, and then once, with room for an insert.
    const KvoSegmentList& known = program->segments();
    const auto found = std::find_if(known.cbegin(), known.cend(),
                                    [&](const KvoSegment& local) { return local.syncId() == cut.syncId(); });
    KvoSegmentList cuts = known;
    if (found == known.cend()) {
        // The limit applies to new cuts alone. A cut the full program already knows still merges
        // below.
        if (known.size() >= kvoCutsPerProgramMax) {
            return merge;
        }
        // With 3 cuts, index -1 inserts at 0 and index 9 appends at 3.
        cuts.insert(std::clamp<qsizetype>(index, 0, known.size()), std::move(cut));
    } else {
        // `local` stays valid once `cuts` is copied: `programs` keeps the shared list.
        const KvoSegment& local = *found;
        // Kept as a number because `found` points into `known`, while the write goes to the copy.
        const qsizetype position = found - known.cbegin();
        switch (decideKvoCutMerge(local, cut)) {
        case KvoCutMergeDecision::unchanged:
        case KvoCutMergeDecision::keepLocal:
            return merge;
        case KvoCutMergeDecision::useIncoming:
            cuts[position] = std::move(cut);
            break;
        case KvoCutMergeDecision::conflict:
            // Both cases resolve the two cuts and send the result back; they differ only in this
            // flag.
            merge.conflict = true;
            [[fallthrough]];
        case KvoCutMergeDecision::sameValues:
            merge.sendBack = resolveKvoCutConflict(local, cut);
            merge.sendBackIndex = static_cast<int>(position);
            cuts[position] = *merge.sendBack;
            break;
        }
    }
    KvoMainProgramList next = programs;
    next[program - programs.begin()] = program->copyWith({.segments = cuts});
    merge.team = team.withMainPrograms(next);
    merge.changed = true;
    return merge;
}

bool kvoPellarLocalCutAhead(const KvoSegment& local, const KvoSegmentList& peerCuts) {
    for (const KvoSegment& peer : peerCuts) {
        if (peer.syncId() == local.syncId()) {
            // The first peer cut with the same sync id decides. If the local ancestors list r1 and
            // r2, a peer at r1 is behind, while a peer at a revision they do not list gives false.
            return local.ancestorRevisions().contains(peer.revision());
        }
    }
    return true;
}
