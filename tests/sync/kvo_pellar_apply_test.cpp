// Applying received events on a fake page: the cut merge, the seen-id bound, deferral that runs
// once at a time, and a season reset whose archive failed.
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "model/kvo_cut_identity.h"
#include "util/kvo_base36.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

KvoSegment pellarApplyCut(const QString& syncId, const QString& revision, const QString& name,
                          QStringList ancestors = {}, double modifiedAt = 10.0) {
    return KvoSegment(KvoSegment::Fields{.name = name,
                                         .start = 1.0,
                                         .end = 2.0,
                                         .syncId = syncId,
                                         .revision = revision,
                                         .ancestorRevisions = std::move(ancestors),
                                         .modifiedAt = modifiedAt,
                                         .modifiedBy = QStringLiteral("kvo-x")});
}

// Team "t1" whose active program holds the cuts s1, s2, s3 (revisions r1..r3); marker 100.
KvoTeam pellarApplyTeam() {
    // Only s1 carries an ancestor (r0), which the merge table needs for its outdated incoming cut.
    // The marker 100.0 and the epoch 5.0 return in the payload of pellarApplyVolumes, so those
    // events fit this team. Change them together.
    return KvoTeam(
        KvoTeam::Fields{.id = QStringLiteral("t1"),
                        .name = QStringLiteral("Sparks"),
                        .segments = {pellarApplyCut("s1", "r1", "Intro", {"r0"}),
                                     pellarApplyCut("s2", "r2", "Mitte"), pellarApplyCut("s3", "r3", "Ende")},
                        .teamModified = 100.0,
                        .seasonEpoch = 5.0});
}

// The ids come in list order, so one comparison checks both which cuts are present and where each
// one stands.
QStringList pellarApplySyncIds(const KvoTeam& team) {
    QStringList ids;
    for (const KvoSegment& cut : team.segments()) {
        ids << cut.syncId();
    }
    return ids;
}

