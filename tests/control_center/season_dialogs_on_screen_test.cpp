// The season dialogs as their QML views on a window's dialog layer: the new-season confirmation and
// the history, as a person sees and uses them.
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"
#include "kvo_visible_texts.h"

#include "control_center/kvo_quick_season_dialogs.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opens the season dialogs on a real window, acts on them with mouse and keyboard, and checks what
// they show and what their tasks return. A test starts a dialog task without waiting for it, looks
// up the dialog's items by object name, acts on them, and then waits for the task to get the
// answer. Fixed items are found through the QObject tree; the items of a history row need the
// search through the visual tree. A frame is grabbed before a click or a measurement, so that
// positions are laid out. Screenshots are saved along the way but compared with nothing.
QQuickItem* seasonItemNamed(QObject* root, const QString& name) {
    return root->findChild<QQuickItem*>(name);
}

// An item in the visual tree below the item (delegates of a Repeater are no QObject children).
QQuickItem* seasonItemBelow(QQuickItem* item, const QString& name) {
    // Searches depth first: a child is tested before its own subtree, and the first match ends the
    // search. The item passed in is not tested itself, and an item without children gives null.
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = seasonItemBelow(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The dialog layer window at a size of the test's choosing; the dialogs show on its layer.
struct SeasonDialogWindow : KvoDialogLayerWindow {
    // The window and the layer belong to the base, so they exist before this body runs. The size
    // is settled before the dialogs receive the layer.
    SeasonDialogWindow() {
        window.setColor(QColor(0x03, 0x06, 0x0D)); // the page's dark background
        resize(1280, 720);
        dialogs.setDialogLayer(layer.get());
    }
    // Sizes the window and the layer together, then waits for a grabbed frame of exactly that
    // size. The frame is measured in image pixels, so the comparison holds at a device pixel ratio
    // of 1. A timeout marks the test as failed but lets it go on.
    void resize(int width, int height) {
        window.resize(width, height);
        layer->setSize(QSizeF(width, height));
        // A window system applies the size later than an offscreen one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.grabWindow().size() == QSize(width, height); }));
    }
    // mkpath also succeeds when the directory already exists. The result of saving is not checked,
    // so a failed write fails no test, and a picture of the same name is overwritten.
    void shoot(const QString& name) {
        QDir().mkpath(QStringLiteral("/tmp/shots/season"));
        window.grabWindow().save(QStringLiteral("/tmp/shots/season/") + name + QStringLiteral(".png"));
    }
    void click(QQuickItem* item) {
        window.grabWindow(); // laid out and drawn first
        // The middle is computed in the item's own coordinates and then mapped to the window's: an
        // item of 200 by 40 is hit at its local point (100, 20). The delay of 1000 ms keeps two
        // clicks in a row from counting as a double click.
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
    }

    // As a member of the derived struct it is destroyed before the base's window and layer, so the
    // layer outlives the dialogs that use it.
    KvoQuickSeasonDialogs dialogs;
};

// Builds an archive of the fixed team t1, dated at 18:30 local time on the given day. The label
// goes through UTF-8 because the test labels contain umlauts.
KvoSeasonArchive seasonScreenEntry(const char* id, const char* label, QDate day, int cuts, int extras) {
    KvoSeasonArchive::Fields fields;
    fields.id = QString::fromUtf8(id);
    fields.teamId = QStringLiteral("t1");
    fields.teamName = QStringLiteral("Jets Senior Elite");
    fields.label = QString::fromUtf8(label);
    fields.createdAt = QDateTime(day, QTime(18, 30));
    fields.cutCount = cuts;
    fields.extraTrackCount = extras;
    return KvoSeasonArchive(fields);
}

} // namespace

TEST(SeasonDialogsOnScreen, NewSeasonIsConfirmedOnlyByTheExactWordAndBothLabels) {
    SeasonDialogWindow w;
    const KvoTeam team = KvoTeam::fromJson(KvoJson{{"id", "t1"}, {"name", "Jets Senior Elite"}});
    // The task runs at once up to its first suspension, so the dialog can be looked up straight
    // away. It stays pending until the dialog is answered, and kvoWait collects the result at the
    // end.
    QCoro::Task<std::optional<KvoSeasonChangeResult>> asking = w.dialogs.confirmNewSeason(
        team, QStringLiteral("Saison 2024/2025"), QStringLiteral("Saison 2025/2026"));
    QQuickItem* dialog = seasonItemNamed(&w.dialogs, QStringLiteral("seasonArchiveConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    // The object behind the view's inputs. The test reads it to see that typed keys arrived, and
    // writes to it to try values without typing them.
    auto* state = qvariant_cast<QObject*>(dialog->property("dialogState"));
    ASSERT_NE(state, nullptr);
    QQuickItem* submit = seasonItemNamed(dialog, QStringLiteral("season-archive-submit"));
    QQuickItem* confirmInput = seasonItemNamed(dialog, QStringLiteral("season-archive-confirm-word-input"));
    ASSERT_NE(submit, nullptr);
    ASSERT_NE(confirmInput, nullptr);
    const QStringList texts = kvoVisibleTextsBelow(dialog);
    for (const char* text : {"Neue Saison", "Jets Senior Elite", "Zu archivierende Saison", "Bestätigung",
                             "Saison archivieren", "Abbrechen"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // Children are painted in order, so the last one lies on top: this is the card, whose width is
    // checked at a window width of 1280.
    QQuickItem* card = dialog->childItems().last();
    EXPECT_EQ(card->width(), 500);
    w.window.grabWindow();
    EXPECT_TRUE(confirmInput->hasActiveFocus());
    w.shoot(QStringLiteral("season_confirm_1280x720"));

    // A tap on the barrier does not close it; a wrong word keeps the button off and Enter idle.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(20, 20), 1000);
    EXPECT_NE(seasonItemNamed(&w.dialogs, QStringLiteral("seasonArchiveConfirmDialog")), nullptr);
    // The right letters in lower case, typed into the input that has the focus: the word is
    // compared with its case.
    for (const char key : QByteArrayLiteral("archivieren")) {
        QTest::keyClick(&w.window, key);
    }
    EXPECT_EQ(state->property("confirmation").toString(), QStringLiteral("archivieren"));
    EXPECT_FALSE(submit->isEnabled());
    // Return must respect the same condition as the button. If it submitted here, the dialog would
    // close and the task would end with the wrong word.
    QTest::keyClick(&w.window, Qt::Key_Return);
    EXPECT_NE(seasonItemNamed(&w.dialogs, QStringLiteral("seasonArchiveConfirmDialog")), nullptr);

    // Spaces around the word are tolerated, its capital letter is required.
    state->setProperty("confirmation", QStringLiteral(" Archivieren "));
    EXPECT_TRUE(submit->isEnabled());
    // A label of nothing but spaces counts as empty, so the button goes off although the word is
    // still right.
    state->setProperty("newSeasonLabel", QStringLiteral("  "));
    EXPECT_FALSE(submit->isEnabled());
    state->setProperty("newSeasonLabel", QStringLiteral(" Saison 2025/2026 "));
    // The size changes while the dialog is open; the entered values must survive, since Return
    // submits them afterwards.
    w.resize(600, 900);
    w.shoot(QStringLiteral("season_confirm_600x900"));
    QTest::keyClick(&w.window, Qt::Key_Return);
    const std::optional<KvoSeasonChangeResult> result = kvoWait(std::move(asking));
    ASSERT_TRUE(result);
    // Both labels come back: the archive label as it was passed in, the new label without the
    // spaces put around it above.
    EXPECT_EQ(result->archiveLabel, QStringLiteral("Saison 2024/2025"));
    EXPECT_EQ(result->newSeasonLabel, QStringLiteral("Saison 2025/2026"));
}

TEST(SeasonDialogsOnScreen, HistoryListsNewestFirstAndEmptiesAfterTheLastDelete) {
    SeasonDialogWindow w;
    const KvoTeam team = KvoTeam::fromJson(KvoJson{{"id", "t1"}, {"name", "Jets Senior Elite"}});
    // The entries are handed over newest first already; the order check below shows that the view
    // keeps this order. The third has a very long name and zero counts, to try the layout and the
    // "0 Cuts" text.
    const QList<KvoSeasonArchive> entries{
        seasonScreenEntry("c", "Saison 2025/2026 (wiederhergestellt)", QDate(2026, 7, 2), 12, 3),
        seasonScreenEntry("b", "Saison 2024/2025", QDate(2025, 6, 30), 9, 2),
        seasonScreenEntry("a",
                          "Saison 2023/2024 mit einem sehr langen Namen, der über zwei Zeilen laufen darf "
                          "und danach abgeschnitten wird",
                          QDate(2024, 3, 5), 0, 0)};
    QStringList deleted;
    // Records the id and reports success without suspending, so the deletion is done by the time
    // the click returns. The captured list must outlive the dialogs that may call this.
    KvoSeasonArchiveDelete deleteArchive = [&deleted](KvoSeasonArchive archive,
                                                      QObject*) -> QCoro::Task<bool> {
        deleted.append(archive.id());
        co_return true;
    };
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{600, 900}}) {
        w.resize(width, height);
        QCoro::Task<std::optional<KvoSeasonArchive>> showing =
            w.dialogs.showHistory(team, entries, deleteArchive);
        QQuickItem* dialog = seasonItemNamed(&w.dialogs, QStringLiteral("seasonHistoryDialog"));
        ASSERT_NE(dialog, nullptr);
        const QStringList texts = kvoVisibleTextsBelow(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("Saisonarchiv: Jets Senior Elite")));
        EXPECT_TRUE(texts.contains(QStringLiteral("02.07.2026 · 12 Cuts · 3 Einspieler")));
        EXPECT_TRUE(texts.contains(QStringLiteral("05.03.2024 · 0 Cuts · 0 Einspieler")));
        EXPECT_LT(texts.indexOf(QStringLiteral("Saison 2025/2026 (wiederhergestellt)")),
                  texts.indexOf(QStringLiteral("Saison 2024/2025")));
        // Row widths and button positions are read below, so a frame has to lay them out first.
        w.window.grabWindow();
        QQuickItem* row = seasonItemBelow(dialog, QStringLiteral("season-history-row-b"));
        QQuickItem* restore = seasonItemBelow(dialog, QStringLiteral("season-history-restore-b"));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(restore, nullptr);
        // Beside the text from 520 on, under it below that.
        const bool beside = row->width() >= 520;
        // Makes sure the two window sizes really fall on different sides of the 520 limit;
        // otherwise one of the layouts would go untested.
        EXPECT_EQ(beside, width == 1280);
        // The button's top edge, measured from the top of its row: less than 30 means beside the
        // text, 30 or more means under it.
        EXPECT_EQ(restore->mapToItem(row, QPointF()).y() < 30, beside);
        w.shoot(QStringLiteral("season_history_%1x%2").arg(width).arg(height));
        w.click(restore);
        // Restoring closes the dialog and returns the chosen archive as the task's result.
        const std::optional<KvoSeasonArchive> chosen = kvoWait(std::move(showing));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id(), QStringLiteral("b"));
        // The old dialog may outlast its task for a moment. Without this wait the next round could
        // find it by name instead of the new one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !seasonItemNamed(&w.dialogs, QStringLiteral("seasonHistoryDialog")); }));
    }

    // A single entry, so one deletion empties the list.
    QCoro::Task<std::optional<KvoSeasonArchive>> showing =
        w.dialogs.showHistory(team, {entries[1]}, deleteArchive);
    QQuickItem* dialog = seasonItemNamed(&w.dialogs, QStringLiteral("seasonHistoryDialog"));
    ASSERT_NE(dialog, nullptr);
    QQuickItem* deleteButton = seasonItemBelow(dialog, QStringLiteral("season-history-delete-b"));
    ASSERT_NE(deleteButton, nullptr);
    w.click(deleteButton);
    // Deleting calls the callback with the row's archive and leaves the dialog open: the task is
    // still pending and the empty state is checked in the same dialog.
    EXPECT_EQ(deleted, QStringList{QStringLiteral("b")});
    QQuickItem* empty = seasonItemNamed(dialog, QStringLiteral("season-history-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    // The row may leave the visual tree a little later than the entry leaves the list, so its
    // removal is waited for.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !seasonItemBelow(dialog, QStringLiteral("season-history-row-b")); }));
    w.shoot(QStringLiteral("season_history_empty"));
    w.click(seasonItemNamed(dialog, QStringLiteral("season-history-close")));
    // Closing without a choice gives an empty optional, even though an archive was deleted in
    // between.
    EXPECT_FALSE(kvoWait(std::move(showing)).has_value());
}
