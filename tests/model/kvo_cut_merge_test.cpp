/*
 * Checks how two versions of one cut are merged: whether one version simply replaces the other,
 * which of the two counts as fresher, and what cut comes out of a real conflict. The versions are
 * built by one helper that fixes the syncId, so that revisions, content, times and authors are
 * what varies. Two hosts see the same pair with local and incoming swapped, so the freshness and
 * resolve steps must give matching answers in both directions, and two of the tests run their
 * pairs both ways.
 */
#include "model/kvo_cut_merge.h"

#include <gtest/gtest.h>

namespace {

// Arguments left out give a cut without ancestors, time or author. The text is decoded as UTF-8,
// which the non-ASCII revisions in the freshness cases depend on.
KvoSegment cut(const char* revision, const char* name, std::optional<double> start, std::optional<double> end,
               QStringList ancestors = {}, std::optional<double> modifiedAt = std::nullopt,
               const char* modifiedBy = "") {
    return KvoSegment({.name = QString::fromUtf8(name),
                       .start = start,
                       .end = end,
                       .syncId = QStringLiteral("s1"),
                       .revision = QString::fromUtf8(revision),
                       .ancestorRevisions = std::move(ancestors),
                       .modifiedAt = modifiedAt,
                       .modifiedBy = QString::fromUtf8(modifiedBy)});
}

} // namespace

TEST(KvoCutMerge, DecisionFollowsRevisionsThenContent) {
    using D = KvoCutMergeDecision;
    struct Case {
        const char* label;
        KvoSegment local;
        KvoSegment incoming;
        D expected;
    };
    // Equal revisions settle the matter even if the content differs; ancestry comes next, and
    // name, start and end count only for unrelated revisions. When r2 lists r3 and r3 lists r2,
    // both ancestry checks would match, so the result shows which one runs first.
    const Case cases[] = {
        {"same revision, other name", cut("r1", "A", 1.0, 2.0), cut("r1", "B", 5.0, 9.0), D::unchanged},
        {"incoming descends", cut("r1", "A", 1.0, 2.0), cut("r2", "B", 1.0, 2.0, {"r0", "r1"}),
         D::useIncoming},
        {"local descends", cut("r2", "B", 1.0, 2.0, {"r1"}), cut("r1", "A", 1.0, 2.0), D::keepLocal},
        {"both descend: incoming tested first", cut("r2", "A", 1.0, 2.0, {"r3"}),
         cut("r3", "A", 1.0, 2.0, {"r2"}), D::useIncoming},
        {"names differ", cut("r1", "A", 1.0, 2.0), cut("r2", "B", 1.0, 2.0), D::conflict},
        {"same name, start, ends absent", cut("r1", "A", 1.0, std::nullopt),
         cut("r2", "A", 1.0, std::nullopt), D::sameValues},
        {"one end absent, the other 30.0", cut("r1", "A", 1.0, std::nullopt), cut("r2", "A", 1.0, 30.0),
         D::conflict},
        {"starts differ", cut("r1", "A", 1.0, 30.0), cut("r2", "A", 2.0, 30.0), D::conflict},
        {"absent start is not 0", cut("r1", "A", std::nullopt, 30.0), cut("r2", "A", 0.0, 30.0), D::conflict},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decideKvoCutMerge(c.local, c.incoming), c.expected) << c.label;
    }
}

TEST(KvoCutMerge, FreshnessByTimeBeyondAMillisecondElseByText) {
    struct Case {
        const char* label;
        KvoSegment a;
        KvoSegment b;
        int expected;
    };
    // -1 means a is less fresh than b. With a at 100.0008 and b at 100.0 the gap is 0.8 ms, so a
    // loses by its text although it is later. An absent start compares as the text null, which
    // sorts after 0.0. The emoji begins with the code unit D83D, below FF5E, while its code point
    // 1F600 would sort above it. The identical pair differs in its ancestors, which therefore take
    // no part.
    const Case cases[] = {
        {"2 ms later is fresher though its text sorts first", cut("z", "A", 1.0, 2.0, {}, 100.0),
         cut("a", "A", 1.0, 2.0, {}, 100.002), -1},
        {"within a millisecond the text decides", cut("a", "A", 1.0, 2.0, {}, 100.0008),
         cut("b", "A", 1.0, 2.0, {}, 100.0), -1},
        {"a time beats no time", cut("a", "A", 1.0, 2.0, {}, 1.0), cut("b", "A", 1.0, 2.0), 1},
        {"neither has a time", cut("b", "A", 1.0, 2.0), cut("a", "A", 1.0, 2.0), 1},
        {"absent start sorts as null", cut("r", "A", std::nullopt, 2.0), cut("r", "A", 0.0, 2.0), 1},
        {"author counts last", cut("r", "A", 1.0, 2.0, {}, 5.0, "kvo-a"),
         cut("r", "A", 1.0, 2.0, {}, 5.0, "kvo-b"), -1},
        {"UTF-16 code units, not code points", cut("😀", "A", 1.0, 2.0), cut("～", "A", 1.0, 2.0), -1},
        {"identical", cut("r", "A", 1.0, 2.0, {"x"}, 5.0, "m"), cut("r", "A", 1.0, 2.0, {"y"}, 5.0, "m"), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoCompareCutFreshness(c.a, c.b), c.expected) << c.label;
        // Swapping the arguments must flip the sign; otherwise two hosts could each pick a
        // different winner for the same pair.
        EXPECT_EQ(kvoCompareCutFreshness(c.b, c.a), -c.expected) << c.label << " (reversed)";
    }
}