TEST(PellarCutMerge, InsertsClampsFillsIdsAndFollowsAncestry) {
    const KvoTeam team = pellarApplyTeam();
    struct Case {
        const char* name;
        KvoSegment cut;
        int index;
        bool changed;
        QStringList ids;
        QString revisionAtS1;
    };
    // The expected id is built from the team id and the insert index: "t1:2" is hashed, written in
    // base 36 and prefixed with "cut-". The 2 must stay equal to the index of the case that uses
    // this id. The hash function itself is taken as given here, only the key and the form are
    // pinned.
    const QString derived = QStringLiteral("cut-") +
                            kvoBase36(static_cast<std::uint64_t>(kvoStableSyncHash(QStringLiteral("t1:2"))));
    // The first three rows insert: an index of 99 is clamped to the end of the three cuts, -5 to
    // the front, and 2 lands between s2 and s3. The last three rows name s1, which the team
    // already holds, so the list keeps its length and order, and only the revisions decide whether
    // s1 is replaced.
    const Case cases[] = {
        {"new cut far behind the end is appended",
         pellarApplyCut("n", "x", "Neu"),
         99,
         true,
         {"s1", "s2", "s3", "n"},
         "r1"},
        {"new cut before the start goes first",
         pellarApplyCut("n", "x", "Neu"),
         -5,
         true,
         {"n", "s1", "s2", "s3"},
         "r1"},
        {"a cut without sync id gets the derived one",
         pellarApplyCut("", "", "Alt"),
         2,
         true,
         {"s1", "s2", derived, "s3"},
         "r1"},
        {"same revision changes nothing",
         pellarApplyCut("s1", "r1", "Intro"),
         0,
         false,
         {"s1", "s2", "s3"},
         "r1"},
        {"an ancestor of the local cut changes nothing",
         pellarApplyCut("s1", "r0", "Vorher"),
         0,
         false,
         {"s1", "s2", "s3"},
         "r1"},
        {"a descendant replaces the local cut",
         pellarApplyCut("s1", "r1b", "Intro 2", {"r1"}),
         0,
         true,
         {"s1", "s2", "s3"},
         "r1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoPellarCutMerge merge = kvoMergePellarCut(team, c.cut, c.index, QString());
        EXPECT_EQ(merge.changed, c.changed);
        EXPECT_EQ(pellarApplySyncIds(merge.team), c.ids);
        // s1 is looked up by id because the insert before the start moves it from index 0 to index
        // 1.
        EXPECT_EQ(merge.team.segments()[pellarApplySyncIds(merge.team).indexOf("s1")].revision(),
                  c.revisionAtS1);
        EXPECT_EQ(merge.team.teamModified(), 100.0) << "a merge never stamps the marker";
        EXPECT_FALSE(merge.sendBack);
    }
    // A program id that the team does not have is reported through its own flag. The cut must not
    // land in the active program instead, so nothing counts as changed.
    const KvoPellarCutMerge unknown = kvoMergePellarCut(team, pellarApplyCut("n", "x", "Neu"), 0, " p9 ");
    EXPECT_TRUE(unknown.unknownProgram);
    EXPECT_FALSE(unknown.changed);
}

// Both edits name r1 as their ancestor and neither names the other, so ancestry cannot pick a
// winner. Each host must resolve the conflict alone and still reach the same cut, or the two would
// go on sending each other their own version.
TEST(PellarCutMerge, TwoHostsRenamingOneCutConvergeOnOneResolvedRevision) {
    KvoPellarFixture a;
    KvoPellarFixture b;
    const KvoSegment byA = pellarApplyCut("s1", "ra", "Alpha", {"r1"}, 20.0);
    const KvoSegment byB = pellarApplyCut("s1", "rb", "Beta", {"r1"}, 21.0);
    for (KvoPellarFixture* side : {&a, &b}) {
        side->sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
        side->host.teams = {pellarApplyTeam()};
    }
    // Each host first takes its own edit through the plain merge. Since ra and rb descend from r1,
    // they replace the local cut without a conflict.
    a.host.pellarReplaceTeam("t1", [&](const KvoTeam& t) { return kvoMergePellarCut(t, byA, 0, {}).team; });
    b.host.pellarReplaceTeam("t1", [&](const KvoTeam& t) { return kvoMergePellarCut(t, byB, 0, {}).team; });

    // Now the edits cross: a holds ra and receives rb, while b holds rb and receives ra. The roles
    // of local and incoming cut are swapped, and the result must not depend on them.
    EXPECT_TRUE(a.sync._mergeIncomingPellarCut("t1", byB, 0, std::nullopt));
    EXPECT_TRUE(b.sync._mergeIncomingPellarCut("t1", byA, 0, std::nullopt));

    const KvoSegment onA = a.host.teams[0].segments()[0];
    const KvoSegment onB = b.host.teams[0].segments()[0];
    // Beta was edited at 21.0 and Alpha at 20.0, so a gives up its own name.
    EXPECT_EQ(onA.name(), "Beta") << "the fresher name wins";
    // The whole JSON is compared, because a difference in the revision or the ancestors would let
    // the cuts drift apart again even under equal names.
    EXPECT_EQ(onA.toJson(), onB.toJson());
    EXPECT_TRUE(onA.revision().startsWith("resolved-"));
    for (KvoPellarFixture* side : {&a, &b}) {
        EXPECT_EQ(side->host.logs.filter("automatisch nach dem neuesten").size(), 1);
        ASSERT_EQ(side->sync._pellarOutbox.size(), 1u) << "the merged cut goes back";
        // The queued event must carry the resolved revision and not that of either edit, so that
        // the other side can recognise it as the state it already has.
        EXPECT_EQ(side->sync._pellarOutbox[0]["payload"]["cut"]["revision"], kvoToUtf8(onA.revision()));
    }
    // Each side's answer is already its own state: nothing more changes.
    EXPECT_FALSE(a.sync._mergeIncomingPellarCut("t1", onB, 0, std::nullopt));
    EXPECT_FALSE(b.sync._mergeIncomingPellarCut("t1", onA, 0, std::nullopt));
}

// The bound has two numbers: the list may grow to 1000 ids, and the first id beyond that cuts it
// down to 800. Trimming therefore happens once in a while and not at every event.
TEST(PellarReceipt, SeenIdsKeepTheNewest800OnceOver1000) {
    KvoPellarFixture f;
    for (int i = 0; i < 1000; ++i) {
        f.sync._markPellarEventSeen(QStringLiteral("e%1").arg(i));
    }
    // Had e0 been moved to the newest place, the cut below would keep it and the oldest id left
    // would be e202 instead of e201.
    f.sync._markPellarEventSeen(QStringLiteral("e0")); // known: keeps its place, no growth
    EXPECT_EQ(f.sync._pellarSeenEventIds.size(), 1000);
    // This is id number 1001. Keeping 800 drops 201 of them, e0 to e200, so e201 becomes the
    // oldest.
    f.sync._markPellarEventSeen(QStringLiteral("e1000"));
    EXPECT_EQ(f.sync._pellarSeenEventIds.size(), 800);
    EXPECT_FALSE(f.sync._pellarSeenEventIds.contains("e200")) << "the 201 oldest are gone";
    EXPECT_EQ(f.sync._pellarSeenEventIds.values().first(), "e201");
    EXPECT_EQ(f.sync._pellarSeenEventIds.values().last(), "e1000");
}

// The marker and the epoch equal those of pellarApplyTeam, so the event is neither older than the
// team nor from another season. The batch tests overwrite the marker for each event.
KvoJson pellarApplyVolumes(const QString& id, int volume) {
    return KvoJson::object(
        {{"id", kvoToUtf8(id)},
         {"sourceServerId", "kvo-peer"},
         {"type", "team.volumes"},
         {"teamId", "t1"},
         {"payload", {{"volMain", volume}, {"teamModified", 100.0}, {"seasonEpoch", 5.0}}}});
}

TEST(PellarReceipt, DeferredEventsApplyOnceWhenASecondCallComesDuringTheRun) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    // The save now lasts 50 ms on the fake clock. Without this delay the first run could be over
    // before the second call is made, and the overlap would not be tested.
    f.host.saveClock = &f.clock;
    f.host.backupSaveDelayMs = 50;
    f.sync._pellarDeferredEvents = {pellarApplyVolumes("d1", 40)};

    // A QCoro task starts running when it is called, so the first run is already under way,
    // waiting in its save, when the next line calls again.
    QCoro::Task<> first = f.sync._applyDeferredPellarEventsIfIdle();
    QCoro::Task<> second = f.sync._applyDeferredPellarEventsIfIdle();
    f.clock.advance(50);
    kvoWait(std::move(first));
    // If the second call did save as well, this gives that save the time to end. The mistake would
    // then show as a count of 2 below and not as a wait that never returns.
    f.clock.advance(50);
    kvoWait(std::move(second));

    EXPECT_EQ(f.host.backupSaves, 1) << "the second call returned while the first ran";
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());
    EXPECT_EQ(f.host.teams[0].volMain(), 40);
    EXPECT_EQ(f.sync._pellarStatus, "Synchron");
}

