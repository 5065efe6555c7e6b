#include "kvo_dialog_view.h"

#include "main/kvo_keyboard_shortcuts.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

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
    QObject* object = component.beginCreate(qmlContext(layer));
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        qWarning("%s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(state); // goes with its state
    view->setParentItem(layer);
    view->setZ(dialogZ);
    view->setProperty(kvoDialogViewProperty, true); // the page's shortcuts rest while it is open
    view->setProperty("dialogState", QVariant::fromValue(state));
    component.completeCreate();
    return view;
}

void kvoCloseDialogView(QPointer<QQuickItem> view, QPointer<QObject> state) {
    if (view) {
        view->setVisible(false);
        view->deleteLater();
    }
    if (state) {
        state->deleteLater();
    }
}
