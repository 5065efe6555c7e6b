/*
 * Tests the hooks that run after playback, volume or team changes, and how each one saves, marks
 * or queues the change. Their effects are read in three places: the time markers of the host
 * server, the state file, and the outbox for a partner. A test clock stands still until it is
 * advanced, so delays are checked to the millisecond, while saves need the event loop to turn
 * before the file is looked at. The last tests follow a volume through the end of a page and
 * through a slider that keeps moving.
 */
#include "audio/kvo_host_playback.h"
#include "kvo_test_page.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include "kvo_task_wait.h"
#include "util/kvo_lenient.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

void oneTeam(KorvantoDesktopPageState& page) {
    page.teamLibrary().setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A")))});
    page.teamLibrary().setCurrentId(QStringLiteral("a"));
}

// "The server runs" as the hooks see it: a server object (not listening) and the flag.
void serverRuns(KvoTestPage& t) {
    t.page->hostServer().installIdleServer();
}

// The "team.volumes" events of the team in the state file's outbox, in order.
std::vector<KvoJson> savedVolumeEvents(const KvoJson& state, const char* teamId) {
    // The events are copied, so a caller may pass a temporary state and keep the result.
    std::vector<KvoJson> events;
    for (const KvoJson& event : kvoField(state, "pellarOutbox")) {
        if (kvoField(event, "type") == "team.volumes" && kvoField(event, "teamId") == teamId) {
            events.push_back(event);
        }
    }
    return events;
}

KvoJson savedTeam(const KvoJson& state, const char* teamId) {
    for (const KvoJson& team : kvoField(state, "teams")) {
        if (kvoField(team, "id") == teamId) {
            return team;
        }
    }
    // A team that is not in the file gives a null value, so the comparison in the caller fails and
    // not the lookup.
    return KvoJson();
}

} // namespace

TEST(DesktopPageHooks, ThrottledPlaybackPushWaits180MsBetweenPushes) {
    KvoTestPage t;
    serverRuns(t);
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value()) << "nothing plays: nothing to publish";

    // Setting the flag directly gives the hook something to publish without playing any audio.
    t.page->hostPlayback().state()._mainPlaying = true;
    t.page->hostServer()._pushPlaybackStateThrottled();
    const double first = t.clock.nowSeconds();
    EXPECT_EQ(t.page->hostServer().serverTs(), first) << "the first push passes at once";

    // At 179 ms the push is dropped and the marker keeps the first time; at 180 ms it passes, so
    // the limit itself belongs to the allowed side.
    t.clock.advance(179);
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_EQ(t.page->hostServer().serverTs(), first);
    t.clock.advance(1);
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_EQ(t.page->hostServer().serverTs(), t.clock.nowSeconds());
    EXPECT_EQ(t.page->hostServer().teamsTs(), std::nullopt) << "playback moves the state marker only";
}

TEST(DesktopPageHooks, ThrottledPlaybackPushNeedsTheServer) {
    KvoTestPage t;
    // Playback is on from the start, so the missing server is the only reason for the pushes to
    // fail.
    t.page->hostPlayback().state()._isCzPlaying = true;
    t.page->hostServer()._pushPlaybackStateThrottled();
    t.page->hostServer().setServerRunning(true); // the flag alone is not a running server
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value());
    // A push that was turned away must not start the throttle, or the first one after a server
    // start could be held back.
    EXPECT_EQ(t.page->hostServer().lastPlaybackPushAt(), 0);
}

TEST(DesktopPageHooks, ThreeVolumeChangesGiveOnePush140MsAfterTheLast) {
    KvoTestPage t;
    oneTeam(*t.page);
    serverRuns(t);
    // Changes come at 0, 100 and 200 ms, so the push is due at 200 + 140 = 340 ms. The clock is
    // first taken to 339 ms, where neither marker nor file may exist.
    const double start = t.clock.nowSeconds();
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(100);
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(100);
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(139);
    // Without this turn the missing file would prove nothing, since a save could be requested and
    // not yet written.
    kvoSettle(); // a requested save is written at the next turn of the event loop
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value()) << "each change restarts the 140 ms";
    EXPECT_FALSE(QFileInfo::exists(t.stateFile()));
    t.clock.advance(1);
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
    EXPECT_DOUBLE_EQ(t.page->hostServer().serverTs().value_or(0), start + 0.340);
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_EQ(t.clock.activeTimerCount(), 1) << "only the page's one-second clock is left";
}

TEST(DesktopPageHooks, WithoutTheServerHooksSaveButMoveNoMarker) {
    KvoTestPage t;
    oneTeam(*t.page);
    // No server is installed here: the delayed push must still save the team, although there is
    // nobody to publish a marker for.
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(140);
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    // Removed so that the next check can be met only by a save that _pushTeamsState() asked for.
    QFile::remove(t.stateFile());
    t.page->hostServer()._pushTeamsState();
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    t.page->hostServer()._pushPlaybackState();
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value());
    EXPECT_FALSE(t.page->hostServer().teamsTs().has_value());
}

