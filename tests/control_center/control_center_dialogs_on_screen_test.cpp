// The dialogs the control center opens, over the open sheet on the host's window: each one is
// tapped open in the sheet as a person would, and is then what a tap at the window's centre (the
// centre of every full-window dialog) meets, while the sheet stays open under it; closed, the
// sheet is on top again. Pellar's dialogs and the page's short messages follow the same rule. With
// KVO_TEST_SHOTS set, each state is saved there as a PNG.
#include "kvo_fake_file_picker.h"
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_control_center.h"
#include "control_center/kvo_quick_season_dialogs.h"
#include "control_center/kvo_zip_archive.h"
#include "server/kvo_host_server.h"
#include "store/kvo_quick_team_dialogs.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "sync/kvo_quick_pellar_notice_dialogs.h"
#include "sync/kvo_quick_pellar_pairing_dialogs.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

KvoTeam stackingTeam(const char* id, const char* name) {
    KvoTeam::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = QString::fromLatin1(name);
    return KvoTeam(fields);
}

// The item itself counts as below the ancestor. A null item or a null ancestor gives false, so a
// tap that meets nothing fails the check instead of crashing.
bool stackingIsBelow(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem()) {
        if (item == ancestor) {
            return true;
        }
    }
    return false;
}

// Grabs the window only when a folder is set, so a normal run does not pay for the pictures.
void stackingShot(KvoHostScreenWindow& s, const QString& name) {
    const QString shots = qEnvironmentVariable("KVO_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        s.window.grabWindow().save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
}

// Runs the loop (worker results arrive as events, the page's waits run on its fake clock) until
// the condition holds; a generous bound instead of a hang.
bool stackingUntil(KvoHostScreenWindow& s, const std::function<bool()>& condition) {
    // Each pass gives the worker threads up to 10 ms of real time and moves the fake clock on by
    // 20 ms before it asks. Fifty passes are thus one second for the page's timers, however fast
    // the test runs.
    return KvoHostScreenWindow::until([&]() {
        QThreadPool::globalInstance()->waitForDone(10);
        s.t.clock.advance(20);
        return condition();
    });
}

// The object name of the item or of its nearest named ancestor.
std::string stackingNamed(const QQuickItem* item) {
    // Used in failure messages, where an unnamed inner rectangle would not tell which view covered
    // the dialog.
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            return item->objectName().toStdString();
        }
    }
    return "nothing";
}

// Anything the window shows, popups included.
QQuickItem* stackingItem(KvoHostScreenWindow& s, const char* name) {
    // Null when nothing has that name. Callers look the item up afresh in each pass, because a
    // view may not exist yet or may be gone again.
    return KvoHostScreenWindow::find(s.window.contentItem(), QString::fromLatin1(name));
}

// Scrolls the nearest list the item lies in so that the item is in its view, as a person would.
void stackingScrollTo(KvoHostScreenWindow& s, QQuickItem* item) {
    // A null item skips the loop, and a list further out is left alone.
    for (QQuickItem* list = item ? item->parentItem() : nullptr; list; list = list->parentItem()) {
        if (list->inherits("QQuickFlickable")) {
            // Measured against the list's content, the position does not depend on how far the
            // list is scrolled already.
            auto* content = list->property("contentItem").value<QQuickItem*>();
            const double y = item->mapToItem(content, QPointF(0, 0)).y();
            // The lower bound of 0 covers content shorter than the list; std::clamp needs its
            // upper limit not to be below the lower one.
            const double most = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
            // Puts the item's top at the middle of the view where the ends allow it. An item at
            // 900 in a list 400 high with 1000 of content asks for 700 and gets 600.
            list->setProperty("contentY", std::clamp(y - list->height() / 2, 0.0, most));
            break;
        }
    }
    // Lets the new position take effect before a caller clicks the item.
    s.frame();
}

// One round of the test, given as object names: tap the button, expect the dialog, tap its close
// button.
struct SheetDialog {
    const char* button;      // in the sheet
    const char* dialog;      // the view it opens
    const char* closeButton; // in the view
};

} // namespace

