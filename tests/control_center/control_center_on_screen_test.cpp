// The control center, the remote-access dialog and the devices dialog over the host screen on a
// window of each size: the sheet's size and layout, the selection bar, the QR card while the
// server runs and the unavailable card while it does not, the list of three remotes. With
// KVO_TEST_SHOTS set, every state is saved there as a PNG for a look.
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_control_center.h"
#include "control_center/kvo_remote_devices_dialog_state.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

// For index 0 to 4 only, the length of both name lists. The teams differ in what they lack: t2 has
// no category, t1 and t3 have no club, t0 and t4 have both, so the list shows cards with and
// without each detail.
KvoTeam controlCenterShotTeam(int index) {
    static const char* const names[] = {"Black Diamonds", "Blue Stars", "Red Flames", "Silver Wings",
                                        "Gold Cats"};
    static const char* const categories[] = {"Senior Elite", "Junior Coed", "", "Peewee", "Senior Allgirl"};
    KvoTeam::Fields fields;
    fields.id = QStringLiteral("t%1").arg(index);
    fields.name = QString::fromUtf8(names[index]);
    fields.category = QString::fromUtf8(categories[index]);
    fields.club = index % 2 == 0 ? QStringLiteral("TSV Korvanto") : QString();
    return KvoTeam(fields);
}

// Anything the window shows, popups included.
QQuickItem* controlCenterShotItem(KvoHostScreenWindow& s, const char* name) {
    // Null when nothing has that name, which the tests assert on before they use an item.
    return KvoHostScreenWindow::find(s.window.contentItem(), QString::fromLatin1(name));
}

// The window is grabbed even when no folder is set, so each state is really rendered in every run;
// only the saving is optional.
void controlCenterShot(KvoHostScreenWindow& s, const QString& name) {
    const QImage shot = s.window.grabWindow();
    const QString shots = qEnvironmentVariable("KVO_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        shot.save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
}

// A window size with the sheet size it must lead to, and whether the narrow tab selector is used
// there.
struct ControlCenterShotSize {
    int width, height;
    double sheetWidth, sheetHeight;
    bool compactTabs;
};

} // namespace