TEST(DesktopPageHooks, TeamsHookMovesBothMarkersToTheSameTime) {
    KvoTestPage t;
    oneTeam(*t.page);
    serverRuns(t);
    // Both markers start at an old equal value, so comparing them with each other would not be
    // enough; the check against the clock shows that they moved.
    t.page->hostServer().setStateMarkers(1.0, 1.0);
    t.page->hostServer()._pushTeamsState();
    EXPECT_EQ(t.page->hostServer().teamsTs(), t.clock.nowSeconds());
    EXPECT_EQ(t.page->hostServer().serverTs(), t.page->hostServer().teamsTs());
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
}

TEST(DesktopPageHooks, CurrentTeamHookOnlyWhileTheServerRunsAndForANewId) {
    KvoTestPage t;
    oneTeam(*t.page);
    // A selection is left pending so that the later push has something to confirm.
    t.page->teamLibrary().setPendingTeamSelection(QStringLiteral("a"), t.clock.nowMicros());
    t.page->hostServer()._pushCurrentTeam(QStringLiteral("a"));
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "no server: nothing";
    EXPECT_FALSE(t.page->hostServer().lastPushedTeamId().has_value());

    serverRuns(t);
    // The call without a server left no pushed id behind, so the same "a" still counts as new
    // here.
    t.page->hostServer()._pushCurrentTeam(QStringLiteral("a"));
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_EQ(t.page->hostServer().lastPushedTeamId(), QStringLiteral("a"));
    EXPECT_FALSE(t.page->teamLibrary().pendingTeamSelectionId().has_value())
        << "the pushed id confirms the selection";
    EXPECT_FALSE(t.page->teamLibrary().pendingTeamSelectionAt().has_value());
    EXPECT_TRUE(t.page->hostServer().serverTs().has_value());

    // Marker, file and clock are prepared so that a repeated push would show: it would write the
    // file again and set a marker 10 ms later.
    const auto marker = t.page->hostServer().serverTs();
    QFile::remove(t.stateFile());
    t.clock.advance(10);
    t.page->hostServer()._pushCurrentTeam(QStringLiteral("a"));
    kvoSettle();
    EXPECT_EQ(t.page->hostServer().serverTs(), marker) << "an unchanged id is skipped";
    EXPECT_FALSE(QFileInfo::exists(t.stateFile()));
}

TEST(DesktopPageHooks, PellarEventsNeedAKnownPeer) {
    KvoTestPage t;
    // A reference and not a copy, so each check sees the outbox as it is after the last call.
    const KvoSharedJsonList& outbox = t.page->_pellar->_pellarOutbox;
    // Events of this type do not replace each other here, so the size counts the accepted calls:
    // 0, 1, 2 and again 2.
    const auto queue = [&t]() {
        t.page->_pellar->_queuePellarEvent(QStringLiteral("team.activeProgram"),
                                           KvoJson::object({{"programId", "p"}}), QStringLiteral("a"));
    };
    queue();
    EXPECT_TRUE(outbox.empty());
    t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    queue();
    EXPECT_EQ(outbox.size(), 1u) << "an address without a server id yet";
    // The address set is emptied before the next call, so a known server id alone has to be
    // enough.
    t.page->_pellar->_pellarPeers.clear();
    t.page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-1"),
                                                                 QStringLiteral("http://127.0.0.2:8000"));
    queue();
    EXPECT_EQ(outbox.size(), 2u);
    // With both collections empty new events are refused, while the two already queued stay.
    t.page->_pellar->_pellarPeerAddressByServerId.clear();
    queue();
    EXPECT_EQ(outbox.size(), 2u);
}

