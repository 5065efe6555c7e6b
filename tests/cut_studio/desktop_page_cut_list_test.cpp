// The cut studio's edits of the current team's cut list, on the fake clock: refusals, notices,
// revisions, backups, the Pellar payloads, reorder mode, and the delete dialog answered late.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_dialogs.h"
#include "cut_studio/kvo_cut_list.h"
#include "kvo_pellar_queued.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "model/kvo_cut_identity.h"
#include "server/kvo_host_server.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "util/kvo_base36.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers the delete question when the test says so; counts how often it was asked.
class KvoAnsweringCutDialogs final : public KvoCutDialogs {
public:
    // Each question gets a fresh outcome, so answer() always settles the latest one. A QCoro task
    // starts running when it is called, so the count and the outcome are in place before the
    // caller gets its task back.
    QCoro::Task<std::optional<bool>> confirmCutDelete() override {
        ++asked;
        pending = std::make_shared<KvoDialogOutcome<bool>>();
        auto waiting = kvoWaitFor(pending);
        co_return co_await waiting;
    }
    // Needs a question asked first, since pending is null until then. True confirms the delete;
    // false and an empty value both leave the cut where it is.
    void answer(std::optional<bool> value) { pending->complete(value); }

    int asked = 0;
    std::shared_ptr<KvoDialogOutcome<bool>> pending;
};

// What the page queued for Pellar since the last clear, read from its journal and outbox. The
// payloads are the events' own: the team markers the queue adds to every payload are left out here
// (Pellar's tests cover them).
class QueuedEvents {
public:
    explicit QueuedEvents(const KorvantoDesktopPageState& page) : m_page(page) {}

    // Reads the page's whole queue on each call and drops the first m_skipped entries. The result
    // is a copy, so erasing the markers below leaves the page's own queue untouched.
    QList<KvoPellarQueued> all() const {
        QList<KvoPellarQueued> queued = kvoPellarQueued(m_page).mid(m_skipped);
        for (KvoPellarQueued& entry : queued) {
            // Erasing by key needs an object; payloads of another kind have no markers to drop.
            if (entry.payload.is_object()) {
                for (const char* marker :
                     {"teamModified", "seasonEpoch", "seasonLabel", "fieldModified", "fieldModifiedBy"}) {
                    entry.payload.erase(marker);
                }
            }
        }
        return queued;
    }
    std::size_t size() const { return static_cast<std::size_t>(all().size()); }
    bool empty() const { return all().isEmpty(); }
    // Reads the queue again for each access and needs an existing index, which is why the tests
    // assert the size before they look at an entry.
    KvoPellarQueued operator[](std::size_t index) const { return all().at(static_cast<qsizetype>(index)); }
    // Nothing is removed from the page's queue; only the starting point moves. With five entries
    // queued, m_skipped becomes 5 and all() begins at the sixth. This holds as long as the queue
    // only grows at its end.
    void clear() { m_skipped = kvoPellarQueued(m_page).size(); }

private:
    const KorvantoDesktopPageState& m_page;
    qsizetype m_skipped = 0;
};

const QString host = QStringLiteral("kvo-host");

// Gives each test a page whose current team "a" has three cuts and one extra track, with the event
// list and the backup count set to zero afterwards. Tests that need other lists call setTeam()
// again, which also renews both baselines.
class DesktopPageCutList : public ::testing::Test {
public: // the rows' edits reach the fixture through a reference
    void SetUp() override {
        // The server id goes in before any edit, because revisions and the author of an edit are
        // built from it.
        page()._pellar->_pellarServerId = host;
        page()._pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000")); // a known peer
        page().setCutDialogs(&dialogs);
        // Comes last, since it saves, waits and then takes the baselines that the tests count
        // from.
        setTeam(threeCuts(), 1);
    }

    // Some tests end with an edit whose save is still running; it has to finish while the page
    // still exists.
    void TearDown() override { settle(); }

    KorvantoDesktopPageState& page() { return *t.page; }