TEST(ControlCenterOnScreen, SheetsAndRemoteDialogsAtEachWindowSize) {
    // The heights fit 82 % of the window with a limit of 720: 1280x720 gives 590.4, while 1080
    // would give 885.6 and is cut to 720. The narrow window fits fixed margins instead, 600 less
    // 24 and 900 less 64.
    const ControlCenterShotSize sizes[] = {
        {1920, 1080, 980, 720, false},
        {1280, 720, 980, 590.4, false},
        {600, 900, 576, 836, true},
    };
    for (const ControlCenterShotSize& size : sizes) {
        SCOPED_TRACE(size.width);
        const QString tag = QStringLiteral("%1x%2").arg(size.width).arg(size.height);
        // Each size gets its own window and page, so the teams, the server and open dialogs do not
        // carry over to the next round.
        KvoHostScreenWindow s(size.width, size.height);
        ASSERT_NE(s.root, nullptr);
        KorvantoDesktopPageState& page = *s.t.page;
        for (int i = 0; i < 5; ++i) {
            page.teamLibrary().editTeams().append(controlCenterShotTeam(i));
        }
        page.teamLibrary().setCurrentId(QStringLiteral("t0"));
        kvoWait(page.hostServer()._startServer(true));
        ASSERT_TRUE(page._serverRuns());
        page._requestRebuild();
        controlCenterShot(s, QStringLiteral("host-page-") + tag);

        // The Coaches tab with two teams selected.
        page._openControlCenter();
        KvoControlCenter& center = *page.controlCenter();
        // The mode comes first: ticking teams belongs to it, and the bar with their number is
        // looked up after the next frame.
        center._toggleSelectionMode();
        center._toggleTeamSelection(QStringLiteral("t1"), true);
        center._toggleTeamSelection(QStringLiteral("t3"), true);
        s.frame();
        QQuickItem* sheet = controlCenterShotItem(s, "controlCenterSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        // Compared with a tolerance, since a height such as 590.4 has no exact binary form.
        EXPECT_NEAR(sheet->width(), size.sheetWidth, 0.01);
        EXPECT_NEAR(sheet->height(), size.sheetHeight, 0.01);
        QQuickItem* selectionText = controlCenterShotItem(s, "control-center-selection-text");
        ASSERT_NE(selectionText, nullptr);
        EXPECT_EQ(selectionText->property("text").toString(), QStringLiteral("2 ausgewählt"));
        // The last of the five teams, so the list must have been built to its end.
        EXPECT_TRUE(controlCenterShotItem(s, "control-center-team-t4") != nullptr);
        controlCenterShot(s, QStringLiteral("control-center-coaches-") + tag);

        center.setSelectedTab(1);
        // The compact selector fades the tab's fill to full green; the wide one tints it at once.
        QQuickItem* fill = controlCenterShotItem(s, "control-center-tab-fill-1");
        ASSERT_NE(fill, nullptr);
        // Read again on each call, because the colour changes while the fade runs.
        const auto fillColor = [&]() { return fill->property("color").value<QColor>(); };
        // The narrow selector has to reach the exact green, so the loop runs until its fade is
        // over. For the wide one an opacity above 0.2 is enough, as its tint stays translucent.
        EXPECT_TRUE(KvoHostScreenWindow::until([&]() {
            return size.compactTabs ? fillColor() == QColor(QStringLiteral("#2DBF6C"))
                                    : fillColor().alphaF() > 0.2;
        })) << fillColor().name(QColor::HexArgb).toStdString();
        // Tells the two selectors apart: nearly opaque in the narrow window and below that in the
        // wide ones.
        EXPECT_EQ(fillColor().alphaF() > 0.99, size.compactTabs);
        s.frame();
        QQuickItem* status = controlCenterShotItem(s, "control-center-status-text");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->property("text").toString(), QStringLiteral("Server läuft"));
        controlCenterShot(s, QStringLiteral("control-center-settings-") + tag);
        center.close();
        s.frame();
        // Closing hides the sheet, and the item found earlier is asked again here.
        EXPECT_FALSE(sheet->isVisible());

        // The remote-access dialog while the server runs, then stopped.
        kvoWait(page._controlCenter->_openRemotePairingDialog());
        s.frame();
        QQuickItem* pairing = controlCenterShotItem(s, "remotePairingDialog");
        ASSERT_NE(pairing, nullptr);
        EXPECT_TRUE(pairing->isVisible());
        controlCenterShot(s, QStringLiteral("remote-access-running-") + tag);
        // The server stops while the dialog is still open, so the open dialog itself must change
        // to the unavailable card.
        kvoWait(page.hostServer()._stopServer());
        s.frame();
        QQuickItem* unavailable = controlCenterShotItem(s, "remotePairingUnavailable");
        ASSERT_NE(unavailable, nullptr);
        EXPECT_TRUE(unavailable->isVisible());
        controlCenterShot(s, QStringLiteral("remote-access-stopped-") + tag);

        // The devices dialog with three remotes: the master, one online and one offline.
        const double now = static_cast<double>(s.t.clock.nowMillis()) / 1000.0;
        auto* devices = new KvoRemoteDevicesDialogState(
            {{"abcdefghijkl", "Tablet Matte 1", "master", "192.168.178.24", true, now},
             {"mnopqrstuvwx", "Handy Coach", "follower", "192.168.178.31", true, now},
             {"yzabcdefghij", "Remote-ghij", "follower", "", false, now - 3 * 3600}},
            []() -> QCoro::Task<KvoRemoteDeviceList> { co_return KvoRemoteDeviceList{}; },
            [](KvoRemoteDeviceInfo, bool) -> QCoro::Task<> { co_return; }, [](QCoro::Task<>) {}, s.t.clock,
            &page);
        // Sends the page's own signal with the prepared state, so the view opens by the usual way
        // without asking a server for its devices.
        Q_EMIT page.remoteDevicesDialogRequested(devices);
        s.frame();
        QQuickItem* devicesDialog = controlCenterShotItem(s, "remoteDevicesDialog");
        ASSERT_NE(devicesDialog, nullptr);
        // The width is the same in all three windows; even the one of 600 leaves room for it.
        EXPECT_EQ(devicesDialog->width(), 560);
        EXPECT_TRUE(controlCenterShotItem(s, "remote-device-yzabcdefghij") != nullptr);
        controlCenterShot(s, QStringLiteral("remote-devices-") + tag);
    }
}
