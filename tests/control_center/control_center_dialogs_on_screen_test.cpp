// The dialogs the control center opens, over the open sheet on the host's window: each one is
// tapped open in the sheet as a person would, and is then what a tap at the window's centre (the
// centre of every full-window dialog) meets, while the sheet stays open under it; closed, the
// sheet is on top again. With KVO_TEST_SHOTS set, each state is saved there as a PNG.
#include "kvo_fake_file_picker.h"
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"

#include "control_center/kvo_control_center.h"
#include "control_center/kvo_quick_season_dialogs.h"
#include "control_center/kvo_zip_archive.h"
#include "store/kvo_quick_team_dialogs.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

KvoTeam stackingTeam(const char* id, const char* name) {
    KvoTeam::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = QString::fromLatin1(name);
    return KvoTeam(fields);
}

bool stackingIsBelow(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem()) {
        if (item == ancestor) {
            return true;
        }
    }
    return false;
}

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
    return KvoHostScreenWindow::until([&]() {
        QThreadPool::globalInstance()->waitForDone(10);
        s.t.clock.advance(20);
        return condition();
    });
}

// The object name of the item or of its nearest named ancestor.
std::string stackingNamed(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            return item->objectName().toStdString();
        }
    }
    return "nothing";
}

// Anything the window shows, popups included.
QQuickItem* stackingItem(KvoHostScreenWindow& s, const char* name) {
    return KvoHostScreenWindow::find(s.window.contentItem(), QString::fromLatin1(name));
}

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
    page._teams.append(stackingTeam("t0", "Black Diamonds"));
    page._teams.append(stackingTeam("t1", "Blue Stars"));
    page._currentId = QStringLiteral("t0");

    // The real dialogs, on the layer the sheet shows on; the system file picker answers with a
    // package of one new team.
    KvoFakeFilePicker picker;
    const QString package = s.t.root.filePath(QStringLiteral("paket.zip"));
    kvoWriteZipFile(package, {{QStringLiteral("teams.json"), R"([{"id":"neu","name":"Neu"}])"}});
    picker.zipAnswers.append(KvoPickedFile{package, QStringLiteral("paket.zip")});
    // A shown page asks before it imports.
    page._mounted = true;
    KvoQuickTeamDialogs teamDialogs(s.t.clock, &picker);
    teamDialogs.setDialogLayer(s.root.get());
    KvoQuickSeasonDialogs seasonDialogs;
    seasonDialogs.setDialogLayer(s.root.get());
    page.setFilePicker(&picker);
    page.setTeamDialogs(&teamDialogs);
    page.setTeamPackageDialogs(&teamDialogs);
    page.setSeasonDialogs(&seasonDialogs);
    kvoWait(page._startServer(true));
    ASSERT_TRUE(page._serverRuns());
    page._requestRebuild();

    page._openControlCenter();
    KvoControlCenter& center = *page.controlCenter();
    s.frame();
    QQuickItem* sheet = stackingItem(s, "controlCenterSheet");
    ASSERT_NE(sheet, nullptr);
    const QPointF centre(s.window.width() / 2.0, s.window.height() / 2.0);
    ASSERT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet));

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
        if (QByteArray(d.button) == "control-center-send-selection") {
            center._toggleSelectionMode();
            center._toggleTeamSelection(QStringLiteral("t1"), true);
        }
        QQuickItem* button = stackingItem(s, d.button);
        ASSERT_NE(button, nullptr);
        s.click(button);
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(stackingUntil(s, [&]() {
            dialog = stackingItem(s, d.dialog);
            return dialog != nullptr && dialog->isVisible();
        }));
        s.frame();
        QQuickItem* hit = s.topItemAt(centre);
        EXPECT_TRUE(stackingIsBelow(hit, dialog)) << "a tap at the centre meets " << stackingNamed(hit);
        EXPECT_TRUE(center.isOpen()) << "the sheet stays open under the dialog";
        EXPECT_TRUE(sheet->isVisible());
        stackingShot(s, QStringLiteral("sheet-dialog-") + QString::fromLatin1(d.dialog));

        s.click(stackingItem(s, d.closeButton));
        ASSERT_TRUE(stackingUntil(s, [&]() { return stackingItem(s, d.dialog) == nullptr; }));
        s.frame();
        EXPECT_TRUE(center.isOpen());
        EXPECT_TRUE(stackingIsBelow(s.topItemAt(centre), sheet)) << "the sheet is on top again";
        if (QByteArray(d.button) == "control-center-send-selection") {
            center._toggleSelectionMode();
        }
    }
}
