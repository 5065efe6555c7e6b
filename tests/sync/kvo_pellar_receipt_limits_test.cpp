// The receipt's limits against batches no real peer sends: one state change per batch, markers of a
// clock far ahead, long texts, thousands of cuts, odd ids and a deferred list that cannot grow
// without bound.
#include "kvo_pellar_journal_records.h"
#include "kvo_pellar_test_support.h"
#include "kvo_task_wait.h"

#include "model/kvo_incoming_team.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

namespace {

// Team "t1" (marker 100, season 5) with one cut "s1" in its only program.
KvoTeam limitsTeam() {
    // Later tests rely on these values: an incoming cut names "r1" as its ancestor to count as a
    // successor of this one, and incoming markers of 200 are newer than 100.
    return KvoTeam(
        KvoTeam::Fields{.id = QStringLiteral("t1"),
                        .name = QStringLiteral("Sparks"),
                        .segments = {KvoSegment(KvoSegment::Fields{.name = QStringLiteral("Intro"),
                                                                   .start = 0.0,
                                                                   .end = 4.0,
                                                                   .syncId = QStringLiteral("s1"),
                                                                   .revision = QStringLiteral("r1")})},
                        .teamModified = 100.0,
                        .seasonEpoch = 5.0});
}

// Unless the payload brings its own season, it gets 5, the season of limitsTeam, so that an event
// is not judged by its season when a test is about something else. The payload is taken by value,
// so the caller's object stays unchanged.
KvoJson limitsEvent(const std::string& id, const char* type, KvoJson payload, const char* teamId = "t1") {
    if (!payload.contains("seasonEpoch")) {
        payload["seasonEpoch"] = 5.0;
    }
    return KvoJson::object({{"id", id},
                            {"sourceServerId", "kvo-peer"},
                            {"type", type},
                            {"teamId", teamId},
                            {"payload", payload}});
}

// Each number gives a cut with its own id, revision and time span, for example "new-7" from 7 to
// 8. None of these ids meets the "s1" of limitsTeam, so such a cut is an addition and not an
// update.
KvoJson limitsCut(int i) {
    return KvoJson{{"name", "Cut " + std::to_string(i)},
                   {"start", i},
                   {"end", i + 1},
                   {"syncId", "new-" + std::to_string(i)},
                   {"revision", "r-" + std::to_string(i)}};
}

KvoJson limitsReceive(KvoPellarFixture& f, const KvoJson& events, const std::string& sourceName = "Halle B") {
    return kvoWait(f.sync._receivePellarEvents(
        KvoJson::object({{"events", events}, {"sourceName", sourceName}}), QStringLiteral("127.0.0.2")));
}

QStringList limitsJournal(KvoPellarFixture& f, const char* eventId) {
    // Journal writes run on their own, apart from the receipt. Without waiting until the writer is
    // idle, the newest records could be missing from the list read below.
    kvoPellarDrain([&]() { return f.sync._pellarJournalWrite.idle(); });
    QStringList statuses;
    for (const KvoJson& record : kvoPellarJournalRecords(f.journalDir())) {
        if (kvoField(record, "eventId") == eventId) {
            statuses << kvoReadText(kvoField(record, "status"));
        }
    }
    return statuses;
}

TEST(PellarReceiptLimits, ABatchChangesThePageOnceHoweverManyEventsItApplies) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    f.host.currentTeamId = QStringLiteral("t1");
    KvoJson events = KvoJson::array();
    for (int i = 0; i < 120; ++i) {
        // The index grows with the event, so each cut finds a valid place in the program; together
        // with the existing "s1" there are 121 cuts afterwards.
        events.push_back(
            limitsEvent("u" + std::to_string(i), "team.cut.upsert", {{"cut", limitsCut(i)}, {"index", i}}));
    }
    const KvoJson answer = limitsReceive(f, events);
    EXPECT_EQ(answer["applied"], 120);
    EXPECT_EQ(f.host.teams[0].segments().size(), 121);
    EXPECT_EQ(f.host.rebuilds, 1) << "one state change for the batch";
    EXPECT_EQ(f.host.teamsChanges, 1);
    EXPECT_EQ(f.host.trackReloads, 0) << "the current track stayed";
    // The two counters are added because either kind of save will do. What counts is that the
    // whole batch costs one save.
    EXPECT_EQ(f.host.saves + f.host.backupSaves, 1);

