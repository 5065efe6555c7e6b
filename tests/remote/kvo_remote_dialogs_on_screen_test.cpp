// The remote's two questions as real QML views on a window's dialog layer: the power dialog,
// which only its buttons answer, and the cut studio's delete dialog with the remote's text.
// With KVO_SCREENSHOT_DIR set, the open dialogs are also saved there as PNG files.
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"

#include "remote/kvo_quick_remote_dialogs.h"

#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Searches the whole object tree below root by object name and gives null if there is no such
// item. The tests use that null to tell that a dialog is gone.
QQuickItem* remoteDialogItem(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// Clicks the middle of the item, or the point 5,5 from its top left when corner is set. The areas
// outside a dialog need the corner, because a click in their middle could land on the dialog
// itself.
void clickRemoteDialogItem(QQuickWindow& window, QQuickItem* item, bool corner = false) {
    const QPointF at = item->mapToScene(corner ? QPointF(5, 5) : QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
}

// Does nothing without the variable. With it, an image that cannot be saved fails the test, and
// each round of a loop overwrites the one before, since the name stays the same.
void saveRemoteDialogShot(QQuickWindow& window, const char* name) {
    const QString folder = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
}

TEST(RemoteDialogsOnScreen, PowerDialogAnswersOnlyByItsButtons) {
    KvoDialogLayerWindow screen;
    // The layer is handed on through get() below, so the test stops here if there is none.
    ASSERT_NE(screen.layer, nullptr);
    KvoQuickRemoteDialogs dialogs;
    dialogs.setDialogLayer(screen.layer.get());

    const struct {
        const char* button;
        const char* answer;
    } cases[] = {
        {"remote-power-cancel", "cancel"},
        {"remote-power-reboot", "reboot"},
        {"remote-power-off", "poweroff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The question is started but not yet waited for. The dialog is looked up directly
        // afterwards, so it has to exist by the time the call returns its task.
        QCoro::Task<std::optional<QString>> asking = dialogs.chooseRemotePowerAction();
        QQuickItem* dialog = remoteDialogItem(&dialogs, "remotePowerDialog");
        ASSERT_NE(dialog, nullptr);
        // Without the focus the Escape key below might not reach the dialog, and its staying open
        // would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->hasActiveFocus(); }));
        EXPECT_EQ(remoteDialogItem(dialog, "remote-power-title")->property("text"), "PC herunterfahren");
        EXPECT_EQ(remoteDialogItem(dialog, "remote-power-text")->property("text"),
                  "Diese Anzeige wird gleichzeitig am Server-PC angezeigt.");
        EXPECT_EQ(remoteDialogItem(dialog, "remote-power-off")->property("label"), "Herunterfahren");
        EXPECT_EQ(remoteDialogItem(dialog, "remote-power-reboot")->property("label"), "Neustart");
        EXPECT_EQ(remoteDialogItem(dialog, "remote-power-cancel")->property("label"), "Abbrechen");
        saveRemoteDialogShot(screen.window, "remote_power_dialog.png");

        // Neither a tap outside nor Escape closes it.
        clickRemoteDialogItem(screen.window, remoteDialogItem(dialog, "remote-power-outside"), true);
        QTest::keyClick(&screen.window, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Looked up again from the owner rather than through the old pointer, which would dangle
        // if the dialog had been deleted.
        EXPECT_NE(remoteDialogItem(&dialogs, "remotePowerDialog"), nullptr);

        clickRemoteDialogItem(screen.window, remoteDialogItem(dialog, c.button));
        EXPECT_EQ(kvoWait(std::move(asking)), QString::fromLatin1(c.answer));
        // The answer may arrive before the item is gone. The next round looks for the same object
        // name, so it must not start while the old dialog can still be found.
        ASSERT_TRUE(QTest::qWaitFor([&] { return remoteDialogItem(&dialogs, "remotePowerDialog") == nullptr; }));
    }
}

TEST(RemoteDialogsOnScreen, CutDeleteDialogSaysTheHostRemovesIt) {
    KvoDialogLayerWindow screen;
    ASSERT_NE(screen.layer, nullptr);
    KvoQuickRemoteDialogs dialogs;
    dialogs.setDialogLayer(screen.layer.get());

    // The optional keeps two ways of not deleting apart: a tap outside gives no answer at all,
    // while the cancel button gives an explicit false.
    const struct {
        const char* item;
        std::optional<bool> answer;
    } cases[] = {{"cut-delete-outside", std::nullopt}, {"cut-delete-cancel", false}, {"cut-delete-confirm", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QCoro::Task<std::optional<bool>> asking = dialogs.confirmRemoteCutDelete();
        QQuickItem* dialog = remoteDialogItem(&dialogs, "cutDeleteDialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->hasActiveFocus(); }));
        EXPECT_EQ(remoteDialogItem(dialog, "cut-delete-title")->property("text"), "Cut löschen?");
        EXPECT_EQ(remoteDialogItem(dialog, "cut-delete-text")->property("text"),
                  "Dieser Cut wird auf dem Host entfernt.");
        saveRemoteDialogShot(screen.window, "remote_cut_delete_dialog.png");
        // The name is wrapped in a QByteArray so that the texts are compared; two plain char
        // pointers would compare addresses. Only the outside area is clicked at its corner.
        clickRemoteDialogItem(screen.window, remoteDialogItem(dialog, c.item),
                              QByteArray(c.item) == "cut-delete-outside");
        EXPECT_EQ(kvoWait(std::move(asking)), c.answer);
    }
}

TEST(RemoteDialogsOnScreen, WithoutALayerTheQuestionsEndUnanswered) {
    KvoQuickRemoteDialogs dialogs;
    // No setDialogLayer() call came before, so there is nowhere to show a dialog. The task must
    // still finish, with an empty answer, or a caller awaiting it would hang.
    EXPECT_EQ(kvoWait(dialogs.chooseRemotePowerAction()), std::nullopt);
    EXPECT_EQ(kvoWait(dialogs.confirmRemoteCutDelete()), std::nullopt);
}

} // namespace