// A volume change whose push still waits when the page ends (every way out of the program ends
// it) is in the state file and in the outbox for the partner, and the next start has it.
TEST(DesktopPageHooks, AVolumeThatWaitsForItsPushIsSavedAndQueuedWhenThePageEnds) {
    // Each case leaves its last change waiting for less than the 140 ms of the push delay, so the
    // end of the page has to do the saving.
    struct Case {
        const char* name;
        // Changes the volume on the page and lets the given time pass after the last change.
        std::function<void(KvoTestPage&)> change;
        // The team whose event and record must hold the value; empty: the training volume.
        const char* teamId;
        const char* key;
        int expected;
    };
    const std::vector<Case> cases{
        {"the main volume, 50 ms before the end",
         [](KvoTestPage& t) {
             t.page->hostPlayback()._setMainVolume(37);
             t.clock.advance(50);
         },
         "a", "volMain", 37},
        {"a remote's count volume for a team not on screen",
         [](KvoTestPage& t) {
             t.page->hostPlayback()._setCzVolume(23, QStringLiteral("b"));
             t.clock.advance(50);
         },
         "b", "volCz", 23},
        {"a drag of 20 steps 60 ms apart, 100 ms before the end",
         [](KvoTestPage& t) {
             // The values run from 41 to 60. Steps 60 ms apart keep restarting the delay of 140
             // ms, and the page ends 100 ms after the last one, so 60 can still be unsaved then.
             // Earlier pushes during the drag must not leave a second event behind.
             for (int step = 1; step <= 20; ++step) {
                 t.page->hostPlayback()._setMainVolume(40 + step);
                 t.clock.advance(step < 20 ? 60 : 100);
                 kvoSettle();
                 ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
             }
         },
         "a", "volMain", 60},
        {"the training volume",
         [](KvoTestPage& t) {
             // This setter returns a task, so the test waits for it before the clock moves.
             kvoWait(t.page->hostPlayback()._setHostSpecialVolume(17, QStringLiteral("sally")));
             t.clock.advance(50);
         },
         "", "volSally", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoTestPage t;
        t.page->teamLibrary().setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A"))),
                                        KvoTeam::fromJson(kvoTeamMap(QStringLiteral("b"), QStringLiteral("B")))});
        t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
        // Without a known partner no event would be queued, and the outbox checks below could not
        // hold.
        t.page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-partner"),
                                                                     QStringLiteral("http://127.0.0.2:8000"));
        c.change(t);
        // An ASSERT inside the change function leaves only that function; this line carries its
        // failure on and ends the test.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // The event loop gets no further turn between this line and the reading of the file, so
        // the save has to be complete when the page is gone.
        t.page.reset();

        const KvoJsonResult saved = kvoReadJsonFile(t.stateFile());
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        // The training volume belongs to no team: it is stored at the top level of the state and
        // is not looked for in the outbox.
        if (*c.teamId == '\0') {
            EXPECT_EQ(kvoField(*saved.value, c.key), c.expected);
        } else {
            EXPECT_EQ(kvoField(savedTeam(*saved.value, c.teamId), c.key), c.expected);
            const std::vector<KvoJson> events = savedVolumeEvents(*saved.value, c.teamId);
            ASSERT_EQ(events.size(), 1u) << "one event carries the last value";
            EXPECT_EQ(kvoField(kvoField(events.front(), "payload"), c.key), c.expected);
        }

        // The new page is given no teams or volumes by the test, so what it shows after loading
        // comes from the state file.
        t.restart();
        kvoWait(t.page->teamLibrary().loadLocalState());
        if (*c.teamId == '\0') {
            EXPECT_EQ(t.page->hostPlayback().state()._volSally, c.expected);
        } else {
            const std::optional<KvoTeam> team = t.page->teamLibrary().teamById(QString::fromLatin1(c.teamId));
            ASSERT_TRUE(team.has_value());
            // The team cases use just these two keys, so everything other than "volMain" is read
            // as the count volume. A further key needs its own getter here.
            EXPECT_EQ(QString::fromLatin1(c.key) == QStringLiteral("volMain") ? team->volMain() : team->volCz(),
                      c.expected);
            EXPECT_EQ(savedVolumeEvents(t.page->teamLibrary().localStatePayload(), c.teamId).size(), 1u)
                << "the outbox comes back for the partner";
        }
    }
}

// A slider that never rests: a change every 100 ms. Each burst's first change leaves (saved, its
// event queued) at most 400 ms after it came, not only once the changes stop.
TEST(DesktopPageHooks, AVolumeChangingWithoutRestIsPushedAtLeastEvery400Ms) {
    KvoTestPage t;
    oneTeam(*t.page);
    t.page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-partner"),
                                                                 QStringLiteral("http://127.0.0.2:8000"));
    const std::int64_t start = t.clock.monotonicMillis();
    std::vector<std::int64_t> pushedAt;
    // Starts as null, which differs from the id of the first event, so the first push is counted
    // too.
    KvoJson lastEventId;
    for (int step = 0; step < 100; ++step) {
        // Alternating between 30 and 70 makes every call a real change. They come 100 ms apart, so
        // a delay of 140 ms that merely restarted would never run out.
        t.page->hostPlayback()._setMainVolume(step % 2 == 0 ? 30 : 70);
        // Looking every 10 ms notes each push close to its true time; one look per change would
        // blur the gaps to steps of 100 ms.
        for (int ms = 0; ms < 100; ms += 10) {
            t.clock.advance(10);
            kvoSettle();
            ASSERT_TRUE(kvoSettleLocalSaves(*t.page));
            // Events of one kind replace each other in the outbox: a new id is a new push.
            const std::vector<KvoJson> events = savedVolumeEvents(t.page->teamLibrary().localStatePayload(), "a");
            if (!events.empty() && kvoField(events.back(), "id") != lastEventId) {
                pushedAt.push_back(t.clock.monotonicMillis() - start);
                lastEventId = kvoField(events.back(), "id");
            }
        }
    }
    // Stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(pushedAt.empty()) << "nothing was pushed while the slider moved";
    EXPECT_LE(pushedAt.front(), 400);
    // The limit holds between pushes as well as for the first one, so a long pause later in the
    // run is found too.
    for (std::size_t i = 1; i < pushedAt.size(); ++i) {
        EXPECT_LE(pushedAt[i] - pushedAt[i - 1], 400) << "push " << i << " at " << pushedAt[i] << " ms";
    }
    // The run lasts 100 × 100 = 10,000 ms, and one push every 400 ms makes 25; the bound of 24
    // leaves room for one fewer.
    EXPECT_GE(pushedAt.size(), 24u);
}
