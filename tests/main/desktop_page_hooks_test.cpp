#include "kvo_test_page.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

void oneTeam(KorvantoDesktopPageState& page) {
    page._teams = {KvoTeam::fromJson(kvoTeamMap(QStringLiteral("a"), QStringLiteral("A")))};
    page._currentId = QStringLiteral("a");
}

} // namespace

TEST(DesktopPageHooks, VolumePushIsDebouncedThenMarksAndSaves) {
    KvoTestPage t;
    oneTeam(*t.page);
    t.page->_scheduleVolumePush();
    t.clock.advance(100);
    t.page->_scheduleVolumePush();
    t.clock.advance(139);
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "each call restarts the 140 ms";
    EXPECT_FALSE(t.page->_serverTs.has_value());
    t.clock.advance(1);
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_DOUBLE_EQ(t.page->_serverTs.value_or(0), t.clock.nowSeconds());
    EXPECT_FALSE(t.page->_teamsTs.has_value());
    EXPECT_TRUE(t.page->_pellarOutbox.empty()) << "no peer known: nothing queued";
}

TEST(DesktopPageHooks, TeamsHookMovesBothMarkersOnlyWithAServerAndAlwaysSaves) {
    KvoTestPage t;
    oneTeam(*t.page);
    t.page->_pushTeamsState();
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_FALSE(t.page->_serverTs.has_value());
    t.page->_nativeServer = std::make_unique<QObject>();
    t.clock.advance(5);
    t.page->_pushTeamsState();
    ASSERT_TRUE(t.page->_teamsTs.has_value());
    EXPECT_EQ(t.page->_teamsTs, t.page->_serverTs);
}

TEST(DesktopPageHooks, CurrentTeamHookOnlyWhileTheServerRunsAndForANewId) {
    KvoTestPage t;
    oneTeam(*t.page);
    t.page->_pendingTeamSelectionId = QStringLiteral("a");
    t.page->_pendingTeamSelectionAt = t.clock.nowMicros();
    t.page->_pushCurrentTeam(QStringLiteral("a"));
    EXPECT_FALSE(QFileInfo::exists(t.stateFile())) << "no server: nothing";
    EXPECT_FALSE(t.page->_lastPushedTeamId.has_value());

    t.page->_serverRunning = true;
    t.page->_pushCurrentTeam(QStringLiteral("a"));
    EXPECT_TRUE(QFileInfo::exists(t.stateFile()));
    EXPECT_EQ(t.page->_lastPushedTeamId, QStringLiteral("a"));
    EXPECT_FALSE(t.page->_pendingTeamSelectionId.has_value()) << "the pushed id confirms the selection";
    EXPECT_TRUE(t.page->_serverTs.has_value());

    const auto marker = t.page->_serverTs;
    t.clock.advance(10);
    t.page->_pushCurrentTeam(QStringLiteral("a"));
    EXPECT_EQ(t.page->_serverTs, marker) << "an unchanged id is skipped";
}

TEST(DesktopPageHooks, PellarEventsNeedAKnownPeer) {
    KvoTestPage t;
    EXPECT_FALSE(t.page->_pellarPeerKnown());
    t.page->_pellarPeers.insert(QStringLiteral("http://127.0.0.2:8000"));
    EXPECT_TRUE(t.page->_pellarPeerKnown()) << "an address without a server id yet";
    t.page->_pellarPeers.clear();
    t.page->_pellarPeerAddressByServerId.insertOrAssign(QStringLiteral("kvo-1"), QStringLiteral("http://127.0.0.2:8000"));
    EXPECT_TRUE(t.page->_pellarPeerKnown());
    t.page->_pellarPeerAddressByServerId.clear();
    t.page->_queuePellarEvent(QStringLiteral("team.activeProgram"), KvoJson::object({{"programId", "p"}}), QStringLiteral("a"));
    EXPECT_TRUE(t.page->_pellarOutbox.empty());
}