TEST(PellarReceipt, ASeasonResetWhoseArchiveFailedIsNeitherAckedNorDropped) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    // The archive of the old season fails, so the reset must not go through: otherwise the old
    // season would be replaced without having been archived.
    f.host.archiveFails = true;
    const KvoJson reset = KvoJson::object({{"id", "z1"},
                                           {"sourceServerId", "kvo-peer"},
                                           {"type", "team.season.reset"},
                                           {"teamId", "t1"},
                                           {"payload", {{"seasonEpoch", 15.0}, {"seasonLabel", "Neu"}}}});

    const KvoJson answer = kvoWait(f.sync._receivePellarEvents(
        KvoJson::object({{"events", {reset}}, {"sourceName", " Halle B "}}), QStringLiteral("127.0.0.2")));
    // An event missing from the acked list stays in the sender's outbox and is sent again, which
    // is what gives the reset another chance.
    EXPECT_EQ(answer["acked"], KvoJson::array());
    EXPECT_EQ(answer["outcomes"]["z1"], "failed");
    // A seen id would turn the sender's repeat into a duplicate, which is acknowledged without
    // being applied, and the reset would be lost.
    EXPECT_FALSE(f.sync._pellarSeenEventIds.contains("z1"));
    // The fake host notes the attempt even though it failed. The label comes from the payload, and
    // the source name arrives without the blanks around it.
    EXPECT_EQ(f.host.archives, QStringList({"t1|Neu|Halle B"}));

    // The same event now takes the other path, as one that was put off. No request surrounds it
    // here, so no source name comes with it.
    f.sync._pellarDeferredEvents = {reset};
    kvoWait(f.sync._applyDeferredPellarEventsIfIdle());
    EXPECT_EQ(f.sync._pellarDeferredEvents.size(), 1u) << "tried again at the next idle change";

    f.host.archiveFails = false;
    // With the archive working, the same run archives first, then moves the epoch from 5.0 to 15.0
    // and lets go of the event.
    kvoWait(f.sync._applyDeferredPellarEventsIfIdle());
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());
    EXPECT_EQ(f.host.teams[0].seasonEpoch(), 15.0);
    EXPECT_EQ(f.host.archives.last(), "t1|Neu|kvo-peer") << "without a source name: the sender's id";
}

