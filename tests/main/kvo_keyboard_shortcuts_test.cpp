#include "kvo_test_page.h"
#include "main/kvo_keyboard_shortcuts.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(KvoKeyboardShortcuts, Table) {
    using A = KvoShortcutAction;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool keyDown, repeat, blocked, idle;
        bool handled;
        A action;
    };
    const Case cases[] = {
        {"F5", Qt::Key_F5, {}, true, false, false, true, true, A::restartServer},
        {"F5 in a text field", Qt::Key_F5, {}, true, false, true, true, true, A::restartServer},
        {"Ctrl+F5", Qt::Key_F5, Qt::ControlModifier, true, false, false, true, true, A::restartServer},
        {"F6", Qt::Key_F6, Qt::AltModifier, true, false, true, false, true, A::f6Notice},
        {"F5 repeat", Qt::Key_F5, {}, true, true, false, true, false, A::none},
        {"F5 release", Qt::Key_F5, {}, false, false, false, true, false, A::none},
        {"Space idle", Qt::Key_Space, {}, true, false, false, true, true, A::playMain},
        {"Space busy", Qt::Key_Space, {}, true, false, false, false, true, A::none},
        {"Space in a text field", Qt::Key_Space, {}, true, false, true, true, false, A::none},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, true, false, false, true, false, A::none},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, true, false, false, true, true, A::playMain},
        {"P busy", Qt::Key_P, {}, true, false, false, false, true, A::pausePlayback},
        {"P idle", Qt::Key_P, {}, true, false, false, true, true, A::none},
        {"Shift+P busy", Qt::Key_P, Qt::ShiftModifier, true, false, false, false, true, A::pausePlayback},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, true, false, false, false, false, A::none},
        {"Meta+P", Qt::Key_P, Qt::MetaModifier, true, false, false, false, false, A::none},
        {"P blocked", Qt::Key_P, {}, true, false, true, false, false, A::none},
        {"other key", Qt::Key_Q, {}, true, false, false, false, false, A::none},
    };
    for (const Case& c : cases) {
        const KvoShortcutDecision d =
            kvoDecideShortcut(c.key, c.modifiers, c.keyDown, c.repeat, c.blocked, c.idle);
        EXPECT_EQ(d.handled, c.handled) << c.name;
        EXPECT_EQ(d.action, c.action) << c.name;
    }
}

TEST(KvoKeyboardShortcuts, HostIsIdleOnlyWithNothingPlayingOrActive) {
    EXPECT_TRUE(KvoHostActivity{}.idle());
    for (bool KvoHostActivity::*flag : {&KvoHostActivity::mainPlaying, &KvoHostActivity::extraTrackPlaying,
                                        &KvoHostActivity::countTrackPlaying, &KvoHostActivity::specialPlaying,
                                        &KvoHostActivity::cutCaptureRunning, &KvoHostActivity::cutActive,
                                        &KvoHostActivity::extraTrackActive}) {
        KvoHostActivity activity;
        activity.*flag = true;
        EXPECT_FALSE(activity.idle());
    }
}

TEST(KvoKeyboardShortcuts, EditableTextFieldsBlock) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            TextInput { objectName: "input" }
            TextInput { objectName: "readOnly"; readOnly: true }
            TextEdit { objectName: "edit"; Item { objectName: "insideEdit" } }
            Text { objectName: "label" }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const auto find = [&](const char* name) { return root->findChild<QObject*>(QString::fromLatin1(name)); };
    EXPECT_TRUE(kvoFocusInEditableText(find("input")));
    EXPECT_TRUE(kvoFocusInEditableText(find("edit")));
    EXPECT_TRUE(kvoFocusInEditableText(find("insideEdit")));
    EXPECT_FALSE(kvoFocusInEditableText(find("readOnly")));
    EXPECT_FALSE(kvoFocusInEditableText(find("label")));
    EXPECT_FALSE(kvoFocusInEditableText(root.get()));
    EXPECT_FALSE(kvoFocusInEditableText(nullptr));
}

TEST(DesktopPageShortcuts, FunctionKeysShowTheirNoticesAndAChordPasses) {
    KvoTestPage t;
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_TRUE(t.page->_handleKeyboardEvent(f5));
    EXPECT_EQ(t.page->_shortcutNoticeText, QStringLiteral("F5 erkannt: Server wird neu gestartet..."));
    EXPECT_TRUE(
        t.page->_logs.join(QLatin1Char('\n')).contains(QStringLiteral("F5: Server wird neu gestartet...")));
    // The restart really starts the server (on loopback): let it finish reading its own address.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !t.page->_serverStarting; }, 20000));
    EXPECT_TRUE(t.page->_serverRuns());
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    EXPECT_TRUE(t.page->_handleKeyboardEvent(f6));
    EXPECT_EQ(t.page->_shortcutNoticeText,
              QStringLiteral("F6-Build ist nur in der Linux-Entwicklungsumgebung verfügbar."));

    t.page->_activeExtraTrackId = QStringLiteral("x"); // paused but still active
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(t.page->_handleKeyboardEvent(space)) << "handled, though nothing starts";
    t.page->setRouteCurrent(false);
    EXPECT_FALSE(t.page->_handleKeyboardEvent(space)) << "a dialog above the page gets the key";
    QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    t.page->setRouteCurrent(true);
    EXPECT_FALSE(t.page->_handleKeyboardEvent(ctrlP));
}