    // A null start leaves the key out, while a null end is written as null. So cut("Finale",
    // "cut-c", 40, nullptr) starts at 40 s, has an open end and carries the revision "r-cut-c",
    // which tests later expect among the ancestors.
    static KvoJson cut(const char* name, const char* syncId, KvoJson start, KvoJson end) {
        KvoJson map = KvoJson::object();
        map["name"] = name;
        if (!start.is_null()) {
            map["start"] = start;
        }
        map["end"] = end;
        map["syncId"] = syncId;
        map["revision"] = std::string("r-") + syncId;
        return map;
    }
    static KvoJson threeCuts() {
        return KvoJson::array({cut("Intro", "cut-a", 0, 10), cut("Stunts", "cut-b", 10, 40),
                               cut("Finale", "cut-c", 40, nullptr)});
    }
    // A count of 2 gives the ids x1 and x2 with the names "Jubel 1" and "Jubel 2"; 0 gives an
    // empty list.
    static KvoJson extraTracks(int count) {
        KvoJson list = KvoJson::array();
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i + 1);
            list.push_back({{"id", "x" + n}, {"name", "Jubel " + n}, {"track", "teams/a/x" + n + ".wav"}});
        }
        return list;
    }
    // Team "a" (current) with these cuts and extra tracks, and team "b"; the state file exists,
    // so a forced save leaves a timestamped copy.
    void setTeam(const KvoJson& cuts, int extraTrackCount) {
        KvoJson a = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparkles"));
        a["track"] = "teams/a/a.wav";
        a["segments"] = cuts;
        a["extraTracks"] = extraTracks(extraTrackCount);
        // Replaces the whole team list, so nothing from an earlier table row survives. Team "a"
        // comes first, which the row that removes the first team relies on.
        page().teamLibrary().editTeams() = {
            KvoTeam::fromJson(a), KvoTeam::fromJson(kvoTeamMap(QStringLiteral("b"), QStringLiteral("B")))};
        // Set anew each time, because a row may have emptied the list or switched to team "b".
        page().teamLibrary().setCurrentId(QStringLiteral("a"));
        kvoWait(page().teamLibrary().saveLocalState());
        // The order matters: the saves must be finished before the events are skipped and the
        // files counted, or the setup's own events and copies would be charged to the edit under
        // test.
        settle();
        events.clear();
        backupsBefore = backupCount();
    }

    // Returns a copy and needs team "a" to exist. A cut taken from it before an edit therefore
    // keeps its old values for comparison.
    KvoTeam teamA() { return *page().teamLibrary().teamById(QStringLiteral("a")); }
    KvoSegmentList cuts() { return teamA().segments(); }
    QStringList syncIds() {
        QStringList ids;
        for (const KvoSegment& c : cuts()) {
            ids << c.syncId();
        }
        return ids;
    }
    // No notice reads as an empty string, so a table row can expect "" for silence.
    QString notice() { return page()._shortcutNoticeText.value_or(QString()); }
    int backupCount() { return static_cast<int>(QDir(t.backupsDir()).entryList(QDir::Files).size()); }
    int newBackups() { return backupCount() - backupsBefore; }
    // Lets the saves started by an edit finish; moves the clock a second on so the next edit's
    // timestamped copy gets a name of its own.
    void settle() {
        // A failed ASSERT only leaves this function, and it needs a void return type to do so; the
        // calling test runs on with the failure recorded.
        ASSERT_TRUE(kvoSettleLocalSaves(page()));
        t.clock.advance(1000);
    }
    // The revision an edit gets when the clock stands at this time. Tests read the clock right
    // before the edit, as settle() moves it on.
    static QString revisionAt(KvoMicros micros) { return host + QLatin1Char('-') + kvoBase36(micros); }

    // Must stay above events, which binds to the page inside it while the members are built in
    // order.
    KvoTestPage t;
    KvoAnsweringCutDialogs dialogs;
    QueuedEvents events{*t.page};
    // Number of files in the backups folder at the last baseline; newBackups() counts from here.
    int backupsBefore = 0;
};

