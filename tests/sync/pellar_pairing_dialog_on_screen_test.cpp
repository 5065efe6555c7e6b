// The pairing question for a found host as its QML view on a dialog layer, in both languages, as a
// person sees and answers it.
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"
#include "kvo_visible_texts.h"

#include "l10n/kvo_locale_controller.h"
#include "sync/kvo_pellar_pairing.h"
#include "sync/kvo_quick_pellar_pairing_dialogs.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The layer window with the pairing dialogs on it, in the page's dark look.
struct PairingDialogWindow : KvoDialogLayerWindow {
    // Brings window and layer to 1280 x 720 before the dialogs get the layer, so a question is
    // laid out at the final size from the start.
    explicit PairingDialogWindow(KvoLanguage language) {
        // The language sits in one controller shared by the whole process, so it is set before a
        // dialog builds its texts.
        KvoLocaleController::instance().setLanguage(language);
        window.setColor(QColor(0x03, 0x06, 0x0D));
        window.resize(1280, 720);
        layer->setSize(QSizeF(1280, 720));
        // A resize may take effect only after some event loop turns, so the window is grabbed
        // until the picture has the new size. The picture is measured in device pixels, which
        // equals the window size at a scale of 1. A constructor cannot hold a fatal assertion, so
        // a failure is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.grabWindow().size() == QSize(1280, 720); }));
        dialogs.setDialogLayer(layer.get());
    }
    // Puts the shared language back to German, so an English test does not change the texts of the
    // tests that run after it.
    ~PairingDialogWindow() { KvoLocaleController::instance().setLanguage(KvoLanguage::german); }

    // Searches afresh on each call and keeps no pointer, so null means that no such view is in the
    // tree of dialogs at that moment.
    QQuickItem* dialog() const {
        return dialogs.findChild<QQuickItem*>(QStringLiteral("pellarPairingDialog"));
    }
    // Gives null both without a dialog and without an item of that name, so callers check for null
    // first.
    QQuickItem* item(const char* name) const {
        QQuickItem* view = dialog();
        return view ? view->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    // Takes a point in window coordinates, which also allows taps beside the dialog.
    void click(const QPoint& point) {
        window.grabWindow(); // laid out and drawn first
        QTest::mouseClick(&window, Qt::LeftButton, {}, point, 1000);
    }
    // The centre is worked out before the other overload grabs the window, so the item must have
    // been laid out already. The tests grab or shoot the window before they come here.
    void click(QQuickItem* item) {
        click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Leaves a picture as a PNG file. Neither the folder nor the save is checked, so a picture
    // that cannot be written fails no test.
    void shoot(const QString& name) {
        QDir().mkpath(QStringLiteral("/tmp/shots/discovery"));
        window.grabWindow().save(QStringLiteral("/tmp/shots/discovery/") + name + QStringLiteral(".png"));
    }

    KvoQuickPellarPairingDialogs dialogs;
};

TEST(PellarPairingDialogOnScreen, GermanQuestionStaysOpenUntilAButtonAnswers) {
    PairingDialogWindow w(KvoLanguage::german);
    // With true as the last argument the button for automatic connection is enabled; the English
    // test passes false and finds it disabled.
    QCoro::Task<std::optional<KvoPellarPairingChoice>> asking = w.dialogs.askPellarPairing(
        QStringLiteral("Halle B"), QStringLiteral("http://192.168.178.42:8000"), true);
    ASSERT_NE(w.dialog(), nullptr);
    // The full list is compared in order, so the question with name and address filled in and the
    // three button labels must match exactly, with nothing else visible.
    EXPECT_EQ(
        kvoVisibleTextsBelow(w.dialog()),
        QStringList({"Pellar-Host gefunden",
                     "Möchtest du dich mit Halle B (http://192.168.178.42:8000) verbinden? 'Verbinden' gilt "
                     "bis zum nächsten App-Start. 'Wenn verfügbar verbinden' verbindet diesen Host künftig "
                     "automatisch; unter Pellar kannst du das wieder aufheben.",
                     "Nein", "Verbinden", "Wenn verfügbar verbinden"}));
    QQuickItem* automatic = w.item("pellar-pairing-automatic");
    QQuickItem* session = w.item("pellar-pairing-session");
    QQuickItem* decline = w.item("pellar-pairing-decline");
    ASSERT_TRUE(automatic && session && decline);
    EXPECT_TRUE(automatic->isEnabled());
    w.window.grabWindow(); // laid out and drawn
    // One row, left to right: "Nein", "Verbinden", "Wenn verfügbar verbinden".
    EXPECT_EQ(decline->mapToScene({0, 0}).y(), automatic->mapToScene({0, 0}).y());
    // Strictly smaller values rule out buttons on top of each other. Together with the equal y of
    // the first and last button this makes a row.
    EXPECT_LT(decline->mapToScene({0, 0}).x(), session->mapToScene({0, 0}).x());
    EXPECT_LT(session->mapToScene({0, 0}).x(), automatic->mapToScene({0, 0}).x());
    w.shoot(QStringLiteral("pairing_de_1280x720"));

    w.click(QPoint(20, 20));
    // The tap and the key come one after the other with a single check behind them, so the dialog
    // has to survive both.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    EXPECT_NE(w.dialog(), nullptr) << "neither a tap outside nor Escape closes it";

    w.click(automatic);
    EXPECT_EQ(kvoWait(std::move(asking)), KvoPellarPairingChoice::automatic);
    // The answer can arrive before the view is gone, so its removal is waited for instead of
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.dialog() == nullptr; }));
}

