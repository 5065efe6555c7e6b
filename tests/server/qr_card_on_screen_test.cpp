// The QR card of the player panel and of the remote-access dialog, rendered on a window and read
// back with a QR decoder: both carry the host's URL.
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"
#include "server/kvo_host_server.h"
#include "sync/kvo_pellar_sync.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>

// Has to stand before the ZXing header, which checks the macro while it is being included; text()
// then returns the std::string that QString::fromStdString takes below.
#define ZX_USE_UTF8 1 // text() as UTF-8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The text of the QR code inside the item's area of the window's image; empty when none is found.
QString qrCardDecodedText(QQuickWindow& window, QQuickItem* item) {
    const QImage shot = window.grabWindow();
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    // The area grows by 12 on each side, so a 132 by 132 square is cut out as 156 by 156: a QR
    // code needs a quiet zone around it to be found.
    const QRect area = QRect(topLeft.toPoint(), item->size().toSize()).adjusted(-12, -12, 12, 12);
    // Clipping to the shot matters because QImage::copy fills whatever lies outside the image with
    // zero pixels, which would read as a dark edge beside the code.
    const QImage gray = shot.copy(area.intersected(shot.rect())).convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the pixels of gray, so gray must outlive the decoding. The row
    // stride is passed separately because QImage pads its rows to four bytes: a width of 157 takes
    // 160 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace

TEST(QrCardOnScreen, PlayerPanelAndRemoteAccessDialogEncodeTheHostUrl) {
    KvoHostScreenWindow s;
    ASSERT_NE(s.root, nullptr);
    kvoWait(s.t.page->hostServer()._startServer(true));
    ASSERT_TRUE(s.t.page->_serverRuns());
    s.t.page->_requestRebuild();
    const QString hostUrl = s.t.page->hostServer().hostUrl();
    ASSERT_TRUE(hostUrl.startsWith(QStringLiteral("http://"))) << hostUrl.toStdString();

    QQuickItem* square = s.item("qrCardSquare");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->width(), 132);
    EXPECT_EQ(square->height(), 132);
    EXPECT_EQ(qrCardDecodedText(s.window, square), hostUrl);

    QQmlComponent component(&s.engine);
    component.setData(R"(
import QtQuick
import Korvanto
RemotePairingDialog { windowWidth: 1600; windowHeight: 900; serverRunning: true }
)",
                      QUrl());
    // The object comes without a parent, so the unique_ptr owns it. A failed creation, or a root
    // that is no QQuickItem, gives null and ends the test with the component's error text.
    std::unique_ptr<QQuickItem> dialog(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("hostUrl"), hostUrl},
         {QStringLiteral("hostAddressText"), s.t.page->hostServer().hostAddressText()}})));
    ASSERT_NE(dialog, nullptr) << component.errorString().toStdString();
    // Sets the visual parent only, so the ownership stays with the unique_ptr; the high z draws
    // the dialog above the panel in the grabbed picture.
    dialog->setParentItem(s.window.contentItem());
    dialog->setZ(100);
    // Searched below the dialog, because the panel has an item of the same name.
    QQuickItem* dialogSquare = KvoHostScreenWindow::find(dialog.get(), QStringLiteral("qrCardSquare"));
    ASSERT_NE(dialogSquare, nullptr);
    EXPECT_EQ(qrCardDecodedText(s.window, dialogSquare), hostUrl);
    dialog.reset();
    kvoWait(s.t.page->hostServer()._stopServer());
}

// The five states run through one window, so each row also checks the change from the row before.
// Shown and lit are separate: an open decision shows the row unlit.
TEST(QrCardOnScreen, PellarRowFollowsThePeersStatus) {
    KvoHostScreenWindow s;
    ASSERT_NE(s.root, nullptr);
    struct Row {
        const char* status;
        bool shown;
        bool lit;
        const char* label;
    };
    for (const Row& r : {Row{"Synchron", true, true, "Pellar synchron"},
                         Row{"Nicht verbunden", false, false, "Pellar getrennt"},
                         Row{"Entscheidung offen", true, false, "Pellar: Entscheidung offen"},
                         Row{"Synchronisiere...", true, true, "Pellar überträgt Daten"},
                         Row{"Nicht erreichbar", false, false, "Pellar nicht erreichbar"}}) {
        s.t.page->_pellar->_pellarStatus = QString::fromUtf8(r.status);
        s.t.page->_requestRebuild();
        // Lets pending events run, so that the new status can reach the item before it is read.
        QCoreApplication::processEvents();
        QQuickItem* row = s.item("qrCardPellar");
        // The item must exist even in the rows that expect it to be hidden.
        ASSERT_NE(row, nullptr) << r.status;
        EXPECT_EQ(row->isVisible(), r.shown) << r.status;
        EXPECT_EQ(row->property("active").toBool(), r.lit) << r.status;
        EXPECT_EQ(row->property("text").toString(), QString::fromUtf8(r.label)) << r.status;
    }
}