// Typed start and end times of cut 2 (10 s to 40 s) or of an open cut, with the track's length.
TEST_F(DesktopPageCutList, TypedTimes) {
    const struct {
        const char* name;
        KvoJson cut;
        // Length of the track in microseconds, so 60'000'000 is one minute; 0 means the length is
        // not known.
        KvoMicros duration;
        const char* text;
        bool isEnd;
        const char* notice; // "" = none
        // The times expected after the edit. Rows that are refused repeat the cut's original
        // times.
        std::optional<double> start;
        std::optional<double> end;
        bool changed;
    } rows[] = {
        {"same end again", cut("S", "cut-b", 10, 40), 0, "0:40", true, "", 10.0, 40.0, false},
        {"empty end on a cut without end", cut("S", "cut-b", 10, nullptr), 0, " ", true, "", 10.0, {}, false},
        {"empty end clears the end", cut("S", "cut-b", 10, 40), 0, "", true, "", 10.0, {}, true},
        {"empty start", cut("S", "cut-b", 10, 40), 0, "", false,
         "Zeit bitte als Min:Sek eingeben, zum Beispiel 1:30.", 10.0, 40.0, false},
        {"not a time", cut("S", "cut-b", 10, 40), 0, "2:75", false,
         "Zeit bitte als Min:Sek eingeben, zum Beispiel 1:30.", 10.0, 40.0, false},
        {"start at the length",
         cut("S", "cut-b", 10, nullptr),
         60'000'000,
         "1:00",
         false,
         "Die Cut-Zeit liegt außerhalb des Liedes.",
         10.0,
         {},
         false},
        {"end at the length", cut("S", "cut-b", 10, 40), 60'000'000, "1:00", true, "", 10.0, 60.0, true},
        {"end beyond the length", cut("S", "cut-b", 10, 40), 60'000'000, "1:01", true,
         "Die Cut-Zeit liegt außerhalb des Liedes.", 10.0, 40.0, false},
        {"unknown length limits nothing", cut("S", "cut-b", 10, 40), 0, "99:00", true, "", 10.0, 5940.0,
         true},
        {"0 into an unset start", cut("S", "cut-b", nullptr, nullptr), 0, "0", false, "", 0.0, {}, true},
        {"start not before end", cut("S", "cut-b", 10, 40), 0, "0:40", false,
         "Der Cut-Start muss vor dem Ende liegen.", 10.0, 40.0, false},
        {"end not after start", cut("S", "cut-b", 10, 40), 0, "0:10", true,
         "Das Cut-Ende muss nach dem Start liegen.", 10.0, 40.0, false},
        {"seconds come back as whole seconds", cut("S", "cut-b", 10, 40), 0, "90", true, "", 10.0, 90.0,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The edited cut sits at index 1 behind another one, so the index in the payload cannot be
        // right merely by being 0.
        setTeam(KvoJson::array({cut("A", "cut-a", 0, 5), row.cut}), 0);
        page().hostPlayback().state()._mainDuration = row.duration;
        // setTeam() leaves the notice alone, so the previous row's text would still be there.
        page()._shortcutNoticeText.reset();
        const KvoSegment before = cuts().at(1);
        // Taken after setTeam(), which moves the clock. The fake clock then stands still during
        // the edit, so the revision and the interaction time can be compared exactly.
        const KvoMicros now = t.clock.nowMicros();
        page()._cutList->_setCurrentSegmentTime(1, QString::fromUtf8(row.text), row.isEnd);
        EXPECT_EQ(notice(), QString::fromUtf8(row.notice));
        // Holds for refused and unchanged input as well: typing counts as an interaction whatever
        // comes of it.
        EXPECT_EQ(page()._lastHostInteraction, now);
        // Read before settle(), because the edit changes the list at once and only the saving
        // takes longer.
        const KvoSegment after = cuts().at(1);
        EXPECT_EQ(after.start(), row.start);
        EXPECT_EQ(after.end(), row.end);
        settle();
        // A refused time and an unchanged one leave the same trace: the old revision, no event and
        // no backup.
        if (!row.changed) {
            EXPECT_EQ(after.revision(), before.revision());
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(newBackups(), 0);
            continue;
        }
        EXPECT_EQ(after.revision(), revisionAt(now));
        // The replaced revision moves into the ancestors, here the "r-cut-b" that cut() gave it.
        EXPECT_EQ(after.ancestorRevisions(), QStringList{QStringLiteral("r-cut-b")});
        EXPECT_EQ(after.modifiedBy(), host);
        EXPECT_EQ(newBackups(), 1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, QStringLiteral("team.cut.upsert"));
        EXPECT_EQ(events[0].teamId, QStringLiteral("a"));
        // Comparing the dumped text also catches an extra key or a number written in another form.
        // The cut is sent as it is after the edit, with its new revision.
        const KvoJson expected = {{"cut", after.toJson()}, {"index", 1}, {"programId", "a:main"}};
        EXPECT_EQ(events[0].payload.dump(), expected.dump());
    }
}

TEST_F(DesktopPageCutList, NamesAreTrimmedAndEachEditAddsTheOldRevisionOnce) {
    const struct {
        const char* typed;
        const char* stored;
        bool changed;
    } rows[] = {{"  Stunts ", "Stunts", false}, {" Pyramide ", "Pyramide", true}, {"   ", "", true}};
    // The rows build on each other without a new setTeam(). The first changes nothing, the second
    // leaves "r-cut-b" as the ancestor, and the third expects "r-cut-b" followed by the second
    // row's revision.
    QStringList ancestors{QStringLiteral("r-cut-b")};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const QString revision = cuts().at(1).revision();
        const KvoMicros now = t.clock.nowMicros();
        page()._cutList->_setCurrentSegmentName(1, QString::fromUtf8(row.typed));
        settle();
        EXPECT_EQ(cuts().at(1).name(), QString::fromUtf8(row.stored));
        EXPECT_EQ(newBackups(), row.changed ? 1 : 0);
        EXPECT_EQ(events.size(), row.changed ? 1u : 0u);
        if (row.changed) {
            EXPECT_EQ(cuts().at(1).revision(), revisionAt(now));
            EXPECT_EQ(cuts().at(1).ancestorRevisions(), ancestors);
            ancestors << revisionAt(now);
        } else {
            EXPECT_EQ(cuts().at(1).revision(), revision);
        }
        // The baselines are moved by hand, since setTeam() would also reset the cut and its
        // ancestors.
        events.clear();
        backupsBefore = backupCount();
    }
    // Without a server id the author is "local".
    page()._pellar->_pellarServerId.clear();
    // Only the cut itself is checked from here on, so the save is left for TearDown() to wait for.
    const KvoMicros now = t.clock.nowMicros();
    page()._cutList->_setCurrentSegmentName(0, QStringLiteral("Anfang"));
    EXPECT_EQ(cuts().at(0).revision(), QStringLiteral("local-") + kvoBase36(now));
    EXPECT_EQ(cuts().at(0).modifiedBy(), QStringLiteral("local"));
}

