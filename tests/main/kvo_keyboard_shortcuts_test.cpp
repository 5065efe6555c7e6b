/*
 * Checks the key handling of the host page from the pure decision up to real windows. A key press
 * passes through three layers: blockers are folded into one flag, the host's activity into an idle
 * flag, and kvoDecideShortcut turns both plus the key into a handled flag and an action. The first
 * tests feed these layers by hand, without a page. The page tests send QKeyEvents straight to
 * _handleKeyboardEvent and change the page's state between presses, so the order of their steps
 * matters.
 */
#include "audio/kvo_host_playback.h"
#include "kvo_fake_file_picker.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "main/kvo_keyboard_shortcuts.h"
#include "server/kvo_host_server.h"
#include "store/kvo_quick_team_dialogs.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Handled and action are separate results: Space while busy and P while idle are consumed without
// doing anything, so the key does not travel on. Blocked and idle matter for Space and P, while F5
// and F6 act in a text field too. Shift is tolerated on Space and P, but Alt+Space, Ctrl+P and
// Meta+P are left alone.
TEST(KvoKeyboardShortcuts, Table) {
    using A = KvoShortcutAction;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // For F5, keyDown false (a release) or repeat true gives an unhandled key, so holding it
        // down asks for one restart and not a series.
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
    // The loop goes over pointers to members, so one body can set a different flag each round. The
    // activity is built anew inside the loop; a shared one would keep the earlier flags and hide a
    // flag that idle() forgets.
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
    // The engine is declared before the component and the root object, so it is destroyed after
    // both of them.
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
    // The names must match the objectName values in the QML. A lookup that misses gives null, and
    // null counts as not editable, so a misspelt name would let the false checks pass without
    // testing their item.
    const auto find = [&](const char* name) { return root->findChild<QObject*>(QString::fromLatin1(name)); };
    EXPECT_TRUE(kvoFocusInEditableText(find("input")));
    EXPECT_TRUE(kvoFocusInEditableText(find("edit")));
    // This plain Item is no text field itself, so the answer has to come from the TextEdit around
    // it.
    EXPECT_TRUE(kvoFocusInEditableText(find("insideEdit")));
    // A read-only field takes no typing, so Space and P stay available while it has the focus.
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
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !t.page->hostServer().serverStarting(); }, 20000));
    // Only meaningful after the wait above: the key handler returns while the server may still be
    // starting.
    EXPECT_TRUE(t.page->_serverRuns());
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    EXPECT_TRUE(t.page->_handleKeyboardEvent(f6));
    EXPECT_EQ(t.page->_shortcutNoticeText,
              QStringLiteral("F6-Build ist nur in der Linux-Entwicklungsumgebung verfügbar."));

    // An active extra track makes the host not idle, which is the "Space busy" row of the table:
    // handled, with no action.
    t.page->hostPlayback().state()._activeExtraTrackId = QStringLiteral("x"); // paused but still active
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(t.page->_handleKeyboardEvent(space)) << "handled, though nothing starts";
    t.page->setRouteCurrent(false);
    EXPECT_FALSE(t.page->_handleKeyboardEvent(space)) << "a dialog above the page gets the key";
    QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    // The route has to be current again before Ctrl+P is tried. Otherwise the blocked page would
    // refuse the key, and the check would say nothing about the modifier.
    t.page->setRouteCurrent(true);
    EXPECT_FALSE(t.page->_handleKeyboardEvent(ctrlP));
}