TEST(PellarPairingDialogOnScreen, EnglishQuestionWithoutServerIdOffersThisRunOnly) {
    PairingDialogWindow w(KvoLanguage::english);
    // The address stands in for the name here, so it appears twice in the question. False as the
    // last argument leaves the automatic button in view, with its label, but disabled.
    QCoro::Task<std::optional<KvoPellarPairingChoice>> asking =
        w.dialogs.askPellarPairing(QStringLiteral("10.0.0.7"), QStringLiteral("http://10.0.0.7:8000"), false);
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_EQ(
        kvoVisibleTextsBelow(w.dialog()),
        QStringList({"Pellar host found",
                     "Connect to 10.0.0.7 (http://10.0.0.7:8000)? 'Connect' lasts until the next app start. "
                     "'Connect when available' reconnects to this host automatically; you can remove it "
                     "again under Pellar.",
                     "No", "Connect", "Connect when available"}));
    QQuickItem* automatic = w.item("pellar-pairing-automatic");
    ASSERT_NE(automatic, nullptr);
    EXPECT_FALSE(automatic->isEnabled());
    w.shoot(QStringLiteral("pairing_en_no_id_1280x720"));
    w.click(automatic);
    EXPECT_NE(w.dialog(), nullptr) << "the disabled button answers nothing";

    // The task takes one answer. That it is session also shows that the tap on the disabled button
    // before it gave none.
    w.click(w.item("pellar-pairing-session"));
    EXPECT_EQ(kvoWait(std::move(asking)), KvoPellarPairingChoice::session);
}

TEST(PellarPairingDialogOnScreen, NoDeclinesAndANarrowWindowKeepsEveryButton) {
    PairingDialogWindow w(KvoLanguage::german);
    w.window.resize(420, 760);
    w.layer->setSize(QSizeF(420, 760));
    // The window was already shown at 1280 x 720, so the new size is waited for before the
    // question is asked and laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.grabWindow().size() == QSize(420, 760); }));
    QCoro::Task<std::optional<KvoPellarPairingChoice>> asking =
        w.dialogs.askPellarPairing(QStringLiteral("Trainingshalle Nord mit langem Namen"),
                                   QStringLiteral("http://192.168.178.42:8000"), true);
    ASSERT_NE(w.dialog(), nullptr);
    w.window.grabWindow();
    for (const char* name :
         {"pellar-pairing-automatic", "pellar-pairing-session", "pellar-pairing-decline"}) {
        QQuickItem* button = w.item(name);
        ASSERT_NE(button, nullptr) << name;
        const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        // Only the left and right edges are checked here, against the width of 420; the long host
        // name must not push a button out sideways.
        EXPECT_GE(box.left(), 0) << name;
        EXPECT_LE(box.right(), 420) << name;
    }
    // From top to bottom the order is the same as from left to right in the wide window: decline,
    // session, automatic.
    EXPECT_LT(w.item("pellar-pairing-decline")->mapToScene({0, 0}).y(),
              w.item("pellar-pairing-session")->mapToScene({0, 0}).y());
    EXPECT_LT(w.item("pellar-pairing-session")->mapToScene({0, 0}).y(),
              w.item("pellar-pairing-automatic")->mapToScene({0, 0}).y())
        << "one under the other where a row does not fit";
    w.shoot(QStringLiteral("pairing_de_420x760"));
    w.click(w.item("pellar-pairing-decline"));
    EXPECT_EQ(kvoWait(std::move(asking)), KvoPellarPairingChoice::decline);
}