// Time, name and add wait while the main track, the count track or a special plays; an extra
// track blocks nothing. Every refusal is silent and still counts as an interaction.
TEST_F(DesktopPageCutList, PlaybackAndRangeRefusals) {
    const struct {
        const char* name;
        // A pointer to the flag lets one loop set and clear a different field for each row.
        bool KvoHostPlaybackState::*flag;
        bool refused;
    } rows[] = {
        {"main", &KvoHostPlaybackState::_mainPlaying, true},
        {"count track", &KvoHostPlaybackState::_isCzPlaying, true},
        {"special", &KvoHostPlaybackState::_specialPlaying, true},
        {"extra track", &KvoHostPlaybackState::_extraTrackPlaying, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setTeam(threeCuts(), 0);
        page().hostPlayback().state().*row.flag = true;
        // With an extra track playing all three go through: the first cut ends at 5 s, is called
        // "Neu", and a fourth cut is added. The other rows must leave the three cuts as they were.
        const std::function<void()> edits[] = {
            [this] { page()._cutList->_setCurrentSegmentTime(0, QStringLiteral("0:05"), true); },
            [this] { page()._cutList->_setCurrentSegmentName(0, QStringLiteral("Neu")); },
            [this] { page()._cutList->_addCurrentSegment(); },
        };
        for (const auto& edit : edits) {
            // Read anew for each edit, because settle() moves the clock by a second in between.
            // That pause also gives the three backups separate names.
            const KvoMicros now = t.clock.nowMicros();
            edit();
            EXPECT_EQ(page()._lastHostInteraction, now);
            settle();
        }
        // Cleared before the next row, or the main track's flag would still block the extra
        // track's row.
        page().hostPlayback().state().*row.flag = false;
        EXPECT_EQ(notice(), QString());
        EXPECT_EQ(cuts().size(), row.refused ? 3 : 4);
        EXPECT_EQ(cuts().at(0).end(), row.refused ? 10.0 : 5.0);
        EXPECT_EQ(cuts().at(0).name(), row.refused ? QStringLiteral("Intro") : QStringLiteral("Neu"));
        EXPECT_EQ(events.size(), row.refused ? 0u : 3u);
        EXPECT_EQ(newBackups(), row.refused ? 0 : 3);
    }
    setTeam(threeCuts(), 0);
    // Valid indexes are 0 to 2, so these are the nearest ones outside on either side.
    for (int index : {-1, 3}) {
        page()._cutList->_setCurrentSegmentTime(index, QStringLiteral("0:05"), true);
        page()._cutList->_setCurrentSegmentName(index, QStringLiteral("Neu"));
    }
    // With the list emptied there is no current team, and adding or renaming must do nothing.
    page().teamLibrary().editTeams().clear();
    page()._cutList->_addCurrentSegment();
    page()._cutList->_setCurrentSegmentName(0, QStringLiteral("Neu"));
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(newBackups(), 0);
    EXPECT_EQ(notice(), QString());
}

TEST_F(DesktopPageCutList, AddAppendsAFreshCutAndLeavesReorderMode) {
    // Three cuts would be enough for the mode to stay on, so it is the adding that ends it.
    page()._cutList->_segmentReorderMode = true;
    const KvoMicros now = t.clock.nowMicros();
    page()._cutList->_addCurrentSegment();
    settle();
    ASSERT_EQ(cuts().size(), 4);
    const KvoSegment added = cuts().at(3);
    EXPECT_EQ(added.name(), QString());
    // A new cut starts at 0 s with an open end and an empty name, ready to be filled in by the
    // other edits.
    EXPECT_EQ(added.start(), 0.0);
    EXPECT_EQ(added.end(), std::nullopt);
    // Only the part made from the time is compared; what follows the second dash is left open.
    EXPECT_TRUE(added.syncId().startsWith(QStringLiteral("cut-") + kvoBase36(now) + QLatin1Char('-')));
    EXPECT_EQ(added.revision(), revisionAt(now));
    EXPECT_FALSE(page()._cutList->_segmentReorderMode);
    EXPECT_EQ(newBackups(), 1);
    ASSERT_EQ(events.size(), 1u);
    const KvoJson expected = {{"cut", added.toJson()}, {"index", 3}, {"programId", "a:main"}};
    EXPECT_EQ(events[0].payload.dump(), expected.dump());
}

// Moves take the entry out and put it in at the target of the shortened list; the cuts keep their
// revisions. Playback refuses neither move.
TEST_F(DesktopPageCutList, ReorderCutsAndExtraTracks) {
    setTeam(threeCuts(), 3);
    page().hostPlayback().state()._mainPlaying = true;
    // Taking out cut-a leaves cut-b and cut-c, and putting it in at 2 places it last. Reading the
    // target against the full list would have put it before cut-c instead.
    page()._cutList->_reorderCurrentSegments(0, 2);
    EXPECT_EQ(syncIds(), (QStringList{"cut-b", "cut-c", "cut-a"}));
    EXPECT_EQ(cuts().at(2).revision(), QStringLiteral("r-cut-a"));
    // Without this pause both moves would share one clock time, and their backups could not be
    // told apart by name.
    settle();
    page()._cutList->_reorderCurrentExtraTracks(2, 0);
    settle();
    EXPECT_EQ(newBackups(), 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, QStringLiteral("team.cuts.order"));
    // The order event carries only the sync ids, whereas the extra tracks below are sent as a
    // whole list.
    EXPECT_EQ(events[0].payload.dump(), R"({"order":["cut-b","cut-c","cut-a"],"programId":"a:main"})");
    EXPECT_EQ(events[1].type, QStringLiteral("team.extraTracks"));
    EXPECT_EQ(events[1].payload.dump(),
              R"({"extraTracks":[{"id":"x3","name":"Jubel 3","track":"teams/a/x3.wav"},)"
              R"({"id":"x1","name":"Jubel 1","track":"teams/a/x1.wav"},)"
              R"({"id":"x2","name":"Jubel 2","track":"teams/a/x2.wav"}]})");
    EXPECT_EQ(events[1].teamId, QStringLiteral("a"));

    events.clear();
    backupsBefore = backupCount();
    for (const auto& [from, to] : {std::pair{0, 0}, {0, 3}, {-1, 1}, {3, 0}}) {
        page()._cutList->_reorderCurrentSegments(from, to);
        page()._cutList->_reorderCurrentExtraTracks(from, to);
    }
    setTeam(KvoJson::array({cut("A", "cut-a", 0, 5)}), 0);
    page()._cutList->_reorderCurrentSegments(0, 1);
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(newBackups(), 0);
}

TEST_F(DesktopPageCutList, ReorderModeSwitchesOnOnlyWithTwoOfAKind) {
    const struct {
        const char* name;
        int cuts; // -1: no team
        int extraTracks;
        bool on;
        bool after;
    } rows[] = {
        {"one cut, one extra track", 1, 1, false, false}, {"two cuts", 2, 0, false, true},
        {"two extra tracks", 1, 2, false, true},          {"off with one of each", 1, 1, true, false},
        {"off without a team", -1, 0, true, false},       {"no team stays off", -1, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KvoJson list = KvoJson::array();
        // With -1 the loop does not run and the list stays empty; the team itself is removed
        // further down, after setTeam() has put it in.
        for (int i = 0; i < row.cuts; ++i) {
            list.push_back(cut("C", i == 0 ? "cut-a" : "cut-b", i * 5, i * 5 + 5));
        }
        setTeam(list, row.extraTracks);
        if (row.cuts < 0) {
            page().teamLibrary().editTeams().clear();
        }
        page()._cutList->_segmentReorderMode = row.on;
        const KvoMicros interaction = page()._lastHostInteraction;
        page()._cutList->_toggleSegmentReorderMode();
        // Switching on takes two cuts or two extra tracks; one of each is two entries but nothing
        // to reorder. Switching off works in every row, even without a team.
        EXPECT_EQ(page()._cutList->_segmentReorderMode, row.after);
        // Unlike the edits of time and name, switching the mode is not recorded as an interaction.
        EXPECT_EQ(page()._lastHostInteraction, interaction);
        settle();
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(newBackups(), 0);
    }
    // Never part of the saved state.
    page()._cutList->_segmentReorderMode = true;
    // Leaving out the first letter finds both "reorder" and "Reorder" in the saved text.
    EXPECT_EQ(page().teamLibrary().localStatePayload().dump().find("eorder"), std::string::npos);
}

TEST_F(DesktopPageCutList, DeleteAsksInReorderModeAndRemovesOnYes) {
    // Can be waited for without an answer, because outside reorder mode the task ends before it
    // asks.
    kvoWait(page()._cutList->_deleteCurrentSegment(0));
    EXPECT_EQ(dialogs.asked, 0) << "outside reorder mode";
    page()._cutList->_segmentReorderMode = true;
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        // The task is kept and waited for only after the answer; waiting first would never end,
        // since the answer comes from this same function.
        auto deleting = page()._cutList->_deleteCurrentSegment(0);
        dialogs.answer(answer);
        kvoWait(std::move(deleting));
    }
    EXPECT_EQ(dialogs.asked, 2);
    EXPECT_EQ(cuts().size(), 3);
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(newBackups(), 0);

    // Copied before the delete, because the event must carry the cut as it last was.
    const KvoSegment removed = cuts().at(1);
    auto deleting = page()._cutList->_deleteCurrentSegment(1);
    dialogs.answer(true);
    kvoWait(std::move(deleting));
    settle();
    EXPECT_EQ(syncIds(), (QStringList{"cut-a", "cut-c"}));
    EXPECT_EQ(newBackups(), 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, QStringLiteral("team.cut.delete"));
    // Unlike the upsert payload, this one has no index; the cut is named by its own data.
    const KvoJson expected = {{"cut", removed.toJson()}, {"programId", "a:main"}};
    EXPECT_EQ(events[0].payload.dump(), expected.dump());
    EXPECT_TRUE(page()._cutList->_segmentReorderMode) << "two cuts remain";
}

TEST_F(DesktopPageCutList, ConfirmedDeleteLeavesReorderModeBelowTwoOfEach) {
    // One cut is left after the delete. With one extra track neither list has two entries and the
    // mode ends; with two extra tracks it stays on.
    for (const auto& [extraTracks, stays] : {std::pair{1, false}, {2, true}}) {
        setTeam(KvoJson::array({cut("A", "cut-a", 0, 5), cut("B", "cut-b", 5, 9)}), extraTracks);
        page()._cutList->_segmentReorderMode = true;
        auto deleting = page()._cutList->_deleteCurrentSegment(0);
        dialogs.answer(true);
        kvoWait(std::move(deleting));
        EXPECT_EQ(cuts().size(), 1);
        EXPECT_EQ(page()._cutList->_segmentReorderMode, stays) << extraTracks << " extra tracks";
    }
}

// What changes the list while the dialog is open: the removal finds the asked cut again by its
// sync id in the asked team, and is dropped when the cut or the team is gone.
TEST_F(DesktopPageCutList, DeleteAnsweredAfterTheListChanged) {
    const struct {
        const char* name;
        // Runs between the question and the answer, while the delete is suspended.
        std::function<void(DesktopPageCutList&)> change;
        QStringList after;
    } rows[] = {
        {"reordered by a remote",
         [](DesktopPageCutList& test) {
             // Moves cut-c to the front, giving cut-c, cut-a, cut-b. Index 1 is now cut-a, so a
             // delete by the old index would take the wrong cut.
             kvoWait(test.page().hostServer()._applyRemoteSegmentReorder(
                 KvoJson::parse(R"({"teamId":"a","oldIndex":2,"newIndex":0})")));
         },
         {"cut-c", "cut-a"}},
        {"the cut deleted by a remote",
         [](DesktopPageCutList& test) {
             // Removes cut-b itself, after which index 1 holds cut-c. The late yes must not delete
             // that one in its place.
             kvoWait(test.page().hostServer()._applyRemoteSegmentDelete(
                 KvoJson::parse(R"({"teamId":"a","index":1})")));
         },
         {"cut-a", "cut-c"}},
        {"a cut added and another team selected",
         [](DesktopPageCutList& test) {
             // The delete was asked for in team "a" and must still happen there, although "b" is
             // the current team when the answer comes.
             kvoWait(test.page().hostServer()._applyRemoteSegmentAdd(KvoJson::parse(R"({"teamId":"a"})")));
             test.page().teamLibrary().setCurrentId(QStringLiteral("b"));
         },
         {"cut-a", "cut-c", "new"}},
        {"the team gone",
         [](DesktopPageCutList& test) { test.page().teamLibrary().editTeams().removeFirst(); },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setTeam(threeCuts(), 0);
        page()._cutList->_segmentReorderMode = true;
        auto deleting = page()._cutList->_deleteCurrentSegment(1); // "cut-b"
        row.change(*this);
        dialogs.answer(true);
        kvoWait(std::move(deleting));
        QStringList ids;
        // cuts() needs the team, so without it the list stays empty, as the last row expects.
        if (page().teamLibrary().teamById(QStringLiteral("a"))) {
            for (const KvoSegment& c : cuts()) {
                // The fixture's ids, such as "cut-a", are five characters long. Ids made for added
                // cuts are longer and not known beforehand, so they are listed as "new".
                ids << (c.syncId().startsWith(QStringLiteral("cut-")) && c.syncId().size() == 5
                            ? c.syncId()
                            : QStringLiteral("new"));
            }
        }
        EXPECT_EQ(ids, row.after);
        settle();
    }
}

// A playing cut stays the highlighted one when its list changes, by host or remote edits.
TEST_F(DesktopPageCutList, PlayingCutFollowsItsListChanges) {
    const struct {
        const char* name;
        std::function<void(DesktopPageCutList&)> edit;
        // Where the playing cut stands after the edit; empty when that cut is no longer in the
        // list.
        std::optional<int> active;
    } rows[] = {
        {"moved to the front",
         [](DesktopPageCutList& test) { test.page()._cutList->_reorderCurrentSegments(2, 0); }, 0},
        {"another cut moved behind it",
         [](DesktopPageCutList& test) { test.page()._cutList->_reorderCurrentSegments(0, 2); }, 1},
        {"a cut before it deleted",
         [](DesktopPageCutList& test) {
             // Removing the cut at 0 shifts the playing one from 2 to 1.
             auto deleting = test.page()._cutList->_deleteCurrentSegment(0);
             test.dialogs.answer(true);
             kvoWait(std::move(deleting));
         },
         1},
        {"itself deleted",
         [](DesktopPageCutList& test) {
             auto deleting = test.page()._cutList->_deleteCurrentSegment(2);
             test.dialogs.answer(true);
             kvoWait(std::move(deleting));
         },
         std::nullopt},
        {"renamed",
         [](DesktopPageCutList& test) {
             // The fixture marks a cut as active but sets none of the playing flags, so the rename
             // is not refused.
             test.page()._cutList->_setCurrentSegmentName(2, QStringLiteral("X"));
         },
         2},
        {"remote reorder",
         [](DesktopPageCutList& test) {
             // Moves cut-b behind cut-c, which brings the playing cut from 2 to 1.
             kvoWait(test.page().hostServer()._applyRemoteSegmentReorder(
                 KvoJson::parse(R"({"teamId":"a","oldIndex":1,"newIndex":2})")));
         },
         1},
        {"remote delete of itself",
         [](DesktopPageCutList& test) {
             kvoWait(test.page().hostServer()._applyRemoteSegmentDelete(
                 KvoJson::parse(R"({"teamId":"a","index":2})")));
         },
         std::nullopt},
        {"another team's cuts moved",
         [](DesktopPageCutList& test) {
             // Adds a cut to team "b". The active index belongs to team "a" and must not react to
             // it.
             kvoWait(test.page().hostServer()._applyRemoteSegmentAdd(KvoJson::parse(R"({"teamId":"b"})")));
         },
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setTeam(threeCuts(), 0);
        // Two of the rows delete through the dialog, which is only asked in reorder mode.
        page()._cutList->_segmentReorderMode = true;
        page().hostPlayback().state()._activeCutIndex = 2; // "cut-c", 40 s to the end
        page().hostPlayback().state()._activeCutStart = 40.0;
        page().hostPlayback().state()._activeCutEnd = 55.0;
        row.edit(*this);
        EXPECT_EQ(page().hostPlayback().state()._activeCutIndex, row.active);
        // Only the index follows the list. The times of the running cut stay as set, even when the
        // cut itself was deleted.
        EXPECT_EQ(page().hostPlayback().state()._activeCutStart, 40.0);
        EXPECT_EQ(page().hostPlayback().state()._activeCutEnd, 55.0);
        // Cleared so that the next row's setTeam() replaces the list with no cut marked as
        // playing.
        page().hostPlayback().state()._activeCutIndex.reset();
        settle();
    }
}

} // namespace