TEST(KvoCutMerge, ResolvedCutIsTheSameOnBothHosts) {
    const KvoSegment local = cut("kvo-a-x", "A", 1.0, 2.0, {"a-1"}, 100.0, "kvo-a");
    const KvoSegment incoming = cut("kvo-b-y", "B", 1.0, 2.0, {"a-1"}, 100.002, "kvo-b");
    // Incoming is 2 ms later, so its name, author and time win. The ancestors of both sides and
    // both revisions join the history, with the shared a-1 kept once.
    const KvoSegment merged = resolveKvoCutConflict(local, incoming);
    // Canonical text ["s1","B",1.0,2.0,["a-1","kvo-a-x","kvo-b-y"]].
    EXPECT_EQ(merged.revision(), QStringLiteral("resolved-pjchij"));
    EXPECT_EQ(merged.name(), QStringLiteral("B"));
    EXPECT_EQ(merged.modifiedBy(), QStringLiteral("kvo-b"));
    EXPECT_EQ(merged.modifiedAt(), 100.002);
    EXPECT_EQ(merged.ancestorRevisions(), QStringList({"a-1", "kvo-a-x", "kvo-b-y"}));
    EXPECT_EQ(resolveKvoCutConflict(incoming, local).toJson(), merged.toJson());

    // Both sides agree for every kind of pair, including ties and missing times.
    const std::pair<KvoSegment, KvoSegment> pairs[] = {
        {cut("kvo-a-1", "A", 1.0, std::nullopt), cut("kvo-b-1", "B", std::nullopt, 3.0)},
        {cut("kvo-a-1", "A", 1.0, 2.0, {}, 50.0), cut("kvo-b-1", "A", 1.0, 3.0, {}, 50.0005)},
        {cut("resolved-q", "A", 1.0, 2.0, {"m"}, 7.0), cut("kvo-b-1", "C", 1.0, 2.0, {"z", "m", "b"})},
    };
    // Comparing the full JSON also covers revision and history, so unsorted ancestors such as z,
    // m, b must come out the same from either side.
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(resolveKvoCutConflict(a, b).toJson(), resolveKvoCutConflict(b, a).toJson())
            << a.toJson().dump();
    }
}

TEST(KvoCutMerge, ResolvedHistoryIsSortedAndHoldsNoResolvedRevision) {
    // The local revision is itself a merge result, so it is left out of the new history while its
    // ancestors r9 and r1 are carried over.
    const KvoSegment local = cut("resolved-old", "A", 1.0, 2.0, {"r9", "r1"}, std::nullopt);
    const KvoSegment incoming = cut("kvo-b-2", "A", 1.0, 3.0, {"r1", "r5"}, std::nullopt);
    const KvoSegment merged = resolveKvoCutConflict(local, incoming);
    EXPECT_EQ(merged.ancestorRevisions(), QStringList({"kvo-b-2", "r1", "r5", "r9"}));
    EXPECT_TRUE(merged.revision().startsWith(QStringLiteral("resolved-")));
    EXPECT_FALSE(merged.modifiedAt().has_value()) << "neither had a time";

    // By text alone y would beat x, so the end of 2.0 proves that having a time is weighed before
    // the text.
    const KvoSegment timed = resolveKvoCutConflict(cut("x", "A", 1.0, 2.0, {}, 9.0), cut("y", "A", 1.0, 3.0));
    EXPECT_EQ(timed.modifiedAt(), 9.0);
    EXPECT_EQ(timed.end(), 2.0) << "the cut with a time wins";
}
