#include "kvo_pellar_apply_rules.h"

#include "model/kvo_cut_identity.h"
#include "model/kvo_cut_merge.h"
#include "model/kvo_incoming_team.h"
#include "util/kvo_base36.h"
#include "util/kvo_lenient.h"

#include <algorithm>

QStringList kvoPellarOrderIds(const KvoJson& value) {
    QStringList ids;
    if (value.is_array()) {
        for (const KvoJson& entry : value) {
            ids.append(kvoReadText(entry));
        }
    }
    return ids;
}

KvoTeam kvoPellarStampMarker(const KvoTeam& team, std::optional<double> marker) {
    if (!marker) {
        return team;
    }
    KvoTeam::Changes changes;
    changes.teamModified = *marker;
    return team.copyWith(changes);
}

KvoPellarCutMerge kvoMergePellarCut(const KvoTeam& team, KvoSegment cut, int index,
                                    const QString& programId) {
    KvoPellarCutMerge merge;
    merge.team = team;
    if (cut.syncId().isEmpty()) {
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
        merge.unknownProgram = !wanted.isEmpty();
        return merge;
    }
    KvoSegmentList cuts = program->segments();
    const auto found = std::find_if(cuts.begin(), cuts.end(),
                                    [&](const KvoSegment& local) { return local.syncId() == cut.syncId(); });
    if (found == cuts.end()) {
        if (cuts.size() >= kvoCutsPerProgramMax) {
            return merge;
        }
        cuts.insert(std::clamp<qsizetype>(index, 0, cuts.size()), cut);
    } else {
        const qsizetype position = found - cuts.begin();
        switch (decideKvoCutMerge(*found, cut)) {
        case KvoCutMergeDecision::unchanged:
        case KvoCutMergeDecision::keepLocal:
            return merge;
        case KvoCutMergeDecision::useIncoming:
            cuts[position] = cut;
            break;
        case KvoCutMergeDecision::conflict:
            merge.conflict = true;
            [[fallthrough]];
        case KvoCutMergeDecision::sameValues:
            cuts[position] = resolveKvoCutConflict(*found, cut);
            merge.sendBack = cuts[position];
            merge.sendBackIndex = static_cast<int>(position);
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
            return local.ancestorRevisions().contains(peer.revision());
        }
    }
    return true;
}
