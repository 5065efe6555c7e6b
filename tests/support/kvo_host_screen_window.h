#pragma once

// The test page's host screen and overlays on an exposed window, the boot done: what a person sees
// of the host, driven through the window's own mouse and key events.

#include "kvo_test_page.h"

#include "main/kvo_host_screen_model.h"
#include "widgets/kvo_ui_clock.h"

#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

struct KvoHostScreenWindow {
    explicit KvoHostScreenWindow(int width = 1600, int height = 900);
    ~KvoHostScreenWindow();

    // The item with that object name, searched through the visual tree (a Repeater's delegates
    // are not QObject children of anything in the view).
    QQuickItem* item(const char* name) const;
    static QQuickItem* find(QQuickItem* from, const QString& name);

    // The topmost item that draws at the window point, popups included, in the order the scene is
    // painted: an item's children over it, higher z over lower, equal z in the order of the children.
    QQuickItem* topItemAt(QPointF point) const;

    // A left click in the middle of the item, as a person would do it on the window.
    void click(QQuickItem* target);

    // Lays out and renders what changed since the last frame.
    void frame();

    // Runs the event loop until the condition holds; a generous bound instead of a hang.
    static bool until(const std::function<bool()>& condition);

    KvoTestPage t;
    KvoUiClock uiClock{t.clock};
    KvoHostScreenModel model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};