    // Deferred while playback was busy, they are applied later in one change as well.
    f.host.busy = true;
    events = KvoJson::array();
    for (int i = 0; i < 50; ++i) {
        // Numbers from 1000 on keep these ids apart from the first 120. All fifty are therefore
        // new cuts, and the program grows from 121 to 171.
        events.push_back(limitsEvent("w" + std::to_string(i), "team.cut.upsert",
                                     {{"cut", limitsCut(1000 + i)}, {"index", 0}}));
    }
    EXPECT_EQ(limitsReceive(f, events)["deferred"], 50);
    f.host.busy = false;
    // Both counters start again from zero, so that what follows measures the later application
    // alone and not the receipt or the deferring.
    f.host.rebuilds = 0;
    f.host.teamsChanges = 0;
    kvoWait(f.sync._applyDeferredPellarEventsIfIdle());
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());
    EXPECT_EQ(f.host.teams[0].segments().size(), 171);
    EXPECT_EQ(f.host.rebuilds, 1);
    EXPECT_EQ(f.host.teamsChanges, 1);
}

QStringList limitsSyncIds(const KvoTeam& team) {
    QStringList ids;
    for (const KvoSegment& cut : team.segments()) {
        ids << cut.syncId();
    }
    return ids;
}

// Forty new cuts at the front, each before the one before it: their order shows the order applied.
KvoJson limitsFrontCuts() {
    KvoJson events = KvoJson::array();
    for (int i = 0; i < 40; ++i) {
        // Index 0 puts each cut in front of all the others: after three events the program reads
        // "new-2", "new-1", "new-0", "s1". An event applied out of turn would show up as a
        // different order.
        events.push_back(
            limitsEvent("f" + std::to_string(i), "team.cut.upsert", {{"cut", limitsCut(i)}, {"index", 0}}));
    }
    return events;
}

TEST(PellarReceiptLimits, DeferredEventsAreAppliedInPiecesWithTheResultOfABatch) {
    // This fixture takes the events in one batch and gives the order to compare with; the second
    // one gets the same events through the deferred list.
    KvoPellarFixture direct;
    direct.host.teams = {limitsTeam()};
    EXPECT_EQ(limitsReceive(direct, limitsFrontCuts())["applied"], 40);

    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    f.host.busy = true;
    EXPECT_EQ(limitsReceive(f, limitsFrontCuts())["deferred"], 40);
    f.host.busy = false;
    f.host.rebuilds = 0;
    f.host.saves = 0;
    f.host.backupSaves = 0;
    // The value -1 stands for a timer that never fired, which would fail the first check below.
    qsizetype cutsWhenTheLoopTurned = -1;
    // A timer of zero fires as soon as the event loop gets its turn. If the work gives up control
    // between pieces, the timer sees a half-filled program, between the 1 cut at the start and the
    // 41 at the end; if it ran in one go, the timer would see 41.
    QTimer::singleShot(0, [&]() { cutsWhenTheLoopTurned = f.host.teams[0].segments().size(); });
    kvoWait(f.sync._applyDeferredPellarEventsIfIdle());

    EXPECT_GT(cutsWhenTheLoopTurned, 1) << "the first piece was applied before the loop turned";
    EXPECT_LT(cutsWhenTheLoopTurned, 41) << "the loop turned before the last event was applied";
    EXPECT_EQ(limitsSyncIds(f.host.teams[0]), limitsSyncIds(direct.host.teams[0]));
    EXPECT_EQ(f.host.teams[0].segments().size(), 41);
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());
    EXPECT_EQ(f.host.rebuilds, 1);
    EXPECT_EQ(f.host.saves + f.host.backupSaves, 1);
    EXPECT_EQ(f.sync._pellarStatus, "Synchron");
    // The first, a middle and the last event stand for different pieces, and each has to leave the
    // full trail of three records exactly once.
    for (const char* id : {"f0", "f17", "f39"}) {
        EXPECT_EQ(limitsJournal(f, id), QStringList({"received", "deferred_playback_active", "applied"})) << id;
    }
}

