// The Pellar section's values and actions through the control center of a real page: what the
// page passes and where its actions land in the page's Pellar state and preferences.
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "control_center/kvo_control_center.h"
#include "sync/kvo_pellar_sync.h"

#include <gtest/gtest.h>

namespace {

// A loopback address, so whatever is sent to this peer stays on the machine.
const QString pellarEditorPeer = QStringLiteral("http://127.0.0.2:8000");

} // namespace

TEST(DesktopPagePellarEditor, ControlCenterShowsThePagesPellarValues) {
    KvoTestPage t;
    KvoPellarSync& pellar = *t.page->_pellar;
    // The state is filled in before the control center opens, so the values have to come over with
    // the opening itself.
    pellar._pellarPeers.insert(pellarEditorPeer);
    pellar._pellarPeers.insert(QStringLiteral("http://127.0.0.3:8000"));
    pellar._pellarPeerAddress = pellarEditorPeer;
    pellar._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    pellar._pellarSelectedTeamIds.insert(QStringLiteral("a"));
    pellar._pellarLastSyncAt = 1'765'000'000'000;
    t.page->_openControlCenter();
    KvoControlCenter& center = *t.page->controlCenter();
    EXPECT_EQ(center.pellarPeerAddress(), pellarEditorPeer);
    EXPECT_EQ(center.pellarPeerCount(), 2);
    EXPECT_EQ(center.pellarAutoConnectCount(), 1);
    EXPECT_EQ(center.pellarSelectedTeamIds(), QStringList{QStringLiteral("a")});
    // The timestamp passes through a double. A whole number of this size is still exact there, so
    // it can be compared directly.
    EXPECT_EQ(center.pellarLastSyncAt().toDouble(), 1'765'000'000'000.0);
}

TEST(DesktopPagePellarEditor, DisconnectAllForgetsRememberedHostsAndSelectionIsStored) {
    KvoTestPage t;
    KvoPellarSync& pellar = *t.page->_pellar;
    t.page->_openControlCenter();
    KvoControlCenter& center = *t.page->controlCenter();

    // Entries are trimmed, the empty one is dropped and the rest comes out in order: " b ", "a"
    // and "" become a, b in the state, in the preferences and in the control center.
    center.onPellarSelectedTeamIdsChanged({QStringLiteral(" b "), QStringLiteral("a"), QString()});
    EXPECT_EQ(pellar._pellarSelectedTeamIds.values(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(t.preferences->getStringList(QStringLiteral("kvo_remote_standalone_team_ids")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(center.pellarSelectedTeamIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Only remembered hosts, no primary: "Alle trennen" submits the empty text.
    pellar._pellarAutoConnectServerIds.insert(QStringLiteral("kvo-b"));
    // Stored by hand as well, because the insert above only changes the set in memory; without
    // this line the check that the key is gone would prove nothing.
    t.preferences->setStringList(QStringLiteral("kvo_pellar_auto_connect_server_ids_v1"),
                                 {QStringLiteral("kvo-b")});
    center.onPellarPeerAddressChanged(QString());
    // The action hands back no task to wait for, so queued work gets its turn here before the
    // checks.
    kvoSettle();
    EXPECT_TRUE(pellar._pellarAutoConnectServerIds.isEmpty());
    EXPECT_FALSE(t.preferences->contains(QStringLiteral("kvo_pellar_auto_connect_server_ids_v1")));
    EXPECT_EQ(pellar._pellarStatus, QStringLiteral("Nicht verbunden"));
    EXPECT_EQ(center.pellarAutoConnectCount(), 0);
}
