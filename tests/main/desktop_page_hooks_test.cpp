#include "audio/kvo_host_playback.h"
#include "kvo_test_page.h"

#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

void oneTeam(KorvantoDesktopPageState& page) {
    page.teamLibrary().setTeams({KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A")))});
    page.teamLibrary().setCurrentId(QStringLiteral("a"));
}

// "The server runs" as the hooks see it: a server object (not listening) and the flag.
void serverRuns(KvoTestPage& t) {
    t.page->hostServer().installIdleServer();
}

} // namespace

TEST(DesktopPageHooks, ThrottledPlaybackPushWaits180MsBetweenPushes) {
    KvoTestPage t;
    serverRuns(t);
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value()) << "nothing plays: nothing to publish";

    t.page->hostPlayback().state()._mainPlaying = true;
    t.page->hostServer()._pushPlaybackStateThrottled();
    const double first = t.clock.nowSeconds();
    EXPECT_EQ(t.page->hostServer().serverTs(), first) << "the first push passes at once";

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
    t.page->hostPlayback().state()._isCzPlaying = true;
    t.page->hostServer()._pushPlaybackStateThrottled();
    t.page->hostServer().setServerRunning(true); // the flag alone is not a running server
    t.page->hostServer()._pushPlaybackStateThrottled();
    EXPECT_FALSE(t.page->hostServer().serverTs().has_value());
    EXPECT_EQ(t.page->hostServer().lastPlaybackPushAt(), 0);
}

TEST(DesktopPageHooks, ThreeVolumeChangesGiveOnePush140MsAfterTheLast) {
    KvoTestPage t;
    oneTeam(*t.page);
    serverRuns(t);
    const double start = t.clock.nowSeconds();
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(100);
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(100);
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(139);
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
    t.page->hostServer()._scheduleVolumePush();
    t.clock.advance(140);
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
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
    t.page->teamLibrary().setPendingTeamSelection(QStringLiteral("a"), t.clock.nowMicros());
    t.page->hostServer()._pushCurrentTeam(QStringLiteral("a"));
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "no server: nothing";
    EXPECT_FALSE(t.page->hostServer().lastPushedTeamId().has_value());

    serverRuns(t);
    t.page->hostServer()._pushCurrentTeam(QStringLiteral("a"));
    ASSERT_TRUE(kvoSettleLocalSaves(*t.page)); // a requested save is written after this turn
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_EQ(t.page->hostServer().lastPushedTeamId(), QStringLiteral("a"));
    EXPECT_FALSE(t.page->teamLibrary().pendingTeamSelectionId().has_value())
        << "the pushed id confirms the selection";
    EXPECT_FALSE(t.page->teamLibrary().pendingTeamSelectionAt().has_value());
    EXPECT_TRUE(t.page->hostServer().serverTs().has_value());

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
    const KvoSharedJsonList& outbox = t.page->_pellar->_pellarOutbox;
    const auto queue = [&t]() {
        t.page->_pellar->_queuePellarEvent(QStringLiteral("team.activeProgram"),
                                           KvoJson::object({{"programId", "p"}}), QStringLiteral("a"));
    };
    queue();
    EXPECT_TRUE(outbox.empty());
    t.page->_pellar->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    queue();
    EXPECT_EQ(outbox.size(), 1u) << "an address without a server id yet";
    t.page->_pellar->_pellarPeers.clear();
    t.page->_pellar->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-1"),
                                                                 QStringLiteral("http://127.0.0.2:8000"));
    queue();
    EXPECT_EQ(outbox.size(), 2u);
    t.page->_pellar->_pellarPeerAddressByServerId.clear();
    queue();
    EXPECT_EQ(outbox.size(), 2u);
}
