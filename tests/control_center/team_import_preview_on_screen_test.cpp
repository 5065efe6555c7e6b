// The import preview as its QML view on a window's dialog layer: what it shows, and its answers.
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "store/kvo_quick_team_dialogs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shows the import preview on a plain QML layer in a real window and checks its texts and its
// three possible answers. The same preview is opened once per answer: the task is started, the
// dialog's item is looked up by name, a frame is drawn, the target is clicked, and the task's
// result is compared with the expected one. The dialog must be gone before the next round, because
// it is found again by the same name.
QQuickItem* itemNamed(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// Every text shown below the item, in tree order.
QStringList textsBelow(QQuickItem* item) {
    // A parent's text comes before the texts of its children. Items without a text property, with
    // an empty text or not visible are left out; the search still descends below them, but
    // children of a hidden item are not visible either.
    QStringList texts;
    for (QQuickItem* child : item->childItems()) {
        const QVariant text = child->property("text");
        if (child->isVisible() && text.isValid() && !text.toString().isEmpty()) {
            texts << text.toString();
        }
        texts << textsBelow(child);
    }
    return texts;
}

} // namespace

TEST(TeamImportPreviewOnScreen, ShowsTheSummaryAndAnswersWithItsButtons) {
    KvoTestPage t;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent layerComponent(&engine);
    // The layer is compiled from inline source, so it is ready at once and needs no file. A failed
    // creation gives null, which the assertion below catches.
    layerComponent.setData("import QtQuick\nRectangle { width: 900; height: 700; color: \"#161a22\" }",
                           QUrl());
    std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem*>(layerComponent.create()));
    ASSERT_NE(layer, nullptr);
    QQuickWindow window;
    window.resize(900, 700);
    // This sets the visual parent; the unique_ptr stays the owner. Locals are destroyed in reverse
    // order, so the dialogs go before the layer, and the layer before its engine.
    layer->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    KvoQuickTeamDialogs dialogs(t.clock, nullptr);
    dialogs.setDialogLayer(layer.get());

    KvoTeamImportPreview preview;
    // Six teams are five new ones and one updated. The view names four of the new teams and counts
    // the rest, hence "Gelb +1" in the expected texts.
    preview.teamCount = 6;
    preview.newTeamNames = {QStringLiteral("Rot"), QStringLiteral("Blau"), QStringLiteral("Grün"),
                            QStringLiteral("Gelb"), QStringLiteral("Weiß")};
    preview.updatedTeamNames = {QStringLiteral("Sparkles")};
    preview.fileCount = 3;
    preview.newFileCount = 2;
    preview.replacedFileCount = 1;
    // 5 * 1024 * 1024 bytes must read as "5.0 MB", so the view counts a megabyte as 1024 * 1024
    // bytes.
    preview.mediaBytes = 5 * 1024 * 1024;
    preview.fileNames = {QStringLiteral("song.mp3"), QStringLiteral("count.wav"),
                         QStringLiteral("intro.wav")};

    // The answer has three states: true for confirm, false for cancel, and an empty optional for a
    // click beside the card.
    for (const auto& [button, expected] : {std::pair{"team-import-confirm", std::optional<bool>(true)},
                                           std::pair{"team-import-cancel", std::optional<bool>(false)},
                                           std::pair{"team-import-outside", std::optional<bool>()}}) {
        SCOPED_TRACE(button);
        QCoro::Task<std::optional<bool>> asking = dialogs.confirmImport(preview);
        QQuickItem* dialog = itemNamed(&dialogs, "teamImportPreviewDialog");
        ASSERT_NE(dialog, nullptr);
        // The preview is the same in each round, so its texts are checked in the first one alone.
        if (QByteArray(button) == "team-import-confirm") {
            const QStringList texts = textsBelow(dialog);
            for (const char* text : {"Team-Paket importieren?", "Teams im Paket", "6", "Musikdateien",
                                     "3 (5.0 MB)", "Dateien werden ersetzt", "Neu: Rot, Blau, Grün, Gelb +1",
                                     "Aktualisiert: Sparkles", "Musik: song.mp3, count.wav, intro.wav"}) {
                EXPECT_TRUE(texts.contains(QString::fromUtf8(text)))
                    << text << " in " << texts.join(" | ").toStdString();
            }
            window.grabWindow().save(QStringLiteral("/tmp/shots/packages/team_import_preview.png"));
        }
        // A frame is drawn first, so the buttons stand where a person sees them (laid out).
        window.grabWindow();
        // There is no item for "outside": the dialog itself is the target, clicked at (10, 10)
        // near its corner instead of in its middle, where the card would take the click.
        QQuickItem* target = QByteArray(button) == "team-import-outside" ? dialog : itemNamed(dialog, button);
        ASSERT_NE(target, nullptr);
        const QPointF point = QByteArray(button) == "team-import-outside"
                                  ? target->mapToScene(QPointF(10, 10))
                                  : target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // Far apart in time, so two clicks never make a double click.
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
        EXPECT_EQ(kvoWait(std::move(asking)), expected);
        // The dialog's item may outlast the answer briefly; the next round must not find the old
        // one.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return itemNamed(&dialogs, "teamImportPreviewDialog") == nullptr; }));
    }
}
