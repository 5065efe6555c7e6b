// The send dialog and the receive page as their QML views: the QR code reads back as the payload
// at both sizes, the buttons copy and close, a typed address comes back trimmed.
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "remote/kvo_qr_frame_decoder.h"
#include "store/kvo_quick_team_dialogs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window of the given size whose content is an empty dialog layer of that size.
struct TransferViewWindow {
    // The numbers are put into the QML source so that the layer is as large as the window. The
    // component is a local, but the created item lives on in the unique_ptr. EXPECT is used
    // because a fatal assertion returns from the function, which a constructor does not allow.
    TransferViewWindow(int width, int height) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            QStringLiteral("import QtQuick\nRectangle { width: %1; height: %2; color: \"#161a22\" }")
                .arg(width)
                .arg(height)
                .toUtf8(),
            QUrl());
        layer.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_NE(layer, nullptr);
        window.resize(width, height);
        layer->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QQuickItem* item(QObject* root, const char* name) const {
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // The grabbed frame forces the layout first; without it the target's size and position could
    // still be unset and the click would miss.
    void click(QQuickItem* target) {
        window.grabWindow();
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint(), 1000);
    }

    // Members are destroyed in reverse order: the window, then the layer, then the engine, so the
    // engine outlives the item created with it.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> layer;
    QQuickWindow window;
};

} // namespace

TEST(TeamTransferViewsOnScreen, theSendDialogShowsAReadableCodeOnDesktopAndTouch) {
    // A window size with the widths expected there. At 1000 the card is 430 wide; at 380 it
    // shrinks to 348, which leaves 32 beside it, and the code's box goes from 220 to 190.
    struct Case {
        int width;
        int height;
        double card;
        double qr;
    };
    KvoTeamSendDialogModel model;
    model.address = QStringLiteral("http://127.0.0.2:8000/api/team_package?teamId=rot&teamId=blau");
    // The JSON is put together as text around the address, because the decoded code is compared
    // with it character by character. The address is inserted without escaping, so it must contain
    // no quotes or backslashes.
    model.payload = QStringLiteral(R"({"type":"korvanto-team-sender","version":1,"url":")") + model.address +
                    QStringLiteral(R"(","hostName":"Halle 2","teamCount":2})");
    model.teamCount = 2;
    for (const Case& c : {Case{1000, 800, 430, 220}, Case{380, 700, 348, 190}}) {
        KvoTestPage t;
        TransferViewWindow view(c.width, c.height);
        KvoQuickTeamDialogs dialogs(t.clock, nullptr);
        dialogs.setDialogLayer(view.layer.get());
        int copies = 0;
        // The counter is captured by reference and has to live as long as the dialog can call
        // back. The dialog does not copy by itself here; the test counts its requests.
        auto showing = dialogs.showSendTeams(model, [&copies]() { ++copies; });
        QQuickItem* dialog = view.item(&dialogs, "teamSendDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(view.item(dialog, "team-send-card")->width(), c.card) << c.width;
        EXPECT_EQ(view.item(dialog, "team-send-qr-box")->width(), c.qr) << c.width;
        EXPECT_EQ(
            view.item(dialog, "team-send-message")->property("text").toString(),
            QStringLiteral("2 Teams sind bereit. Auf dem empfangenden Gerät „Teams empfangen“ öffnen und "
                           "diesen QR-Code scannen."));
        EXPECT_EQ(view.item(dialog, "team-send-address")->property("text").toString(), model.address);
        const QImage shot = view.window.grabWindow();
        // The code is read from a picture of the whole window, with the card and the dark layer
        // around it. This proves that the drawn size and contrast are enough for the decoder, also
        // in the smaller box.
        EXPECT_EQ(kvoDecodeQrFrame(shot), model.payload) << c.width;
        // Copying leaves the dialog open: the close button of the same dialog is clicked next, and
        // the task ends after that.
        view.click(view.item(dialog, "team-send-copy"));
        EXPECT_EQ(copies, 1);
        view.click(view.item(dialog, "team-send-close"));
        kvoWait(std::move(showing));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.item(&dialogs, "teamSendDialog") == nullptr; }));
    }
}

TEST(TeamTransferViewsOnScreen, theReceivePageReturnsTheTypedAddressTrimmed) {
    KvoTestPage t;
    TransferViewWindow view(1000, 800);
    KvoQuickTeamDialogs dialogs(t.clock, nullptr);
    dialogs.setDialogLayer(view.layer.get());
    auto scanning = dialogs.scanTeamSender();
    QQuickItem* page = view.item(&dialogs, "remoteServerScannerPage");
    ASSERT_NE(page, nullptr);
    QQuickItem* field = view.item(page, "scanner-address-input");
    ASSERT_NE(field, nullptr);
    // The text is set with two spaces on each side and not cleaned in the field; the result below
    // shows that submitting removes them.
    field->setProperty("text", QStringLiteral("  127.0.0.2:8000  "));
    view.click(view.item(page, "scanner-submit"));
    EXPECT_EQ(kvoWait(std::move(scanning)), QStringLiteral("127.0.0.2:8000"));
}
