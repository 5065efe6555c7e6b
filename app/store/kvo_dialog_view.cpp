/*
 * Creates, stacks and closes dialog views on a shared layer. Opening goes through
 * kvoRaiseDialogView(), which leaves z and sibling order to kvoRaiseNoticeView(), then marks the
 * view as a dialog and sees to the focus. kvoTopDialogView() looks for that mark when a closing
 * dialog passes the focus on.
 */
#include "kvo_dialog_view.h"

#include "main/kvo_keyboard_shortcuts.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Above the page's own overlays.
constexpr double dialogZ = 1000;

} // namespace

QQuickItem* kvoShowDialogView(QQuickItem* layer, const QString& qmlFile, QObject* state) {
    QQmlEngine* engine = layer ? qmlEngine(layer) : nullptr;
    if (!engine) {
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Korvanto/") + qmlFile));
    // Creation is split so that the parent and dialogState are set before completeCreate() runs
    // the view's completion handlers.
    QObject* object = component.beginCreate(qmlContext(layer));
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        qWarning("%s", qPrintable(component.errorString()));
        // On failure the state is left to the caller; kvoAskDialogView() deletes it.
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(state); // goes with its state
    view->setParentItem(layer);
    view->setProperty("dialogState", QVariant::fromValue(state));
    component.completeCreate();
    kvoRaiseDialogView(layer, view);
    return view;
}

void kvoRaiseNoticeView(QQuickItem* layer, QQuickItem* view) {
    if (!layer || !view) {
        return;
    }
    if (view->parentItem() != layer) {
        view->setParentItem(layer);
    }
    // Items of equal z paint in the order of the layer's children: the last one is on top.
    view->setZ(std::max(dialogZ, view->z()));
    const QList<QQuickItem*> children = layer->childItems();
    for (QQuickItem* child : children) {
        // With siblings at z 0 and 1005, a new view at z 0 goes to 1000 above and to 1005 here.
        if (child != view && child->z() > view->z()) {
            view->setZ(child->z());
        }
    }
    if (!children.isEmpty() && children.last() != view) {
        view->stackAfter(children.last());
    }
}

void kvoRaiseDialogView(QQuickItem* layer, QQuickItem* view) {
    if (!layer || !view) {
        return;
    }
    kvoRaiseNoticeView(layer, view);
    view->setProperty(kvoDialogViewProperty, true); // the page's shortcuts rest while it is shown
    // A field the view focused itself keeps the keys.
    const QQuickWindow* window = view->window();
    QQuickItem* const focused = window ? window->activeFocusItem() : nullptr;
    if (!focused || (focused != view && !view->isAncestorOf(focused))) {
        view->forceActiveFocus();
    }
}

QQuickItem* kvoTopDialogView(const QQuickItem* layer) {
    if (!layer) {
        return nullptr;
    }
    QQuickItem* top = nullptr;
    for (QQuickItem* child : layer->childItems()) {
        // Later children paint over earlier ones of equal z, so >= lets the later of two dialogs
        // at z 1000 win.
        if (child->isVisible() && child->property(kvoDialogViewProperty).toBool() &&
            (!top || child->z() >= top->z())) {
            top = child;
        }
    }
    return top;
}

void kvoFocusTopDialogView(const QQuickItem* layer) {
    if (QQuickItem* top = kvoTopDialogView(layer)) {
        top->forceActiveFocus();
    }
}

void kvoCloseDialogView(QPointer<QQuickItem> view, QPointer<QObject> state) {
    if (view) {
        QQuickItem* const layer = view->parentItem();
        // deleteLater() leaves the view among the layer's children for now; hiding it first makes
        // kvoTopDialogView() pass over it.
        view->setVisible(false);
        view->deleteLater();
        kvoFocusTopDialogView(layer);
    }
    if (state) {
        state->deleteLater();
    }
}
