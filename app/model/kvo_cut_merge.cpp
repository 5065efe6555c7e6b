/*
 * Decides what happens when two copies of one cut meet, and merges them when neither descends from
 * the other. decideKvoCutMerge looks at revisions and ancestors first and at content last. For a
 * conflict, resolveKvoCutConflict picks the fresher copy through kvoCompareCutFreshness and
 * derives the new revision from a hash. Nothing in the result may depend on which copy is the
 * local one, or two hosts would end up with different cuts.
 */
#include "kvo_cut_merge.h"

#include "kvo_cut_canonical.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString resolvedPrefix = QStringLiteral("resolved-");

// Breaks ties between copies of nearly the same time; any fixed order will do as long as each host
// computes the same one.
QString freshnessText(const KvoSegment& cut) {
    KvoJson list = KvoJson::array();
    list.push_back(kvoToUtf8(cut.revision()));
    list.push_back(kvoToUtf8(cut.name()));
    list.push_back(kvoCutTimeJson(cut.start()));
    list.push_back(kvoCutTimeJson(cut.end()));
    list.push_back(kvoToUtf8(cut.modifiedBy()));
    return kvoCutCanonicalText(list);
}

} // namespace

KvoCutMergeDecision decideKvoCutMerge(const KvoSegment& local, const KvoSegment& incoming) {
    if (local.revision() == incoming.revision()) {
        return KvoCutMergeDecision::unchanged;
    }
    // Descent is tested before content, so a rename made on top of the known revision is taken
    // over and not reported as a conflict.
    if (incoming.ancestorRevisions().contains(local.revision())) {
        return KvoCutMergeDecision::useIncoming;
    }
    if (local.ancestorRevisions().contains(incoming.revision())) {
        return KvoCutMergeDecision::keepLocal;
    }
    if (local.name() != incoming.name()) {
        return KvoCutMergeDecision::conflict;
    }
    if (local.start() == incoming.start() && local.end() == incoming.end()) {
        return KvoCutMergeDecision::sameValues;
    }
    return KvoCutMergeDecision::conflict;
}

int kvoCompareCutFreshness(const KvoSegment& a, const KvoSegment& b) {
    if (a.modifiedAt() || b.modifiedAt()) {
        // A missing time counts as older than any finite one; when both are missing, the texts
        // below decide.
        constexpr double missing = -std::numeric_limits<double>::infinity();
        const double aTime = a.modifiedAt().value_or(missing);
        const double bTime = b.modifiedAt().value_or(missing);
        // Times of 10.000 and 10.002 are ordered by time, while 10.0000 and 10.0005 count as equal
        // and go to the text comparison.
        if (std::abs(aTime - bTime) > 0.001) {
            return aTime < bTime ? -1 : 1;
        }
    }
    const int order = QString::compare(freshnessText(a), freshnessText(b), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

KvoSegment resolveKvoCutConflict(const KvoSegment& local, const KvoSegment& incoming) {
    // Swapping the arguments flips the sign of the comparison, so the other host picks the same
    // cut.
    const KvoSegment& winner = kvoCompareCutFreshness(local, incoming) < 0 ? incoming : local;

    QStringList ancestors = local.ancestorRevisions() + incoming.ancestorRevisions();
    for (const QString& revision : {local.revision(), incoming.revision()}) {
        // The two current revisions join the history unless they come from an earlier merge; those
        // already listed among the ancestors stay.
        if (!revision.isEmpty() && !revision.startsWith(resolvedPrefix)) {
            ancestors.append(revision);
        }
    }
    // The joined list starts with the local history and so differs between hosts. Sorting makes it
    // equal before it is hashed, and it puts duplicates side by side, which std::unique needs.
    std::sort(ancestors.begin(), ancestors.end(), [](const QString& x, const QString& y) {
        return QString::compare(x, y, Qt::CaseSensitive) < 0;
    });
    ancestors.erase(std::unique(ancestors.begin(), ancestors.end()), ancestors.end());

    KvoJson ancestorJson = KvoJson::array();
    for (const QString& revision : ancestors) {
        ancestorJson.push_back(kvoToUtf8(revision));
    }
    KvoJson list = KvoJson::array();
    list.push_back(kvoToUtf8(winner.syncId()));
    list.push_back(kvoToUtf8(winner.name()));
    list.push_back(kvoCutTimeJson(winner.start()));
    list.push_back(kvoCutTimeJson(winner.end()));
    list.push_back(std::move(ancestorJson));

    // The later time is kept even if the other copy won by text: 10.0000 winning over 10.0005
    // still gives 10.0005. The time is not part of the hash.
    std::optional<double> modifiedAt = winner.modifiedAt();
    if (local.modifiedAt() && incoming.modifiedAt()) {
        modifiedAt = std::max(*local.modifiedAt(), *incoming.modifiedAt());
    } else if (local.modifiedAt() || incoming.modifiedAt()) {
        modifiedAt = local.modifiedAt() ? local.modifiedAt() : incoming.modifiedAt();
    }

    return winner.copyWith({.revision = resolvedPrefix + kvoCutHashBase36(list),
                            .ancestorRevisions = ancestors,
                            .modifiedAt = modifiedAt});
}
