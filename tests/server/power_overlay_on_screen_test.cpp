// The host screen and its overlays on a window: the library's power button opens the power
// overlay, and the overlay's buttons and its countdown reach the page's power actions. The test
// page records the power commands; nothing is ever run. Also what the status row and the cuts
// header show of the server.
#include "kvo_host_screen_window.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"

#include "main/kvo_host_screen_model.h"
#include "server/kvo_host_server.h"
#include "widgets/kvo_ui_clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The host screen as the power tests use it.
using PowerScreen = KvoHostScreenWindow;

const QStringList powerOff{QStringLiteral("systemctl"), QStringLiteral("poweroff")};
const QStringList reboot{QStringLiteral("systemctl"), QStringLiteral("reboot")};

} // namespace

TEST(PowerOverlayOnScreen, HostPowerButtonOpensTheOverlayWithoutSource) {
    PowerScreen s;
    ASSERT_NE(s.root, nullptr);
    EXPECT_EQ(s.item("powerControlOverlay"), nullptr);
    s.click(s.item("libraryPowerButton"));
    EXPECT_TRUE(s.t.page->hostServer().powerDialogOpen());
    EXPECT_EQ(s.t.page->hostServer().powerDialogSource(), QString());
    QQuickItem* overlay = s.item("powerControlOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->property("source").toString(), QString());
    EXPECT_TRUE(s.t.powerCommands.isEmpty());
}

// Each way out of the overlay, with the server running (the action goes through the page's own
// power route) and without it (the page runs the command itself). A second tap right after the
// first one does nothing: the command runs once, or not at all after a cancel.
TEST(PowerOverlayOnScreen, ButtonsAndCountdownReachThePowerActions) {
    struct Row {
        const char* name;
        const char* first;  // the button tapped first; "" lets the countdown run out
        const char* second; // tapped right after it
        bool server;
        QList<QStringList> commands;
    };
    const Row rows[] = {
        {"cancel with server", "power-cancel", "power-off", true, {}},
        {"reboot with server", "power-reboot", "power-off", true, {reboot}},
        {"power-off with server", "power-off", "power-reboot", true, {powerOff}},
        {"reboot without server", "power-reboot", "power-cancel", false, {reboot}},
        {"countdown end without server", "", "", false, {powerOff}},
        {"countdown end with server", "", "", true, {powerOff}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PowerScreen s;
        ASSERT_NE(s.root, nullptr);
        if (row.server) {
            kvoWait(s.t.page->hostServer()._startServer(true));
            ASSERT_TRUE(s.t.page->_serverRuns());
        }
        s.click(s.item("libraryPowerButton"));
        ASSERT_NE(s.item("powerControlOverlay"), nullptr);
        if (*row.first != '\0') {
            QQuickItem* second = s.item(row.second);
            s.click(s.item(row.first));
            if (s.t.page->hostServer().powerDialogOpen()) {
                s.click(second); // the overlay is still on screen while the request is under way
            }
        } else {
            s.t.clock.advance(29'000);
            EXPECT_TRUE(s.t.page->hostServer().powerDialogOpen());
            EXPECT_TRUE(s.t.powerCommands.isEmpty());
            s.t.clock.advance(1'000);
        }
        EXPECT_TRUE(PowerScreen::until([&s] { return !s.t.page->hostServer().powerDialogOpen(); }))
            << s.t.page->_logs.join(QLatin1Char('\n')).toStdString();
        // What the route or the page started has run by now; nothing more comes.
        QCoreApplication::processEvents();
        EXPECT_EQ(s.t.powerCommands, row.commands);
        EXPECT_FALSE(s.t.page->_logs.join(QLatin1Char('\n')).contains(QStringLiteral("Power-Aktion")))
            << s.t.page->_logs.join(QLatin1Char('\n')).toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(s.item("powerControlOverlay"), nullptr);
        if (row.server) {
            kvoWait(s.t.page->hostServer()._stopServer());
        }
    }
}

// The status row's connection pill tells whether the server runs; the cuts header carries the
// update pill, which shows the name pill while no update is offered (no update site in tests).
TEST(HostScreenOnScreen, StatusRowShowsTheConnectionAndTheCutsHeaderTheUpdatePill) {
    PowerScreen s;
    ASSERT_NE(s.root, nullptr);
    s.window.grabWindow();
    QQuickItem* connection = s.item("remoteHostStatusBar");
    ASSERT_NE(connection, nullptr);
    QQuickItem* label = PowerScreen::find(connection, QStringLiteral("statusPillLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible()) << "offline the label always shows";
    EXPECT_EQ(label->property("text").toString(),
              QStringLiteral("Standalone - Musik wird auf diesem Gerät abgespielt"));
    EXPECT_LE(connection->width(), 460);

    QQuickItem* update = s.item("desktopUpdatePill");
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isVisible());
    EXPECT_GT(update->width(), 0);
    const QQuickItem* centre = s.item("hostCentre");
    ASSERT_NE(centre, nullptr);
    const QPointF at = update->mapToItem(centre, QPointF(update->width() / 2, 0));
    EXPECT_NEAR(at.x(), centre->width() / 2, 1) << "centred over the cuts panel";
    EXPECT_LT(at.y(), 40) << "in its header";

    kvoWait(s.t.page->hostServer()._startServer(true));
    ASSERT_TRUE(s.t.page->_serverRuns());
    s.window.grabWindow();
    EXPECT_EQ(connection->property("label").toString(),
              QStringLiteral("Server gestartet - Remote-Zugang bereit"));
    EXPECT_FALSE(label->isVisible()) << "online the pill folds to its pulsing dot";
    kvoWait(s.t.page->hostServer()._stopServer());
}

// A remote names itself: the overlay shows that name as it is, never as markup, and however long
// it is, the buttons stay on screen while the countdown runs. With KVO_TEST_SHOTS set, the
// rendering is saved there for a look.
TEST(PowerOverlayOnScreen, MarkupInTheRemoteNameStaysTextAndKeepsTheButtonsOnScreen) {
    QString hostile = QStringLiteral("Handy");
    for (int i = 0; i < 60; ++i) {
        hostile += QStringLiteral("<br>");
    }
    hostile += QStringLiteral("<img src=http://127.0.0.1:1/x>");
    const QString longPlain = QStringLiteral("Wort ").repeated(400);
    for (const QString& source : {hostile, longPlain}) {
        SCOPED_TRACE(source.left(40).toStdString());
        KvoFakeClock clock;
        KvoUiClock uiClock(clock);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Korvanto
PowerControlOverlay { width: 1280; height: 720 }
)",
                          QUrl());
        std::unique_ptr<QQuickItem> overlay(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("source"), source},
             {QStringLiteral("uiClock"), QVariant::fromValue(&uiClock)}})));
        ASSERT_NE(overlay, nullptr) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(1280, 720);
        overlay->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grabWindow();
        const QString shots = qEnvironmentVariable("KVO_TEST_SHOTS");
        if (!shots.isEmpty()) {
            shot.save(QDir(shots).filePath(source == hostile
                                               ? QStringLiteral("power-overlay-markup-name.png")
                                               : QStringLiteral("power-overlay-long-name.png")));
        }
        QQuickItem* notice = PowerScreen::find(overlay.get(), QStringLiteral("powerSourceText"));
        EXPECT_NE(notice, nullptr);
        if (notice) {
            EXPECT_LE(notice->property("contentWidth").toReal(), notice->width())
                << "the name stays inside the card";
        }
        const QRectF screen(0, 0, window.width(), window.height());
        for (const char* name : {"power-cancel", "power-reboot", "power-off"}) {
            QQuickItem* button = PowerScreen::find(overlay.get(), QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_TRUE(screen.contains(area)) << name << " at " << area.y() << " of " << screen.height();
        }
    }
}
