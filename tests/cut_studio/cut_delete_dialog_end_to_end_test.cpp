// Deleting a cut through the real confirmation dialog (its QML view on a window's dialog layer).
#include "cut_studio/kvo_cut_list.h"
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "store/kvo_quick_team_dialogs.h"
#include "store/kvo_team_library.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the deletion of a cut from the page's cut list through the QML dialog to the team library.
// The same cut is put up for deletion three times, answered with Escape, with the cancel button
// and with the confirm button. Each round waits for the task and for the dialog to disappear. The
// library is read once at the end, which covers all three answers together.
QQuickItem* itemNamed(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

} // namespace

TEST(CutDeleteDialogEndToEnd, AsksOverThePageAndRemovesOnlyOnLoeschen) {
    KvoTestPage t;
    KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparkles"));
    // Three cuts in a row: 0 to 5, 5 to 9, and one from 9 with no end.
    team["segments"] = KvoJson::parse(R"([{"name":"Intro","start":0,"end":5,"syncId":"cut-a"},
                                          {"name":"Stunts","start":5,"end":9,"syncId":"cut-b"},
                                          {"name":"Finale","start":9,"syncId":"cut-c"}])");
    t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
    t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
    t.page->_cutList->_segmentReorderMode = true;

    KvoDialogLayerWindow screen;
    ASSERT_NE(screen.layer, nullptr);
    QQuickWindow& window = screen.window;
    const std::unique_ptr<QQuickItem>& layer = screen.layer;

    KvoQuickTeamDialogs dialogs(t.clock, nullptr);
    dialogs.setDialogLayer(layer.get());
    t.page->setCutDialogs(&dialogs);

    // Escape, then "Abbrechen", then "Löschen".
    for (const char* answer : {"escape", "cut-delete-cancel", "cut-delete-confirm"}) {
        SCOPED_TRACE(answer);
        // Index 1 is "cut-b". The call suspends while the dialog is open, so the page's code is
        // still in the middle of the deletion when the test answers.
        QCoro::Task<> deleting = t.page->_cutList->_deleteCurrentSegment(1);
        QQuickItem* dialog = itemNamed(&dialogs, "cutDeleteDialog");
        ASSERT_NE(dialog, nullptr);
        // Escape goes to whatever has the focus, so a key sent before the dialog has it would be
        // lost.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->hasActiveFocus(); }));
        if (QByteArray(answer) == "escape") {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            QQuickItem* button = itemNamed(dialog, answer);
            ASSERT_NE(button, nullptr);
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        }
        kvoWait(std::move(deleting));
        ASSERT_TRUE(QTest::qWaitFor([&] { return itemNamed(&dialogs, "cutDeleteDialog") == nullptr; }));
    }
    QStringList ids;
    for (const KvoSegment& cut : t.page->teamLibrary().teams().first().segments()) {
        ids << cut.syncId();
    }
    // Also proves that the first two answers removed nothing. Had Escape deleted index 1, "cut-c"
    // would have moved up to it and gone with the confirmation, leaving "cut-a" alone.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("cut-a"), QStringLiteral("cut-c")}));
    kvoSettleLocalSaves(*t.page);
}
