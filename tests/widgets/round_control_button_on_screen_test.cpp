// The round transport button on a window, tapped as a finger taps it: pointer events that carry
// their real times, so two quick taps on the same spot look to Qt Quick like a double tap.
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct RoundButtonWindow {
    RoundButtonWindow() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvanto\n"
                          "Item {\n  width: 200; height: 200\n  property int taps: 0\n"
                          "  RoundControlButton { objectName: \"button\"; x: 50; y: 50; icon: \"pause\"\n"
                          "    pressedCallback: function() { parent.taps++ } }\n}",
                          QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(200, 200);
        root->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A press and a release at the button's centre, stamped with the given times (ms).
    void tapAt(quint64 pressMs, quint64 releaseMs) {
        const QPointF centre(50 + 28, 50 + 28);
        for (const auto& [type, ms] : {std::pair{QEvent::MouseButtonPress, pressMs},
                                       std::pair{QEvent::MouseButtonRelease, releaseMs}}) {
            const bool down = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, centre, centre, window.mapToGlobal(centre), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                              QPointingDevice::primaryPointingDevice());
            event.setTimestamp(ms);
            QCoreApplication::sendEvent(&window, &event);
        }
    }
    int taps() const { return root->property("taps").toInt(); }

    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow window;
};

} // namespace

// A button that has no double-tap meaning runs every tap: a coach's quick second tap (the
// training's "next" twice, pause tapped again at once) is not swallowed as the end of a double
// tap. Taps far apart run each as before.
TEST(RoundControlButtonOnScreen, EveryTapRunsWithoutADoubleTapMeaning) {
    RoundButtonWindow w;
    ASSERT_NE(w.root, nullptr);
    const quint64 start = 1'000'000;
    w.tapAt(start, start + 40);
    EXPECT_EQ(w.taps(), 1);
    w.tapAt(start + 150, start + 190);
    EXPECT_EQ(w.taps(), 2) << "the quick second tap was swallowed";
    w.tapAt(start + 300, start + 340);
    EXPECT_EQ(w.taps(), 3);
    w.tapAt(start + 5000, start + 5040);
    EXPECT_EQ(w.taps(), 4);
}
