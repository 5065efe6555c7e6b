/*
 * Tests the window channel from the method handler up to real windows. Most tests use FakeWindow,
 * which records what it is told, so the answers and the calls behind them can be compared. Calls
 * either go straight into kvoHandleWindowChannelCall or through a KvoChannelHub, where they wait
 * for the event loop and the registration must still exist when they are delivered. The tests with
 * real Qt windows cover the state to return to after fullscreen, the F11 shortcut and bringing a
 * window to the front.
 */
#include "kvo_window_channel.h"

#include <QCoreApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Follows the rule that maximising has no effect while fullscreen. The call is recorded before
// that rule is applied, so an ignored request still appears in calls while maximized stays as it
// was. The flag is written as 1 or 0.
class FakeWindow final : public KvoWindowControl {
public:
    bool isFullscreen() const override { return fullscreen; }
    void setFullscreen(bool on) override {
        calls << QStringLiteral("setFullscreen:%1").arg(on);
        fullscreen = on;
    }
    void setMaximized(bool on) override {
        calls << QStringLiteral("setMaximized:%1").arg(on);
        if (!fullscreen) {
            maximized = on;
        }
    }
    bool fullscreen = false;
    bool maximized = false;
    QStringList calls;
};

// The reply writes into locals of this function by reference, so the handler has to answer before
// it returns; answered checks that.
KvoMethodResult callDirect(KvoWindowControl& window, const QString& method, const QVariant& argument) {
    KvoMethodResult result;
    bool answered = false;
    kvoHandleWindowChannelCall(window, method, argument, KvoMethodReply([&](KvoMethodResult r) {
                                   result = std::move(r);
                                   answered = true;
                               }));
    EXPECT_TRUE(answered);
    return result;
}

} // namespace

TEST(KvoWindowChannel, FlagCountsOnlyBooleanFalseAsFalse) {
    struct Case {
        QVariant argument;
        bool expected;
    };
    // Only a QVariant that holds the bool false counts as false. The integer 0, the text "false",
    // 0.0 and an invalid value all count as true.
    const Case cases[] = {
        {QVariant(false), false},
        {QVariant(true), true},
        {QVariant(0), true},
        {QVariant(), true},
        {QVariant(QStringLiteral("false")), true},
        {QVariant(0.0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoWindowChannelFlag(c.argument), c.expected) << c.argument.toString().toStdString();
    }
}

TEST(KvoWindowChannel, MethodsAnswerTheWindowState) {
    FakeWindow window;

    KvoMethodResult result = callDirect(window, QStringLiteral("setFullscreen"), QVariant(0));
    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value, QVariant(true)) << "integer 0 still enters fullscreen";

    result = callDirect(window, QStringLiteral("getFullscreen"), {});
    EXPECT_EQ(result.value, QVariant(true));

    result = callDirect(window, QStringLiteral("setMaximized"), QVariant(true));
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.value.isValid()) << "setMaximized answers without a value";
    EXPECT_FALSE(window.maximized) << "no maximise while fullscreen";

    // The argument plays no part: the window was fullscreen, so the toggle answers false.
    result = callDirect(window, QStringLiteral("toggleFullscreen"), QVariant(QStringLiteral("ignored")));
    EXPECT_EQ(result.value, QVariant(false));

    result = callDirect(window, QStringLiteral("setFullscreen"), QVariant(false));
    EXPECT_EQ(result.value, QVariant(false));

    // Method names are compared exactly, so another case or a trailing blank makes a name unknown.
    for (const char* unknown : {"togglefullscreen", "setFullscreen ", "", "close"}) {
        result = callDirect(window, QString::fromLatin1(unknown), {});
        EXPECT_EQ(result.kind, KvoMethodResult::Kind::notImplemented) << unknown;
    }
}