TEST(PellarReceiptLimits, DeferredEventsStopQuietlyWhenTheSyncGoesAwayBetweenPieces) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    // The sync lives on the heap so that it can be destroyed while its task is waiting. What it
    // refers to belongs to the fixture, which was created earlier and outlives it.
    auto sync = std::make_unique<KvoPellarSync>(KvoPellarSyncDeps{
        .clock = f.clock, .preferences = f.preferences, .random = f.random, .host = f.host});
    sync->_pellarServerId = QStringLiteral("kvo-self");
    for (const KvoJson& event : limitsFrontCuts()) {
        sync->_pellarDeferredEvents.push_back(event);
    }
    // A QCoro task starts at once and runs until it first has to wait, so a first piece may
    // already be applied when the sync is destroyed on the next line. The task must then come to
    // its end without touching the sync again.
    QCoro::Task<> run = sync->_applyDeferredPellarEventsIfIdle();
    sync.reset();
    kvoPellarDrain([&]() { return run.isReady(); });

    EXPECT_TRUE(run.isReady());
    EXPECT_EQ(f.host.saves + f.host.backupSaves, 0) << "nothing saved after the sync was gone";
    // Fewer than 41 cuts show that the remaining pieces were given up and not finished after the
    // sync was gone.
    EXPECT_LT(f.host.teams[0].segments().size(), 41);
}

TEST(PellarReceiptLimits, MarkersOfAClockFarAheadAreRefusedAndJournalledOnce) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    // Taken from the sync's own clock, so the offsets below hold for the clock that judges them.
    // An hour ahead is accepted and two days ahead is refused; the test does not fix where between
    // them the limit lies.
    const double now = f.sync._nowMarker();
    // Some markers are finite but absurd, one is the text "NaN", and one hides deeper: the last
    // event has an acceptable teamModified, while the cut inside it claims the year 3000. The
    // markers within a payload have to be checked as well as the outer one.
    const KvoJson events = KvoJson::array({
        limitsEvent("season", "team.season.reset", {{"seasonEpoch", 1e300}, {"seasonLabel", "Weg"}}),
        limitsEvent("meta", "team.meta", {{"name", "Neu"}, {"teamModified", 1e300}}),
        limitsEvent("tomorrow", "team.meta", {{"name", "Neu"}, {"teamModified", now + 2 * 86400}}),
        limitsEvent("nan", "team.volumes", {{"volMain", 5}, {"teamModified", "NaN"}}),
        limitsEvent("fine", "team.volumes", {{"volMain", 40}, {"teamModified", now + 3600}}),
        limitsEvent("cut", "team.cut.upsert",
                    {{"cut",
                      {{"name", "Neu"},
                       {"start", 0.0},
                       {"end", 4.0},
                       {"syncId", "s1"},
                       {"revision", "r2"},
                       {"ancestorRevisions", {"r1"}},
                       {"modifiedAt", 32503680000.0}}}, // the year 3000
                     {"index", 0},
                     {"teamModified", now}}),
    });
    // A sender keeps what was not acknowledged and sends it again, so the batch arrives three
    // times. The refused events are not remembered as seen and are judged anew each time, yet the
    // journal must not grow with each attempt. "fine" is acknowledged on the repeats too.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const KvoJson answer = limitsReceive(f, events);
        EXPECT_EQ(answer["acked"], KvoJson::array({"fine"})) << "the refused ones stay with the sender";
        for (const char* id : {"season", "meta", "tomorrow", "nan", "cut"}) {
            EXPECT_EQ(answer["outcomes"][id], "refused") << id;
            EXPECT_FALSE(f.sync._pellarSeenEventIds.contains(QString::fromLatin1(id)));
        }
    }
    for (const char* id : {"season", "meta", "tomorrow", "nan", "cut"}) {
        EXPECT_EQ(limitsJournal(f, id), QStringList{QStringLiteral("refused_marker")}) << id;
    }
    EXPECT_TRUE(f.host.archives.isEmpty());
    EXPECT_EQ(f.host.teams[0].name(), "Sparks");
    EXPECT_EQ(f.host.teams[0].seasonEpoch(), 5.0);
    EXPECT_EQ(f.host.teams[0].volMain(), 40);
    EXPECT_EQ(f.host.teams[0].segments().at(0).name(), "Intro") << "a cut of a clock far ahead is not taken";

    // One kept in the deferred list before such markers were refused is dropped, never applied.
    f.sync._pellarDeferredEvents = {limitsEvent("old", "team.season.reset", {{"seasonEpoch", 1e300}})};
    // The event was put straight into the list, past the check on receipt, so the step that
    // applies deferred events has to check the marker itself.
    kvoWait(f.sync._applyDeferredPellarEventsIfIdle());
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());
    EXPECT_TRUE(f.host.archives.isEmpty());
    EXPECT_EQ(limitsJournal(f, "old"), QStringList{QStringLiteral("refused_marker")});
}

