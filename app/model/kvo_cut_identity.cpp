/*
 * Gives cuts the sync id and revision by which hosts recognise and compare them. Data without
 * these gets them by hashing, so reading the same list again gives the same values. New and edited
 * cuts take theirs from the clock and the author instead. Each edit moves the replaced revision
 * into the ancestors, which is what the merge rules look at to tell a descendant from a conflict.
 */
#include "kvo_cut_identity.h"

#include "kvo_cut_canonical.h"
#include "kvo_team_modified_marker.h"
#include "util/kvo_base36.h"
#include "util/kvo_fnv.h"

std::uint32_t kvoStableSyncHash(const QString& text) {
    return kvoFnv1a32(text);
}

QString kvoLegacyCutRevision(const KvoSegment& cut) {
    KvoJson list = KvoJson::array();
    list.push_back(kvoToUtf8(cut.syncId()));
    list.push_back(kvoToUtf8(cut.name()));
    // An absent start is hashed as 0 but an absent end as null. Changing either form would give
    // the same old cut a different revision than before.
    list.push_back(cut.start() ? kvoCutTimeJson(cut.start()) : KvoJson(0));
    list.push_back(kvoCutTimeJson(cut.end()));
    return QStringLiteral("legacy-") + kvoCutHashBase36(list);
}

KvoSegmentList kvoNormalizeCutSyncData(const QString& teamId, const KvoSegmentList& cuts) {
    KvoSegmentList result;
    result.reserve(cuts.size());
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        KvoSegment cut = cuts.at(i);
        if (cut.syncId().isEmpty()) {
            // The seed is the position in the list, so team "t1" hashes "t1:0" for its first cut.
            // Reordering or removing entries before this step would give the cuts other ids.
            const QString seed = teamId + QLatin1Char(':') + QString::number(i);
            cut = cut.copyWith({.syncId = QStringLiteral("cut-") +
                                          kvoBase36(static_cast<std::uint64_t>(kvoStableSyncHash(seed)))});
        }
        // This must follow the id step, because the legacy revision hashes the sync id.
        if (cut.revision().isEmpty()) {
            cut = cut.copyWith({.revision = kvoLegacyCutRevision(cut)});
        }
        result.append(std::move(cut));
    }
    return result;
}

QString kvoCutAuthor(const QString& ownServerId) {
    return ownServerId.isEmpty() ? QStringLiteral("local") : ownServerId;
}

KvoSegment kvoNewSyncedCut(const KvoClock& clock, KvoRandom& random, const QString& ownServerId, double start,
                           std::optional<double> end) {
    // One clock reading serves the sync id, the revision and the modification time, so all three
    // name the same instant.
    const std::int64_t micros = clock.nowMicros();
    const QString author = kvoCutAuthor(ownServerId);
    return KvoSegment({.name = QString(),
                       .start = start,
                       .end = end,
                       .syncId = QStringLiteral("cut-") + kvoBase36(micros) + QLatin1Char('-') +
                                 kvoBase36(static_cast<std::uint64_t>(random.below(46656))),
                       .revision = author + QLatin1Char('-') + kvoBase36(micros),
                       .ancestorRevisions = {},
                       .modifiedAt = kvoMarkerFromMicros(micros),
                       .modifiedBy = author});
}

KvoSegment kvoMarkCutChanged(const KvoClock& clock, const QString& ownServerId, const KvoSegment& cut) {
    const std::int64_t micros = clock.nowMicros();
    const QString author = kvoCutAuthor(ownServerId);
    QStringList ancestors;
    ancestors.reserve(cut.ancestorRevisions().size() + 1);
    // Keeps the history in its order and drops repeated entries.
    for (const QString& revision : cut.ancestorRevisions()) {
        if (!ancestors.contains(revision)) {
            ancestors.append(revision);
        }
    }
    // A host that still holds the replaced revision finds it here and accepts the edit as a
    // descendant. An empty revision is left out, as it would match any copy that has none.
    if (!cut.revision().isEmpty() && !ancestors.contains(cut.revision())) {
        ancestors.append(cut.revision());
    }
    return cut.copyWith({.revision = author + QLatin1Char('-') + kvoBase36(micros),
                         .ancestorRevisions = ancestors,
                         .modifiedAt = kvoLocalEditMarker(micros, cut.modifiedAt()),
                         .modifiedBy = author});
}

KvoTeam kvoStampTeamModified(const KvoClock& clock, const KvoTeam& team) {
    return team.copyWith({.teamModified = kvoLocalEditMarker(clock.nowMicros(), team.teamModified())});
}