TEST(KvoWindowChannel, RealWindowLeavesFullscreenToItsEarlierState) {
    QQuickWindow window;
    window.resize(1280, 720);
    // Maximised before fullscreen, so there is an earlier state to come back to.
    window.showMaximized();
    KvoQWindowControl control(window);

    control.setFullscreen(true);
    EXPECT_TRUE(control.isFullscreen());
    control.setMaximized(false);
    EXPECT_TRUE(control.isFullscreen()) << "restore is ignored while fullscreen";

    control.setFullscreen(false);
    EXPECT_FALSE(control.isFullscreen());
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMaximized));

    // The second round starts from a normal window and must end in one: the state to return to is
    // taken anew at each entry, not kept from the maximised round.
    control.setMaximized(false);
    EXPECT_FALSE(window.windowStates().testFlag(Qt::WindowMaximized));
    control.setFullscreen(true);
    control.setFullscreen(false);
    EXPECT_FALSE(window.windowStates().testFlag(Qt::WindowMaximized));
}

TEST(KvoWindowChannel, RegisteredChannelsAnswerThroughTheHub) {
    KvoChannelHub hub;
    FakeWindow window;
    const KvoRunnerChannels channels(hub, window);

    std::optional<KvoMethodResult> windowAnswer;
    std::optional<KvoMethodResult> audioAnswer;
    hub.channel(QStringLiteral("kvo/window"))
        ->invoke(QStringLiteral("toggleFullscreen"), {}, [&](KvoMethodResult r) { windowAnswer = r; });
    hub.channel(QStringLiteral("kvo/native_audio"))
        ->invoke(QStringLiteral("analyzerPlay"), {}, [&](KvoMethodResult r) { audioAnswer = r; });
    EXPECT_FALSE(windowAnswer.has_value()) << "answers arrive through the event loop";
    EXPECT_TRUE(window.calls.isEmpty());

    // Bounded, so an answer that does not come fails the assertion below instead of hanging the
    // test.
    for (int i = 0; i < 10 && !(windowAnswer && audioAnswer); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(windowAnswer.has_value());
    EXPECT_EQ(windowAnswer->value, QVariant(true));
    ASSERT_TRUE(audioAnswer.has_value());
    EXPECT_EQ(audioAnswer->kind, KvoMethodResult::Kind::notImplemented);
}

TEST(KvoWindowChannel, ACallStillQueuedWhenTheRegistrationGoesNeverReachesTheControl) {
    KvoChannelHub hub;
    FakeWindow window;
    std::optional<KvoMethodResult> answer;
    {
        const KvoRunnerChannels channels(hub, window);
        hub.channel(QStringLiteral("kvo/window"))
            ->invoke(QStringLiteral("setMaximized"), true, [&](KvoMethodResult r) { answer = r; });
        // The control and its registration go before the event loop delivers the call, as at a
        // quit while the page asks for its window.
    }
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window.calls.isEmpty());
    // The caller still gets an answer, so a page waiting for it is not left without one.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, KvoMethodResult::Kind::notImplemented);
}

TEST(KvoWindowChannel, F11OnTheActiveViewTogglesTheWindowControl) {
    QQuickView view;
    view.resize(400, 300);
    FakeWindow control;
    kvoInstallFullscreenShortcut(view, control);
    view.show();
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    QTest::keyClick(&view, Qt::Key_F11);
    EXPECT_TRUE(control.fullscreen);
    QTest::keyClick(&view, Qt::Key_F11);
    EXPECT_FALSE(control.fullscreen);
    QTest::keyClick(&view, Qt::Key_F10);
    // Two entries for three keys: F10 adds none, and each F11 asks for the opposite of the current
    // state.
    EXPECT_EQ(control.calls,
              (QStringList{QStringLiteral("setFullscreen:1"), QStringLiteral("setFullscreen:0")}));

    // Another window is active: F11 is not the view's.
    QQuickView other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The key is sent to the view itself, yet the count stays at 2 because the view is not the
    // active window.
    QTest::keyClick(&view, Qt::Key_F11);
    EXPECT_EQ(control.calls.size(), 2);
}

TEST(KvoWindowChannel, BringToFrontRestoresAMinimisedWindowAndKeepsFullscreen) {
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    kvoBringToFront(window);
    EXPECT_EQ(window.windowStates(), Qt::WindowNoState);
    EXPECT_TRUE(window.isVisible());

    // Both flags are set at once; only the minimised one may be cleared.
    window.setWindowStates(Qt::WindowFullScreen | Qt::WindowMinimized);
    kvoBringToFront(window);
    EXPECT_EQ(window.windowStates(), Qt::WindowFullScreen);
}