TEST(PellarReceiptLimits, TextsAreCleanedAndCutsCapped) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    const std::string huge(3 * 1024 * 1024, 'n');
    KvoJson cuts = KvoJson::array();
    for (int i = 0; i < 3000; ++i) {
        cuts.push_back(limitsCut(i));
    }
    // The name starts with a character that reverses the writing direction and contains a control
    // character. Both disappear before the text is cut, so "Erster" and 114 of the filling letters
    // make up the full 120 characters.
    cuts[0]["name"] = "\u202eErster\x01" + huge;
    const KvoJson answer = limitsReceive(
        f, KvoJson::array({
               limitsEvent("meta", "team.meta",
                           {{"name", "\x07"
                                     "Blau\u2028" +
                                         huge},
                            {"club", huge},
                            {"category", "Senior"},
                            {"musicSetup", huge},
                            {"teamModified", 200.0}}),
               limitsEvent("segments", "team.segments", {{"segments", cuts}, {"teamModified", 200.0}}),
               limitsEvent("more", "team.cut.upsert", {{"cut", limitsCut(5000)}, {"index", 0}}),
           }));
    // The events of a batch work in order: "segments" fills the program up to its limit, so the
    // new cut in "more" finds no room and is ignored instead of pushing another one out.
    EXPECT_EQ(answer["outcomes"],
              KvoJson::object({{"meta", "applied"}, {"segments", "applied"}, {"more", "ignored"}}));
    const KvoTeam& team = f.host.teams[0];
    // The control character is dropped, but the line separator becomes a space: "Blau " takes 5
    // characters and leaves 115 of the 120 for the rest.
    EXPECT_EQ(team.name(), QStringLiteral("Blau ") + QString(115, QLatin1Char('n')));
    EXPECT_EQ(team.club().size(), kvoTeamTextMaxLength);
    EXPECT_EQ(team.category(), "Senior");
    // This setting is not free text like the club: a value it does not know gives "compact"
    // instead of a shortened copy.
    EXPECT_EQ(team.musicSetup(), "compact");
    ASSERT_EQ(team.segments().size(), kvoCutsPerProgramMax) << "no program holds more than 500 cuts";
    EXPECT_EQ(team.segments()[0].name(), QStringLiteral("Erster") + QString(114, QLatin1Char('n')));
    EXPECT_EQ(team.teamModified(), 200.0);

    // A known cut still changes when the program is full.
    KvoJson renamed = limitsCut(10);
    // Cut 10 is among the first 500 and was therefore kept. The new revision names "r-10" as its
    // ancestor, which makes this a change to a cut already held and needs no further place.
    renamed["name"] = "Umbenannt";
    renamed["revision"] = "r-10b";
    renamed["ancestorRevisions"] = {"r-10"};
    renamed["modifiedAt"] = 500.0;
    EXPECT_EQ(limitsReceive(f, KvoJson::array({limitsEvent("rename", "team.cut.upsert",
                                                           {{"cut", renamed}})}))["outcomes"]["rename"],
              "applied");
}