// The save is held back on the fake clock, which separates two moments that otherwise run
// together: all events applied, and the batch answered.
TEST(PellarReceipt, ABatchOf200IsSavedOnceAndAnsweredAfterThatSave) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    f.host.saveClock = &f.clock;
    f.host.backupSaveDelayMs = 50;
    KvoJson events = KvoJson::array();
    for (int i = 0; i < 200; ++i) {
        // The remainder keeps the volume between 0 and 100. The last event, i = 199, carries 98.
        KvoJson event = pellarApplyVolumes(QStringLiteral("b%1").arg(i), i % 101);
        // The markers rise from 100.0 to 299.0, so no event is older than the one applied before
        // it.
        event["payload"]["teamModified"] = 100.0 + i;
        events.push_back(std::move(event));
    }
    QCoro::Task<KvoJson> receipt =
        f.sync._receivePellarEvents(KvoJson::object({{"events", events}}), QStringLiteral("127.0.0.2"));
    // The fake clock has not moved yet, so the save cannot have ended when all 200 ids are already
    // seen.
    ASSERT_TRUE(kvoRunUntil([&]() { return f.sync._pellarSeenEventIds.size() == 200; }, 10'000))
        << "every event applied before the one save";
    // An acknowledged event leaves the sender's outbox. If the answer went out now and the save
    // then failed, neither side would hold the change on disk.
    EXPECT_FALSE(receipt.isReady()) << "no acknowledgement before the save has ended";
    f.clock.advance(50);
    const KvoJson answer = kvoWait(std::move(receipt));
    EXPECT_EQ(answer["acked"].size(), 200u);
    EXPECT_EQ(answer["applied"], 200);
    // Both counters are added up, so a second save of either kind would be noticed.
    EXPECT_EQ(f.host.saves + f.host.backupSaves, 1) << "one save holds the whole batch";
    EXPECT_EQ(f.host.teams[0].volMain(), 199 % 101);
}

// Builds a whole request body with the same rising markers and volumes as above. The prefix keeps
// the ids of different tests apart, and the same prefix and count give the same ids again.
KvoJson pellarApplyVolumeBatch(const QString& prefix, int count) {
    KvoJson events = KvoJson::array();
    for (int i = 0; i < count; ++i) {
        KvoJson event = pellarApplyVolumes(prefix + QString::number(i), i % 101);
        event["payload"]["teamModified"] = 100.0 + i;
        events.push_back(std::move(event));
    }
    return KvoJson::object({{"events", events}});
}

TEST(PellarReceipt, OtherWorkOfTheEventLoopRunsWhileALongBatchIsApplied) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    // A side request stands in as a queued call: it must run before the batch is through, not
    // after all 200 events have been applied in one go.
    std::optional<qsizetype> seenWhenTheSideRequestRan;
    QObject sideRequest;
    // A queued call runs only when control returns to the event loop. It is posted before the
    // batch starts, so it shows whether applying the batch ever gives way.
    QMetaObject::invokeMethod(
        &sideRequest, [&]() { seenWhenTheSideRequestRan = f.sync._pellarSeenEventIds.size(); },
        Qt::QueuedConnection);
    const KvoJson answer =
        kvoWait(f.sync._receivePellarEvents(pellarApplyVolumeBatch(QStringLiteral("p"), 200), QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(seenWhenTheSideRequestRan.has_value());
    // The exact count is left open, because it depends on where the batch pauses. It only has to
    // be below 200.
    EXPECT_LT(*seenWhenTheSideRequestRan, 200);
    EXPECT_EQ(answer["applied"], 200);
    EXPECT_EQ(f.host.teams[0].volMain(), 199 % 101) << "the events were applied in their order";
    ASSERT_TRUE(kvoRunUntil(
        [&]() {
            // The directory is read again until all records are there, so the test does not demand
            // that the answer waits for the journal.
            const std::vector<KvoJson> records = kvoPellarJournalRecords(f.sync._pellarJournalDir());
            return std::count_if(records.begin(), records.end(),
                                 [](const KvoJson& r) { return r["status"] == "applied"; }) == 200;
        },
        10'000))
        << "every applied event is journalled";
}

TEST(PellarReceipt, ARepeatedBatchWaitsForTheFirstOneAndItsSave) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    f.host.saveClock = &f.clock;
    f.host.backupSaveDelayMs = 50;
    const KvoJson body = pellarApplyVolumeBatch(QStringLiteral("r"), 40);
    // Both requests carry the same ids. The repeat comes when the first has not been saved, so it
    // may neither apply the events again nor answer early.
    QCoro::Task<KvoJson> first = f.sync._receivePellarEvents(body, QStringLiteral("127.0.0.2"));
    // The sender's repeat after its time-out, while the first is applied and being saved.
    QCoro::Task<KvoJson> repeat = f.sync._receivePellarEvents(body, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(kvoRunUntil([&]() { return f.sync._pellarSeenEventIds.size() == 40; }, 10'000));
    // The condition never holds, so this runs the event loop for its full time limit and gives the
    // repeat every chance to answer too soon.
    kvoRunUntil([]() { return false; }, 20);
    EXPECT_FALSE(repeat.isReady()) << "no duplicate acknowledged before the events are saved";
    f.clock.advance(50);
    const KvoJson firstAnswer = kvoWait(std::move(first));
    const KvoJson repeatAnswer = kvoWait(std::move(repeat));
    EXPECT_EQ(firstAnswer["applied"], 40);
    EXPECT_EQ(repeatAnswer["applied"], 0);
    // Duplicates are acknowledged although none is applied, because the sender could otherwise
    // never clear them from its outbox.
    EXPECT_EQ(repeatAnswer["acked"].size(), 40u);
    for (const auto& [id, outcome] : repeatAnswer["outcomes"].items()) {
        EXPECT_EQ(outcome, "duplicate") << id;
    }
    // The repeat changed nothing, so it must not cause a save of its own.
    EXPECT_EQ(f.host.saves + f.host.backupSaves, 1);
}

TEST(PellarStoredConflicts, ResolvedOnceDroppingThoseWithoutTeamOrCut) {
    KvoPellarFixture f;
    f.host.teams = {pellarApplyTeam()};
    f.sync._pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    // The variant has no ancestors, so r2x and the local r2 are unrelated and the edit time
    // decides: 30.0 beats 10.0.
    const KvoJson fresher = pellarApplyCut("s2", "r2x", "Mitte neu", {}, 30.0).toJson();
    // The first conflict has one real variant and two entries that hold no cut, 7 and {"cut": 3}.
    // These are passed over without spoiling the real one. The other two conflicts name a team and
    // a cut that do not exist.
    f.sync._pellarCutConflicts = {
        KvoJson{{"teamId", "t1"}, {"cutId", "s2"}, {"variants", {{{"cut", fresher}}, 7, {{"cut", 3}}}}},
        KvoJson{{"teamId", "zz"}, {"cutId", "s1"}, {"variants", KvoJson::array()}},
        KvoJson{{"teamId", "t1"}, {"cutId", "gone"}, {"variants", KvoJson::array()}},
    };
    // While the host is busy the run leaves all three conflicts as they are, even the two that
    // could be dropped at once.
    f.host.busy = true;
    kvoWait(f.sync._resolvePendingPellarCutConflicts());
    EXPECT_EQ(f.sync._pellarCutConflicts.size(), 3u) << "never while playback is busy";

    f.host.busy = false;
    kvoWait(f.sync._resolvePendingPellarCutConflicts());
    EXPECT_TRUE(f.sync._pellarCutConflicts.empty());
    const KvoSegment cut = f.host.teams[0].segments()[1];
    EXPECT_EQ(cut.name(), "Mitte neu");
    EXPECT_TRUE(cut.revision().startsWith("resolved-"));
    ASSERT_EQ(f.sync._pellarOutbox.size(), 1u);
    EXPECT_EQ(f.sync._pellarOutbox[0]["payload"]["cut"]["revision"], kvoToUtf8(cut.revision()));
    // The index is the cut's place in the team, where s2 is second, and not its place in the list
    // of conflicts.
    EXPECT_EQ(f.sync._pellarOutbox[0]["payload"]["index"], 1);
    EXPECT_EQ(f.host.notices, QStringList({"Cut-Zeit automatisch synchronisiert"}));
    ASSERT_TRUE(f.sync._pellarLastNotice);
    EXPECT_EQ((*f.sync._pellarLastNotice)["title"], "Cuts automatisch synchronisiert");
    EXPECT_EQ(f.host.backupSaves, 1);
    EXPECT_FALSE(f.sync._pellarResolvingConflicts);

    // This entry has no variants at all. It is dropped for its unknown team, and the notice count
    // stays at the 1 from the run before.
    f.sync._pellarCutConflicts = {KvoJson{{"teamId", "zz"}, {"cutId", "s1"}}};
    kvoWait(f.sync._resolvePendingPellarCutConflicts());
    EXPECT_TRUE(f.sync._pellarCutConflicts.empty());
    EXPECT_EQ(f.host.notices.size(), 1) << "dropped conflicts show no notice";
}

} // namespace
