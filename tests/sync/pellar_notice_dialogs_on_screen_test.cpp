// The Pellar offer and notice dialogs as their QML views on a window's dialog layer, as a person
// sees and uses them.
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"
#include "kvo_visible_texts.h"

#include "sync/kvo_quick_pellar_notice_dialogs.h"

#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The dialogs object belongs to the derived struct, so it is destroyed before the window and layer
// of the base: the layer it was given outlives it.
struct PellarNoticeDialogWindow : KvoDialogLayerWindow {
    PellarNoticeDialogWindow() { dialogs.setDialogLayer(layer.get()); }
    // Clicks the centre of the item, turned from the item's own coordinates into those of the
    // scene. An item of 100 x 40 at (200, 300) is hit at (250, 320). The size is read after the
    // grab, because before the first layout it may still be 0.
    void click(QQuickItem* item) {
        window.grabWindow(); // laid out and drawn first
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
    }
    // Looks through the object tree below dialogs and gives null when no object has the name, so
    // callers check the result before they use it.
    QQuickItem* named(const QString& name) { return dialogs.findChild<QQuickItem*>(name); }

    KvoQuickPellarNoticeDialogs dialogs;
};

// Builds one offer as JSON. The servers in its source list are numbered from 0, so sources = 2
// gives kvo-0 and kvo-1.
KvoJson pellarScreenOffer(const char* team, const char* slot, const char* file, int sources) {
    KvoJson list = KvoJson::array();
    for (int i = 0; i < sources; ++i) {
        list.push_back(KvoJson::object({{"serverId", "kvo-" + std::to_string(i)}}));
    }
    return KvoJson::object({{"teamName", team}, {"slot", slot}, {"fileName", file}, {"sources", list}});
}

} // namespace