TEST(ControlCenterDialogsOnScreen, EachDialogOpensOnTopOfTheOpenSheet) {
    KvoHostScreenWindow s(1600, 900);
    ASSERT_NE(s.root, nullptr);
    KorvantoDesktopPageState& page = *s.t.page;
    // t0 is the current team and owns the season buttons; t1 is there to be ticked for the
    // selection.
    page.teamLibrary().editTeams().append(stackingTeam("t0", "Black Diamonds"));
    page.teamLibrary().editTeams().append(stackingTeam("t1", "Blue Stars"));
    page.teamLibrary().setCurrentId(QStringLiteral("t0"));

    // The real dialogs, on the layer the sheet shows on; the system file picker answers with a
    // package of one new team.
    KvoFakeFilePicker picker;
    const QString package = s.t.root.filePath(QStringLiteral("paket.zip"));
    kvoWriteZipFile(package, {{QStringLiteral("teams.json"), R"([{"id":"neu","name":"Neu"}])"}});
    // One answer is queued, enough for the single import row. Its team has an id that the library
    // does not have yet.
    picker.zipAnswers.append(KvoPickedFile{package, QStringLiteral("paket.zip")});
    // A shown page asks before it imports.
    page._mounted = true;
    KvoQuickTeamDialogs teamDialogs(s.t.clock, &picker);
    // The dialogs get the host's root as their layer, the same one the sheet is on, so the order
    // within that layer decides which is on top. That order is what the test is about.
    teamDialogs.setDialogLayer(s.root.get());
    KvoQuickSeasonDialogs seasonDialogs;
    seasonDialogs.setDialogLayer(s.root.get());
    page.setFilePicker(&picker);
    page.setTeamDialogs(&teamDialogs);
    // One object serves both roles, the team dialogs and those for sending and importing packages.
    page.setTeamPackageDialogs(&teamDialogs);
    page.setSeasonDialogs(&seasonDialogs);
    kvoWait(page.hostServer()._startServer(true));
    ASSERT_TRUE(page._serverRuns());
    page._requestRebuild();

    page._openControlCenter();
    KvoControlCenter& center = *page.controlCenter();
    s.frame();
    QQuickItem* sheet = stackingItem(s, "controlCenterSheet");
    ASSERT_NE(sheet, nullptr);
    const QPointF centre(s.window.width() / 2.0, s.window.height() / 2.0);
    // The starting point for the checks below: without a dialog, a tap at the centre meets the
    // sheet. If it did not, "on top again" would prove nothing.
    ASSERT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet));

    // The rows run in order on one open sheet, so each must leave it as it found it. Two buttons
    // in a row open teamSendDialog, once for the selection and once for all teams.
    const SheetDialog dialogs[] = {
        {"control-center-new-team", "teamCreateDialog", "team-create-cancel"},
        {"control-center-send-selection", "teamSendDialog", "team-send-close"},
        {"control-center-send-all", "teamSendDialog", "team-send-close"},
        {"control-center-import", "teamImportPreviewDialog", "team-import-cancel"},
        {"team-new-season-t0", "seasonArchiveConfirmDialog", "season-archive-cancel"},
        {"team-archive-t0", "seasonHistoryDialog", "season-history-close"},
    };
    for (const SheetDialog& d : dialogs) {
        SCOPED_TRACE(d.button);
        // This button needs selection mode with a team ticked. It is looked up only afterwards,
        // and the mode is switched off at the end of the round so that later rows meet the normal
        // sheet.
        if (QByteArray(d.button) == "control-center-send-selection") {
            center._toggleSelectionMode();
            center._toggleTeamSelection(QStringLiteral("t1"), true);
        }
        QQuickItem* button = stackingItem(s, d.button);
        ASSERT_NE(button, nullptr);
        s.click(button);
        QQuickItem* dialog = nullptr;
        // The dialog may come later than the tap, for example after the package has been read, so
        // the lookup is repeated and the last hit is kept for the checks below.
        ASSERT_TRUE(stackingUntil(s, [&]() {
            dialog = stackingItem(s, d.dialog);
            return dialog != nullptr && dialog->isVisible();
        }));
        // Another frame before the hit test, so that it sees the dialog laid out.
        s.frame();
        QQuickItem* hit = s.topItemAt(centre);
        EXPECT_TRUE(stackingIsBelow(hit, dialog)) << "a tap at the centre meets " << stackingNamed(hit);
        // The hit test alone would also pass if the dialog had replaced the sheet, so the sheet is
        // checked separately: open and visible, only covered.
        EXPECT_TRUE(center.isOpen()) << "the sheet stays open under the dialog";
        EXPECT_TRUE(sheet->isVisible());
        stackingShot(s, QStringLiteral("sheet-dialog-") + QString::fromLatin1(d.dialog));

        s.click(stackingItem(s, d.closeButton));
        // Waits until the view is gone, not just hidden. Otherwise the next row could find the old
        // teamSendDialog under the same name and take it for its own.
        ASSERT_TRUE(stackingUntil(s, [&]() { return stackingItem(s, d.dialog) == nullptr; }));
        s.frame();
        EXPECT_TRUE(center.isOpen());
        EXPECT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet)) << "the sheet is on top again";
        if (QByteArray(d.button) == "control-center-send-selection") {
            center._toggleSelectionMode();
        }
    }
}