TEST(PellarReceiptLimits, IdsAreShortTextsAndTheSourceNameIsBounded) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    // The lengths 129 and 128 mark both sides of the limit, and the two events between them have a
    // boolean and an object as id. Each event would set another volume, so the final 40 proves
    // that just the last one was applied.
    const KvoJson answer = limitsReceive(
        f,
        KvoJson::array(
            {limitsEvent(std::string(129, 'i'), "team.volumes", {{"volMain", 10}, {"teamModified", 200.0}}),
             KvoJson{
                 {"id", true}, {"type", "team.volumes"}, {"teamId", "t1"}, {"payload", {{"volMain", 20}}}},
             KvoJson{{"id", {{"a", 1}}},
                     {"type", "team.volumes"},
                     {"teamId", "t1"},
                     {"payload", {{"volMain", 30}}}},
             limitsEvent(std::string(128, 'k'), "team.volumes", {{"volMain", 40}, {"teamModified", 200.0}})}),
        std::string(3 * 1024 * 1024, 's'));
    EXPECT_EQ(answer["acked"], KvoJson::array({std::string(128, 'k')}));
    // Events without a usable id do not appear in the outcomes at all, since there is no key under
    // which to report them.
    EXPECT_EQ(answer["outcomes"].size(), 1u);
    EXPECT_EQ(f.sync._pellarSeenEventIds.values(), QStringList{QString(128, QLatin1Char('k'))});
    EXPECT_EQ(f.host.teams[0].volMain(), 40);

    // While playback is busy the event waits with the sender's name, cut to a device name's length.
    f.host.busy = true;
    limitsReceive(
        f, KvoJson::array({limitsEvent("wait", "team.volumes", {{"volMain", 50}, {"teamModified", 300.0}})}),
        std::string(3 * 1024 * 1024, 's'));
    ASSERT_EQ(f.sync._pellarDeferredEvents.size(), 1u);
    // Each waiting event carries its own copy of the sender's name. Uncut, this one would keep 3
    // MiB in the list for a single event.
    EXPECT_EQ(f.sync._pellarDeferredEvents[0]["_sourceName"], std::string(64, 's'));
}

TEST(PellarReceiptLimits, TheDeferredListIsBoundedAndUnknownTeamsDoNotWait) {
    KvoPellarFixture f;
    f.host.teams = {limitsTeam()};
    f.host.busy = true;

    // A team this host lacks: nothing to wait for.
    KvoJson answer =
        limitsReceive(f, KvoJson::array({limitsEvent("elsewhere", "team.volumes", {{"volMain", 10}}, "t9")}));
    EXPECT_EQ(answer["outcomes"], KvoJson::object({{"elsewhere", "ignored"}}));
    // Ignored events are acknowledged as well, so the sender does not offer them again.
    EXPECT_EQ(answer["acked"], KvoJson::array({"elsewhere"}));
    EXPECT_TRUE(f.sync._pellarDeferredEvents.empty());

    // By count: the list holds at most kvoPellarDeferredMaxEvents; the rest stays with the sender.
    for (qsizetype i = 0; i + 1 < kvoPellarDeferredMaxEvents; ++i) {
        // Filling the list directly up to one below its maximum leaves exactly one free place for
        // the batch that follows.
        f.sync._pellarDeferredEvents.push_back(
            limitsEvent("kept-" + std::to_string(i), "team.volumes", {{"volMain", 1}}));
    }
    // The order matters: "last" takes the final place and "over" finds none. "kept-0" is already
    // in the list, so it is acknowledged without needing a second place, although the list is full
    // by then.
    answer = limitsReceive(f, KvoJson::array({limitsEvent("last", "team.volumes", {{"volMain", 2}}),
                                              limitsEvent("over", "team.volumes", {{"volMain", 3}}),
                                              limitsEvent("kept-0", "team.volumes", {{"volMain", 1}})}));
    EXPECT_EQ(answer["outcomes"],
              KvoJson::object(
                  {{"last", "deferredDurably"}, {"over", "deferredFull"}, {"kept-0", "deferredDurably"}}));
    EXPECT_EQ(answer["acked"], KvoJson::array({"last", "kept-0"}));
    EXPECT_EQ(static_cast<qsizetype>(f.sync._pellarDeferredEvents.size()), kvoPellarDeferredMaxEvents);
    // An event turned away must not count as seen, or its next delivery would be taken for a
    // repeat and its change would be lost.
    EXPECT_FALSE(f.sync._pellarSeenEventIds.contains(QStringLiteral("over")));

    // By bytes: one large event leaves no room for the next.
    f.sync._pellarDeferredEvents = {
        limitsEvent("large", "team.volumes", {{"pad", std::string(kvoPellarDeferredMaxBytes - 1000, 'p')}})};
    // The padding alone decides this: the maximum less 1000 bytes is taken, and 2000 more would go
    // at least 1000 over. The event is turned away although the list holds a single entry.
    answer = limitsReceive(
        f, KvoJson::array({limitsEvent("small", "team.volumes", {{"pad", std::string(2000, 'p')}})}));
    EXPECT_EQ(answer["outcomes"], KvoJson::object({{"small", "deferredFull"}}));
    EXPECT_EQ(f.sync._pellarDeferredEvents.size(), 1u);
}

} // namespace
