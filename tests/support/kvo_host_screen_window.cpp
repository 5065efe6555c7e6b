/*
 * Builds the host screen, its overlays and its dialogs from QML over a test page, shows them in a
 * window and lets tests find items, click them and wait. The constructor prepares the page, hands
 * it to the model and then creates the scene that reads both. Lookups by name walk the visual tree
 * from the scene's root, hit tests from the window's content item.
 */
#include "kvo_host_screen_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// With equal z, later siblings paint over earlier ones: overlays over the screen, dialogs over
// both. The pageState binding allows for a null model, the property's default.
const char* const screenQml = R"(
import QtQuick
import Korvanto
Item {
    id: root
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null
    readonly property bool kvoDialogLayer: true
    KvoHostScreen { anchors.fill: parent; model: root.model; uiClock: root.uiClock; dialogLayer: root }
    KvoHostOverlays { anchors.fill: parent; model: root.model; uiClock: root.uiClock }
    KvoHostDialogs {
        anchors.fill: parent; dialogLayer: root; model: root.model
        pageState: root.model ? root.model.pageState : null
    }
}
)";

} // namespace

KvoHostScreenWindow::KvoHostScreenWindow(int width, int height) {
    t.page->_bootDone = true;
    model.setPageState(t.page.get());
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(screenQml, QUrl());
    root.reset(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                               {QStringLiteral("uiClock"), QVariant::fromValue(&uiClock)},
                                               {QStringLiteral("width"), width},
                                               {QStringLiteral("height"), height}})));
    // When the QML does not load, the test fails with the component's errors, and item() returns
    // null from then on.
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        return;
    }
    window.resize(width, height);
    root->setParentItem(window.contentItem());
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

KvoHostScreenWindow::~KvoHostScreenWindow() {
    // The views go before the model and the page they read.
    root.reset();
}

QQuickItem* KvoHostScreenWindow::item(const char* name) const {
    return root ? find(root.get(), QString::fromLatin1(name)) : nullptr;
}

// Depth first, the starting item included; when several items share a name, the first one met is
// returned.
QQuickItem* KvoHostScreenWindow::find(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = find(child, name)) {
            return found;
        }
    }
    return nullptr;
}

namespace {

// Tries children in reverse paint order, so the first hit is the topmost. They are searched even
// when the point misses their parent, because without clipping they can reach beyond it.
QQuickItem* hostScreenTopItemAt(QQuickItem* item, QPointF point) {
    if (!item->isVisible() || item->opacity() <= 0) {
        return nullptr;
    }
    const bool inside = item->contains(item->mapFromScene(point));
    if (item->clip() && !inside) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    // The sort must be stable to keep equal z in child order: A, B, C with z 0, 1, 0 become A, C,
    // B and are tried as B, C, A.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* hit = hostScreenTopItemAt(*child, point)) {
            return hit;
        }
    }
    return inside && item->flags().testFlag(QQuickItem::ItemHasContents) ? item : nullptr;
}

} // namespace

QQuickItem* KvoHostScreenWindow::topItemAt(QPointF point) const {
    return hostScreenTopItemAt(window.contentItem(), point);
}

// A null target fails the test and sends no click, but ASSERT_NE leaves only this function: the
// caller goes on.
void KvoHostScreenWindow::click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    // Pending layout is applied first, or the centre could be computed from an outdated position.
    frame();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

void KvoHostScreenWindow::frame() {
    window.grabWindow();
}

// A condition that already holds returns before any event runs; after 20 seconds the result is
// false, and the caller has to check it.
bool KvoHostScreenWindow::until(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(20'000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
