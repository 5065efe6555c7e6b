/*
 * Pins the identity data that lets cuts and teams be matched and compared between devices: sync
 * ids, revisions, change markers and the server id. Ids are a prefix plus numbers in base 36,
 * taken from a hash, the clock or a random draw, so a fake clock and scripted random values make
 * them exact. Reading old data fills gaps by hashing, which gives the same result each time, while
 * new cuts and edits are stamped from the clock. Functions that change a cut or team return a new
 * value and leave the input as it was.
 */
#include "model/kvo_cut_identity.h"
#include "model/kvo_pellar_server_id.h"
#include "model/kvo_team_modified_marker.h"

#include "kvo_fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <optional>

namespace {

// Hands out the queued values and remembers the bounds it was asked for.
class ScriptedRandom final : public KvoRandom {
public:
    explicit ScriptedRandom(std::deque<std::uint32_t> values) : m_values(std::move(values)) {}
    // The queued value is returned as it is, without being held below the bound, so a test has to
    // queue values that fit. An empty queue gives 0.
    std::uint32_t below(std::uint32_t bound) override {
        bounds.push_back(bound);
        const std::uint32_t value = m_values.empty() ? 0 : m_values.front();
        if (!m_values.empty()) {
            m_values.pop_front();
        }
        return value;
    }
    // Public so that a test can check both the range that was asked for and that no draw was made
    // at all.
    std::vector<std::uint32_t> bounds;

private:
    std::deque<std::uint32_t> m_values;
};

// 1760000000000000 µs = "hbv8u65a0w" in base 36.
constexpr std::int64_t nowMicros = 1'760'000'000'000'000;

} // namespace

TEST(KvoCutIdentity, StableSyncHashIsFnv1aOverUtf8) {
    // The empty text leaves the hash at the FNV-1a 32-bit starting value. Stored ids depend on
    // these numbers, so changing the hash would give existing cuts new identities.
    EXPECT_EQ(kvoStableSyncHash(QString()), 2166136261u);
    EXPECT_EQ(kvoStableSyncHash(QStringLiteral("abc")), 440920331u);
    EXPECT_EQ(kvoStableSyncHash(QStringLiteral("t1:0")), 1325789276u);
}