TEST(PellarPairingDialogOnScreen, AHostNameTallerThanTheWindowScrollsBetweenTitleAndButtons) {
    PairingDialogWindow w(KvoLanguage::german);
    QString name = QStringLiteral("Halle");
    // Together with the first line the name has 61 lines. At 12 pixels a line that is 732, more
    // than the window's height of 720.
    for (int i = 0; i < 60; ++i) {
        name += QStringLiteral("\nZeile %1").arg(i);
    }
    QCoro::Task<std::optional<KvoPellarPairingChoice>> asking =
        w.dialogs.askPellarPairing(name, QStringLiteral("http://192.168.178.42:8000"), true);
    ASSERT_NE(w.dialog(), nullptr);
    w.window.grabWindow();
    const QRectF window(0, 0, 1280, 720);
    for (const char* item : {"pellar-pairing-title", "pellar-pairing-decline", "pellar-pairing-session",
                             "pellar-pairing-automatic"}) {
        QQuickItem* shown = w.item(item);
        ASSERT_NE(shown, nullptr) << item;
        // Title and all three buttons must lie fully inside the window although the question
        // between them is taller than it.
        EXPECT_TRUE(window.contains(shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()))))
            << item << " leaves the window";
    }
    QQuickItem* question = w.item("pellar-pairing-question");
    ASSERT_NE(question, nullptr);
    EXPECT_GT(question->height(), 720) << "the whole name is there, to scroll through";
    w.shoot(QStringLiteral("pairing_tall_name_1280x720"));

    // Escape is tried again because this layout scrolls. The session button must still answer
    // afterwards.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    EXPECT_NE(w.dialog(), nullptr) << "Escape still changes nothing";
    w.click(w.item("pellar-pairing-session"));
    EXPECT_EQ(kvoWait(std::move(asking)), KvoPellarPairingChoice::session);
}

TEST(PellarPairingDialogOnScreen, WithoutALayerTheQuestionEndsUnanswered) {
    // No layer is set, so there is no place to show a question. The task has to finish with no
    // value, which differs from decline, an answer a person gave.
    KvoQuickPellarPairingDialogs dialogs;
    EXPECT_EQ(kvoWait(dialogs.askPellarPairing("Halle B", "http://127.0.0.2:8000", true)), std::nullopt);
}

TEST(PellarPairing, SessionKeyIsTheTrimmedIdElseTheTrimmedAddress) {
    // The first two rows differ in address and in blanks around the id but share one key, so the
    // address plays no part once an id is there. An id of blanks counts as none. The prefixes keep
    // an id and an address with the same text apart.
    const struct {
        const char* id;
        const char* address;
        const char* key;
    } cases[] = {
        {"kvo-b", "http://127.0.0.2:8000", "server:kvo-b"},
        {"  kvo-b ", "http://127.0.0.3:8000", "server:kvo-b"},
        {"", " http://127.0.0.2:8000 ", "address:http://127.0.0.2:8000"},
        {"   ", "http://127.0.0.2:8000", "address:http://127.0.0.2:8000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pellarPairingSessionKey(QString::fromLatin1(c.id), QString::fromLatin1(c.address)),
                  QString::fromLatin1(c.key))
            << c.id << " " << c.address;
    }
}

} // namespace