TEST(PellarNoticeDialogsOnScreen, TheOfferDialogListsTheOffersAndOnlyItsButtonsEndIt) {
    PellarNoticeDialogWindow w;
    // The two slots cover two kinds of label: cadenzo has to read as Cadenzo-Lied and extra:e1 as
    // Einspieler in the texts below.
    const std::vector<KvoJson> offers = {pellarScreenOffer("Sparks", "cadenzo", "count.mp3", 2),
                                         pellarScreenOffer("Blitz", "extra:e1", "in.mp3", 1)};
    // A QCoro task starts on the call and runs to its first suspension, so the dialog can be
    // looked up right after this line. The counts {2, 1} match the sources of the two offers,
    // which gives one plural and one singular line.
    QCoro::Task<std::optional<KvoPellarSongChoice>> asking =
        w.dialogs.askSongOffers(kvoPellarSongOfferContent(offers, {2, 1}));
    QQuickItem* dialog = w.named(QStringLiteral("pellarSongOfferDialog"));
    ASSERT_NE(dialog, nullptr);
    w.window.grabWindow();
    const QStringList texts = kvoVisibleTextsBelow(dialog);
    // Each text is looked up on its own, so their order and further texts do not matter here. The
    // conversion is from UTF-8 because of the umlauts and bullets.
    for (const char* text :
         {"2 Liedänderungen verfügbar",
          "Diese Dateien unterscheiden sich inhaltlich von den lokalen Versionen:", "• Sparks · Cadenzo-Lied",
          "  count.mp3 von 2 Quellen", "• Blitz · Einspieler", "  in.mp3 von 1 Quelle", "Später (10 Min.)",
          "Eigene Versionen behalten", "Alle Änderungen übernehmen"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // A tap beside it leaves it open.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(10, 10), 1000);
    // The view still being there is not enough: the task must also have no answer yet.
    EXPECT_NE(w.named(QStringLiteral("pellarSongOfferDialog")), nullptr);
    EXPECT_FALSE(asking.isReady());

    QQuickItem* keep = w.named(QStringLiteral("pellar-song-offer-keep"));
    ASSERT_NE(keep, nullptr);
    w.click(keep);
    EXPECT_EQ(kvoWait(std::move(asking)), KvoPellarSongChoice::Keep);
}

TEST(PellarNoticeDialogsOnScreen, EachOfferButtonGivesItsChoice) {
    const std::pair<const char*, KvoPellarSongChoice> buttons[] = {
        {"pellar-song-offer-later", KvoPellarSongChoice::Later},
        {"pellar-song-offer-accept", KvoPellarSongChoice::Accept},
    };
    for (const auto& [name, choice] : buttons) {
        // Each button gets its own window and question, because the first answer ends the dialog.
        PellarNoticeDialogWindow w;
        QCoro::Task<std::optional<KvoPellarSongChoice>> asking = w.dialogs.askSongOffers(
            kvoPellarSongOfferContent({pellarScreenOffer("Sparks", "main", "a.mp3", 1)}, {1}));
        QQuickItem* button = w.named(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        w.click(button);
        EXPECT_EQ(kvoWait(std::move(asking)), choice) << name;
    }
}

TEST(PellarNoticeDialogsOnScreen, TheNoticeDialogShowsTheNoticeUntilClosed) {
    PellarNoticeDialogWindow w;
    QCoro::Task<> showing = w.dialogs.showNotice(
        QStringLiteral("Lied übernommen"), QStringLiteral("„count.mp3“ für „Sparks“ wurde übernommen."));
    QQuickItem* dialog = w.named(QStringLiteral("pellarNoticeDialog"));
    ASSERT_NE(dialog, nullptr);
    w.window.grabWindow();
    // The whole list is compared, so a missing, additional or moved text fails as well.
    EXPECT_EQ(kvoVisibleTextsBelow(dialog),
              (QStringList{QStringLiteral("Lied übernommen"),
                           QStringLiteral("„count.mp3“ für „Sparks“ wurde übernommen."),
                           QStringLiteral("Schließen")}));
    EXPECT_FALSE(showing.isReady());
    w.click(w.named(QStringLiteral("pellar-notice-close")));
    const QPointer<QQuickItem> view(dialog);
    kvoWait(std::move(showing));
    // Both outcomes count as closed: the view is destroyed, which clears the QPointer, or it still
    // exists but is hidden.
    EXPECT_TRUE(!view || !view->isVisible());
}

TEST(PellarNoticeDialogsOnScreen, ANoticeTallerThanTheWindowKeepsTitleAndButtonOnScreen) {
    PellarNoticeDialogWindow w;
    // A peer's message of 80 lines in the 1000 x 800 window.
    QString message = QStringLiteral("Halle B meldet:");
    // The heading and the 80 added lines make 81. At only 10 pixels a line that is 810, already
    // more than the window's height of 800.
    for (int line = 0; line < 80; ++line) {
        message += QStringLiteral("\nZeile %1").arg(line);
    }
    QCoro::Task<> showing = w.dialogs.showNotice(QStringLiteral("Lied übernommen"), message);
    ASSERT_NE(w.named(QStringLiteral("pellarNoticeDialog")), nullptr);
    w.window.grabWindow();
    const QRectF window(0, 0, 1000, 800);
    for (const char* name : {"pellar-notice-title", "pellar-notice-close"}) {
        QQuickItem* item = w.named(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        // The full rectangle has to lie in the window, so a title or button that is cut off at an
        // edge fails too.
        EXPECT_TRUE(window.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))))
            << name << " leaves the window";
    }
    QQuickItem* text = w.named(QStringLiteral("pellar-notice-message"));
    ASSERT_NE(text, nullptr);
    // This is the height of the whole text item, not of the part in view, so it may exceed the
    // window while title and button stay inside.
    EXPECT_GT(text->height(), 800) << "the whole message is there, to scroll through";
    w.click(w.named(QStringLiteral("pellar-notice-close")));
    kvoWait(std::move(showing));
}