TEST(KvoCutIdentity, LegacyRevisionsHashTheCanonicalText) {
    struct Case {
        const char* label;
        KvoSegment cut;
        const char* expected;
    };
    // The text that is hashed is the list shown above each row: sync id, name, start, end. An
    // absent start is written 0 and a stored 0.0 is written 0.0, so the two get different
    // revisions even though they mean the same time.
    const Case cases[] = {
        // ["cut-lxc9jw","Intro",0,null]
        {"start absent hashes the integer 0", KvoSegment({.name = "Intro", .syncId = "cut-lxc9jw"}),
         "legacy-quo3b4"},
        // ["cut-lxc9jw","Intro",0.0,null]
        {"start 0.0 hashes 0.0", KvoSegment({.name = "Intro", .start = 0.0, .syncId = "cut-lxc9jw"}),
         "legacy-1tnvj9e"},
        // ["cut-keep","Stunt",12.5,30.0]
        {"times as reals", KvoSegment({.name = "Stunt", .start = 12.5, .end = 30.0, .syncId = "cut-keep"}),
         "legacy-aomrqq"},
        // ["s1","Kür ✓",12.0,null]
        {"UTF-8 text", KvoSegment({.name = "Kür ✓", .start = 12.0, .syncId = "s1"}), "legacy-1r0fyd0"},
        {"history does not count",
         KvoSegment({.name = "Stunt",
                     .start = 12.5,
                     .end = 30.0,
                     .syncId = "cut-keep",
                     .revision = "x",
                     .ancestorRevisions = {"a"},
                     .modifiedAt = 5.0,
                     .modifiedBy = "m"}),
         "legacy-aomrqq"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoLegacyCutRevision(c.cut), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(KvoCutIdentity, NormalizingFillsIdsByTeamAndPosition) {
    const KvoSegmentList cuts = {
        KvoSegment({.name = "Intro"}), KvoSegment({.name = "Intro"}),
        KvoSegment({.name = "Stunt", .start = 12.5, .end = 30.0, .syncId = "cut-keep"}),
        KvoSegment({.name = "Done", .syncId = "own", .revision = "kept"})};
    // The sync id has to be filled before the revision, because the revision hashes it. The two
    // cuts named Intro are alike but differ in position, so they get different ids. Values already
    // present are kept.
    const KvoSegmentList normalized = kvoNormalizeCutSyncData(QStringLiteral("t1"), cuts);
    ASSERT_EQ(normalized.size(), 4);
    EXPECT_EQ(normalized[0].syncId(), QStringLiteral("cut-lxc9jw")); // hash of "t1:0"
    EXPECT_EQ(normalized[0].revision(), QStringLiteral("legacy-quo3b4"));
    EXPECT_EQ(normalized[1].syncId(), QStringLiteral("cut-m7bv8v")); // hash of "t1:1"
    EXPECT_EQ(normalized[2].syncId(), QStringLiteral("cut-keep"));
    EXPECT_EQ(normalized[2].revision(), QStringLiteral("legacy-aomrqq")) << "computed with the kept sync id";
    EXPECT_EQ(normalized[3].revision(), QStringLiteral("kept"));
    EXPECT_EQ(normalized[0].name(), QStringLiteral("Intro"));
    EXPECT_TRUE(cuts[0].syncId().isEmpty()) << "the input list is unchanged";

    // Two programs of one team fill the same ids at the same index; reading is deterministic.
    const KvoTeam team = KvoTeam::fromJson(KvoJson::parse(
        R"({"id":"t1","mainPrograms":[{"id":"a","segments":[{"name":"Intro"}]},{"id":"b","segments":[{"name":"Intro"}]}]})"));
    // The position is counted within each program's own list and the program id is not hashed, so
    // the first cuts of both programs share an id.
    EXPECT_EQ(team.mainPrograms()[0].segments()[0].syncId(), QStringLiteral("cut-lxc9jw"));
    EXPECT_EQ(team.mainPrograms()[1].segments()[0].revision(), QStringLiteral("legacy-quo3b4"));
}

TEST(KvoCutIdentity, NewCutIsAuthoredNow) {
    // The extra 999 µs show up in the sync id and revision, which use microseconds, but not in
    // modifiedAt, which is cut to whole milliseconds.
    KvoFakeClock clock(nowMicros + 999);
    struct Case {
        const char* ownServerId;
        const char* author;
    };
    // Without a server id of its own, the device signs its cuts as "local".
    for (const Case c : {Case{"", "local"}, Case{"kvo-abc-12", "kvo-abc-12"}}) {
        // 46656 is 36 * 36 * 36, so the random part has at most three base 36 digits, and 46655 is
        // the largest, "zzz". It is not padded: a draw of 0 further down gives just "0".
        ScriptedRandom random({46655});
        const KvoSegment cut = kvoNewSyncedCut(clock, random, QString::fromLatin1(c.ownServerId));
        EXPECT_EQ(random.bounds, std::vector<std::uint32_t>({46656}));
        EXPECT_EQ(cut.syncId(), QStringLiteral("cut-hbv8u65asn-zzz")); // micros + 999
        EXPECT_EQ(cut.revision(), QString::fromLatin1(c.author) + QStringLiteral("-hbv8u65asn"));
        EXPECT_EQ(cut.modifiedBy(), QString::fromLatin1(c.author));
        EXPECT_EQ(cut.modifiedAt(), 1760000000.0) << "whole milliseconds";
        EXPECT_EQ(cut.name(), QString());
        EXPECT_EQ(cut.start(), 0.0);
        EXPECT_FALSE(cut.end().has_value());
        EXPECT_TRUE(cut.ancestorRevisions().isEmpty());
    }
    ScriptedRandom random({0});
    const KvoSegment timed = kvoNewSyncedCut(clock, random, QString(), 12.0, 30.0);
    EXPECT_EQ(timed.syncId(), QStringLiteral("cut-hbv8u65asn-0"));
    EXPECT_EQ(timed.start(), 12.0);
    EXPECT_EQ(timed.end(), 30.0);
}

// Each change moves the old revision to the end of the ancestors and then writes a new one.
// Ancestors stay unique and keep their first position: r1, r2, r1 with current r3 becomes r1, r2,
// r3. The sync id stays, so the cut is still recognised as the same one.
TEST(KvoCutIdentity, MarkingAChangeKeepsAClearHistory) {
    KvoFakeClock clock(nowMicros + 1'500'000);
    struct Case {
        const char* label;
        QString revision;
        QStringList ancestors;
        QStringList expected;
    };
    const Case cases[] = {
        {"current revision appended", "r2", {"r1"}, {"r1", "r2"}},
        {"empty revision adds nothing", "", {"r1"}, {"r1"}},
        {"no duplicate of the revision", "r1", {"r1", "r0"}, {"r1", "r0"}},
        {"duplicates dropped, first kept", "r3", {"r1", "r2", "r1"}, {"r1", "r2", "r3"}},
    };
    for (const Case& c : cases) {
        const KvoSegment cut({.name = "Neu",
                              .start = 2.0,
                              .end = 4.0,
                              .syncId = "s",
                              .revision = c.revision,
                              .ancestorRevisions = c.ancestors,
                              .modifiedAt = 1.0,
                              .modifiedBy = "old"});
        const KvoSegment changed = kvoMarkCutChanged(clock, QStringLiteral("kvo-me"), cut);
        EXPECT_EQ(changed.ancestorRevisions(), c.expected) << c.label;
        EXPECT_EQ(changed.revision(), QStringLiteral("kvo-me-hbv8u71ffk")) << c.label;
        EXPECT_EQ(changed.modifiedAt(), 1760000001.5) << c.label;
        EXPECT_EQ(changed.modifiedBy(), QStringLiteral("kvo-me")) << c.label;
        EXPECT_EQ(changed.syncId(), QStringLiteral("s")) << c.label;
        EXPECT_EQ(changed.name(), QStringLiteral("Neu")) << c.label;
        EXPECT_EQ(changed.end(), 4.0) << c.label;
    }
    EXPECT_EQ(kvoMarkCutChanged(clock, QString(), KvoSegment()).modifiedBy(), QStringLiteral("local"));
}

TEST(KvoCutIdentity, StampingATeamSetsItsMarkerAndKeepsItsAnchors) {
    KvoFakeClock clock(nowMicros + 123'456);
    const KvoTeam team =
        KvoTeam::fromJson(KvoJson::parse(R"({"id":"t","track":"a.mp3","eightCountAnchors":[1.0]})"));
    const KvoTeam stamped = kvoStampTeamModified(clock, team);
    // The clock stands at 123'456 µs past the second, and the marker keeps only the 123 ms.
    EXPECT_EQ(stamped.teamModified(), 1760000000.123);
    EXPECT_EQ(stamped.eightCountAnchors().size(), 1);
    ASSERT_EQ(stamped.mainPrograms().size(), 1) << "the synthetic program becomes real";
    EXPECT_EQ(stamped.mainPrograms().first().eightCountAnchors().size(), 1);
    EXPECT_FALSE(team.teamModified().has_value());
}

// A local edit is marked now, but at least a millisecond after the marker the value had (set by a
// host whose clock runs ahead, or one that was not a number of milliseconds): the team's marker and
// a changed cut's time alike. A marker so far ahead that the next would lie more than a day ahead
// of the clock is not followed: the edit is marked now.
TEST(KvoCutIdentity, LocalEditMarkersComeAfterTheStoredOnes) {
    KvoFakeClock clock(nowMicros + 123'456); // 1760000000.123
    struct Case {
        const char* label;
        std::optional<double> stored;
        double expected;
    };
    // A stored marker at or after now is followed by the next whole millisecond: both .5 and .5004
    // lead to .501. Twenty hours ahead is 72000 s, less than the 86400 s of a day, so it is still
    // followed. Two days, 172800 s, is not.
    const Case cases[] = {
        {"none", std::nullopt, 1760000000.123},
        {"older", 1759999999.0, 1760000000.123},
        {"the same millisecond", 1760000000.123, 1760000000.124},
        {"five minutes ahead", 1760000300.5, 1760000300.501},
        {"between milliseconds", 1760000300.5004, 1760000300.501},
        {"not finite", std::numeric_limits<double>::infinity(), 1760000000.123},
        {"twenty hours ahead", 1760072000.5, 1760072000.501},
        {"two days ahead (a wrong clock)", 1760172800.0, 1760000000.123},
        {"the year 3000", 32503680000.0, 1760000000.123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kvoLocalEditMarker(clock.nowMicros(), c.stored), c.expected);
        // The infinite marker is tried on the function above and on the cut below, but not on a
        // team.
        if (c.stored && std::isfinite(*c.stored)) {
            KvoTeam::Changes changes;
            changes.teamModified = c.stored;
            const KvoTeam team = KvoTeam::fromJson(KvoJson::parse(R"({"id":"t"})")).copyWith(changes);
            EXPECT_EQ(kvoStampTeamModified(clock, team).teamModified(), c.expected);
        }
        const KvoSegment cut({.name = "Cut", .syncId = "s", .revision = "r1", .modifiedAt = c.stored});
        EXPECT_EQ(kvoMarkCutChanged(clock, QStringLiteral("kvo-me"), cut).modifiedAt(), c.expected);
    }
}

TEST(KvoPellarServerId, StoredIdIsKeptOtherwiseANewOneIsStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    KvoFakeClock clock(nowMicros);
    {
        // The inner block ends the first store's life, so the value read afterwards must have come
        // from the file and not from memory.
        KvoPreferences preferences(path);
        // 1679616 is 36 to the power of 4, so 1679615 is the largest draw and reads "zzzz". The
        // middle part of the id is the time in milliseconds, unlike the microseconds in a cut's
        // id.
        ScriptedRandom random({1679615});
        const QString created = kvoLoadOrCreatePellarServerId(preferences, clock, random);
        EXPECT_EQ(created, QStringLiteral("kvo-mgj6k3cw-zzzz"));
        EXPECT_EQ(random.bounds, std::vector<std::uint32_t>({1679616}));
    }
    KvoPreferences reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("kvo_pellar_server_id")),
              QStringLiteral("kvo-mgj6k3cw-zzzz"));
    ScriptedRandom unused({});
    // The clock moves on, so an id made by mistake would differ from the stored one.
    clock.advance(5000);
    EXPECT_EQ(kvoLoadOrCreatePellarServerId(reopened, clock, unused), QStringLiteral("kvo-mgj6k3cw-zzzz"));
    EXPECT_TRUE(unused.bounds.empty());

    reopened.setString(QStringLiteral("kvo_pellar_server_id"), QStringLiteral("  kvo-peer-1 \n"));
    EXPECT_EQ(kvoLoadOrCreatePellarServerId(reopened, clock, unused), QStringLiteral("kvo-peer-1"));
    for (const auto& blank : {QStringLiteral("   "), QString()}) {
        // Set again in each round, because the round before has stored a fresh id.
        reopened.setString(QStringLiteral("kvo_pellar_server_id"), blank);
        ScriptedRandom random({0});
        EXPECT_EQ(kvoLoadOrCreatePellarServerId(reopened, clock, random), QStringLiteral("kvo-mgj6k77s-0"));
    }
    // A value of another type counts as no id and is replaced. The draw of 36 reads "10" in base
    // 36.
    reopened.setInt(QStringLiteral("kvo_pellar_server_id"), 5);
    ScriptedRandom random({36});
    EXPECT_EQ(kvoLoadOrCreatePellarServerId(reopened, clock, random), QStringLiteral("kvo-mgj6k77s-10"));
}
