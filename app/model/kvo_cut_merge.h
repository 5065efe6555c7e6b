#pragma once

#include "kvo_segment.h"

// How a local and an incoming copy of one cut (same sync id) relate.
enum class KvoCutMergeDecision {
    unchanged,   // same revision
    useIncoming, // the incoming cut descends from the local one
    keepLocal,   // the local cut descends from the incoming one
    sameValues,  // unrelated revisions, but the same name and times
    conflict,    // unrelated revisions with different content
};

KvoCutMergeDecision decideKvoCutMerge(const KvoSegment& local, const KvoSegment& incoming);

// Negative, 0 or positive: a is older than, as fresh as, or fresher than b. Modification times
// decide when they differ by more than a millisecond; otherwise the canonical texts of
// [revision, name, start, end, modifiedBy] are compared.
int kvoCompareCutFreshness(const KvoSegment& a, const KvoSegment& b);

// The merge of two conflicting copies: the fresher one (a tie keeps the local one) with the sorted
// union of both histories and a "resolved-" revision. Both sides of a conflict compute the same cut.
KvoSegment resolveKvoCutConflict(const KvoSegment& local, const KvoSegment& incoming);