TEST(KvoKeyboardShortcuts, WhatBlocksSpaceAndP) {
    struct Case {
        const char* name;
        // An untouched value blocks nothing, so routeCurrent starts out true and the other two
        // start at 0 and false. Each further row changes a single field, which shows that it
        // blocks on its own.
        KvoShortcutBlockers blockers;
        bool blocked;
    };
    const Case cases[] = {
        {"the page alone", {}, false},
        {"a page above", {.routeCurrent = false}, true},
        {"a menu or dialog open", {.openOverlays = 1}, true},
        {"two open", {.openOverlays = 2}, true},
        {"a text field has the focus", {.focusInEditableText = true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.blockers.blocked(), c.blocked) << c.name;
    }
}

// The library menu (a popup in the window's overlay) and a team dialog (a view in the page's dialog
// layer) rest Space and P while they are open, and only then.
TEST(DesktopPageShortcuts, SpaceAndPRestWhileTheMenuOrADialogIsOpen) {
    KvoTestPage t;
    QQmlEngine engine;
    // Lets the engine look for QML modules in the compiled-in resources, as needed for an import
    // that is not part of Qt.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Korvanto
        Item {
            id: root
            width: 1000; height: 800
            readonly property Item overlayLayer: root.Overlay.overlay
            LibraryMenu { objectName: "menu" }
            Item { objectName: "dialogLayer"; anchors.fill: parent }
        })",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1000, 800);
    // This sets the visual parent only; the unique_ptr still owns the root item.
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Overlay.overlay belongs to the window an item is in, so the property is read only after the
    // root has been put into one.
    auto* overlay = root->property("overlayLayer").value<QQuickItem*>();
    ASSERT_NE(overlay, nullptr);
    auto* dialogLayer = root->findChild<QQuickItem*>(QStringLiteral("dialogLayer"));
    QObject* menu = root->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_TRUE(dialogLayer && menu);
    // The page calls the counter instead of holding a number, so a key press sees the overlays as
    // they are at that moment.
    t.page->setOpenOverlayCounter([&]() { return kvoOpenOverlayCount(overlay, dialogLayer); });
    const auto spaceActs = [&]() {
        // A new event for each press, because a QKeyEvent carries its accepted state with it.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        return t.page->_handleKeyboardEvent(space);
    };
    const auto pActs = [&]() {
        QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
        return t.page->_handleKeyboardEvent(p);
    };
    EXPECT_EQ(kvoOpenOverlayCount(overlay, dialogLayer), 0);
    EXPECT_TRUE(spaceActs()) << "nothing open";

    QMetaObject::invokeMethod(menu, "open");
    // A popup reports opened only once its enter transition is over, hence the wait. It is an
    // ASSERT because the checks that follow mean nothing with a closed menu.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return menu->property("opened").toBool(); }));
    EXPECT_EQ(kvoOpenOverlayCount(overlay, dialogLayer), 1);
    EXPECT_FALSE(spaceActs()) << "the menu is open";
    t.page->hostPlayback().state()._mainPlaying = true; // P would pause now
    EXPECT_FALSE(pActs()) << "the menu is open";
    t.page->hostPlayback().state()._mainPlaying = false;
    QMetaObject::invokeMethod(menu, "close");
    // Waits on visible and not on opened: opened turns false as soon as the exit transition
    // starts, while the popup stays visible until it ends.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(kvoOpenOverlayCount(overlay, dialogLayer), 0);

    KvoFakeFilePicker picker;
    KvoQuickTeamDialogs dialogs(t.clock, &picker);
    dialogs.setDialogLayer(dialogLayer);
    // A QCoro task runs at once up to its first suspension, so the dialog already exists when the
    // call returns. The task is kept, since its result is collected after the cancel.
    QCoro::Task<std::optional<KvoTeamCreateResult>> creating = dialogs.createTeam(0);
    auto* createDialog = dialogs.findChild<QQuickItem*>(QStringLiteral("teamCreateDialog"));
    ASSERT_NE(createDialog, nullptr);
    EXPECT_EQ(kvoOpenOverlayCount(overlay, dialogLayer), 1);
    EXPECT_FALSE(spaceActs()) << "the create dialog is open";
    QMetaObject::invokeMethod(createDialog->property("dialogState").value<QObject*>(), "cancel");
    // Cancelling ends the coroutine with an empty optional. Waiting for it here also makes sure
    // the dialog is finished before the overlays are counted again.
    EXPECT_FALSE(kvoWait(std::move(creating)).has_value());
    EXPECT_EQ(kvoOpenOverlayCount(overlay, dialogLayer), 0);
    EXPECT_TRUE(spaceActs()) << "the dialog is closed";
}