// Pellar's dialogs open from the sheet's Pellar section (its notice button) or from a discovery
// sweep while the sheet is open; the messages of the page ("Pellar-Team-Auswahl gespeichert." and
// the snackbar) appear while it is open. Each is on top where it shows.
TEST(ControlCenterDialogsOnScreen, PellarDialogsAndPageMessagesShowOnTopOfTheOpenSheet) {
    KvoHostScreenWindow s(1600, 900);
    ASSERT_NE(s.root, nullptr);
    KorvantoDesktopPageState& page = *s.t.page;
    page.teamLibrary().editTeams().append(stackingTeam("t0", "Black Diamonds"));
    page.teamLibrary().setCurrentId(QStringLiteral("t0"));
    page._mounted = true;
    KvoPellarSync& pellar = *page._pellar;
    KvoQuickPellarNoticeDialogs noticeDialogs;
    // As in the test above, both kinds of dialogs share the sheet's layer; only then does being on
    // top depend on their order.
    noticeDialogs.setDialogLayer(s.root.get());
    pellar.setNoticeDialogs(&noticeDialogs);
    KvoQuickPellarPairingDialogs pairingDialogs;
    pairingDialogs.setDialogLayer(s.root.get());
    pellar.setPairingDialogs(&pairingDialogs);
    page._requestRebuild();

    page._openControlCenter();
    KvoControlCenter& center = *page.controlCenter();
    // The Pellar section with its notice button is on this tab, so it must be chosen before the
    // button is looked up.
    center.setSelectedTab(1);
    s.frame();
    QQuickItem* sheet = stackingItem(s, "controlCenterSheet");
    ASSERT_NE(sheet, nullptr);
    const QPointF centre(s.window.width() / 2.0, s.window.height() / 2.0);
    ASSERT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet));

    // A failed assertion in this helper ends only the helper, and the test goes on with its next
    // step. The pointer is local because each dialog is a new item.
    const auto expectOnTop = [&](const char* name, const QString& shot) {
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(stackingUntil(s, [&]() {
            dialog = stackingItem(s, name);
            return dialog != nullptr && dialog->isVisible();
        }));
        s.frame();
        QQuickItem* hit = s.topItemAt(centre);
        EXPECT_TRUE(stackingIsBelow(hit, dialog))
            << name << ": a tap at the centre meets " << stackingNamed(hit);
        EXPECT_TRUE(center.isOpen()) << "the sheet stays open under it";
        stackingShot(s, shot);
    };
    // Taps the given button and waits for the view to disappear before it checks that the sheet is
    // back on top.
    const auto closeWith = [&](const char* dialog, const char* button) {
        s.click(stackingItem(s, button));
        ASSERT_TRUE(stackingUntil(s, [&]() { return stackingItem(s, dialog) == nullptr; })) << dialog;
        s.frame();
        EXPECT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet)) << "the sheet is on top again";
    };

    {
        SCOPED_TRACE("the song offer from the notice button");
        // A pending offer for t0, the one team in the library, gives the notice button something
        // to show. It must be in place before the rebuild.
        pellar._pellarSongOffers.push_back(KvoJson::object({{"id", "v1"},
                                                            {"teamId", "t0"},
                                                            {"teamName", "Black Diamonds"},
                                                            {"slot", "main"},
                                                            {"fileName", "kuer.mp3"},
                                                            {"versionKey", "v1"},
                                                            {"status", "pending"}}));
        page._requestRebuild();
        QQuickItem* button = stackingItem(s, "pellar-show-notice");
        ASSERT_NE(button, nullptr);
        // The section can lie below the visible part of the tab, and a click aimed at a hidden
        // button would meet something else.
        stackingScrollTo(s, button);
        s.click(button);
        expectOnTop("pellarSongOfferDialog", QStringLiteral("sheet-pellar-offer"));
        closeWith("pellarSongOfferDialog", "pellar-song-offer-later");
        // The flag is cleared by the code that waited for the dialog, which may go on only after
        // the view has gone. The next block must start with no notice open.
        ASSERT_TRUE(stackingUntil(s, [&]() { return !pellar._pellarNoticeOpen; }));
    }
    {
        SCOPED_TRACE("the last notice from the notice button");
        // With the offers gone, the last notice is all that is left for the same button to show.
        pellar._pellarSongOffers.clear();
        pellar._pellarLastNotice = KvoJson::object(
            {{"kind", "info"}, {"title", "Cuts automatisch synchronisiert"}, {"message", "Eine Cut-Zeit."}});
        page._requestRebuild();
        s.click(stackingItem(s, "pellar-show-notice"));
        expectOnTop("pellarNoticeDialog", QStringLiteral("sheet-pellar-notice"));
        closeWith("pellarNoticeDialog", "pellar-notice-close");
        ASSERT_TRUE(stackingUntil(s, [&]() { return !pellar._pellarNoticeOpen; }));
    }
    {
        SCOPED_TRACE("the pairing question of a discovery sweep");
        // Asks the question directly instead of running a sweep. The task starts at once and stays
        // suspended until the dialog is answered; it is kept so that the answer can be read later.
        QCoro::Task<bool> asking = pellar._confirmDiscoveredPellarPeer(
            KvoPellarCandidate{QUrl(QStringLiteral("http://127.0.0.2:8000")), QStringLiteral("Halle B"),
                               QStringLiteral("kvo-b")});
        expectOnTop("pellarPairingDialog", QStringLiteral("sheet-pellar-pairing"));
        closeWith("pellarPairingDialog", "pellar-pairing-decline");
        // Waited for only after the tap on decline. Waiting earlier would hold the test before the
        // click that gives the answer.
        EXPECT_FALSE(kvoWait(std::move(asking))) << "declined, the sweep goes on";
    }
    {
        SCOPED_TRACE("the notice of a saved team choice, then a snackbar");
        // Calls the handler as a change of the choice would, so the message takes the page's
        // normal way.
        center.onPellarSelectedTeamIdsChanged({QStringLiteral("t0")});
        QQuickItem* bubble = nullptr;
        ASSERT_TRUE(stackingUntil(s, [&]() {
            bubble = stackingItem(s, "noticeBubble");
            // Waits for the fade to end, so that the hit test and the picture meet the finished
            // bubble.
            return bubble != nullptr && bubble->isVisible() && bubble->opacity() > 0.99;
        }));
        s.frame();
        // The bubble is small, unlike the dialogs, so the tap is aimed at its own middle instead
        // of the window's centre.
        const QPointF onBubble = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));
        EXPECT_TRUE(stackingIsBelow(s.topItemAt(onBubble), bubble))
            << "the notice meets " << stackingNamed(s.topItemAt(onBubble));
        EXPECT_EQ(page.shortcutNoticeText(), QStringLiteral("Pellar-Team-Auswahl gespeichert."));
        stackingShot(s, QStringLiteral("sheet-pellar-team-choice-notice"));

        page._showSnackBar(QStringLiteral("Teams exportiert."), 4000);
        QQuickItem* snackBar = stackingItem(s, "pageSnackBar");
        ASSERT_NE(snackBar, nullptr);
        // The item can be there before it is shown, so finding it is not enough and its visibility
        // is awaited.
        ASSERT_TRUE(stackingUntil(s, [&]() { return snackBar->isVisible(); }));
        s.frame();
        const QPointF onSnackBar =
            snackBar->mapToScene(QPointF(snackBar->width() / 2, snackBar->height() / 2));
        EXPECT_TRUE(stackingIsBelow(s.topItemAt(onSnackBar), snackBar))
            << "the snackbar meets " << stackingNamed(s.topItemAt(onSnackBar));
        stackingShot(s, QStringLiteral("sheet-snackbar"));
        EXPECT_TRUE(center.isOpen());
    }
}
