#pragma once

#include "kvo_dialog_outcome.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>
#include <optional>

// The dialogs of a page share one layer and one stacking rule: a dialog that opens goes above
// everything the layer shows, dialogs opened before it included, and takes the keys; each covers
// the whole layer, so a modal one takes every tap meant for what lies under it. When one closes,
// the topmost dialog left takes the keys back.

// Puts the view on the layer above all its other items, marks it as a dialog (the page's shortcuts
// rest while it is shown) and gives it the keys.
void kvoRaiseDialogView(QQuickItem* layer, QQuickItem* view);
// A message that appears (a notice bubble, a snackbar) goes above all the layer's items too, open
// dialogs included, but it is no dialog: it takes neither the keys nor any tap. A dialog opened
// after it goes above it.
void kvoRaiseNoticeView(QQuickItem* layer, QQuickItem* view);
// The shown dialog on top of the layer, or none.
QQuickItem* kvoTopDialogView(const QQuickItem* layer);
// Gives the keys to the topmost dialog the layer still shows, if any.
void kvoFocusTopDialogView(const QQuickItem* layer);

// The view of a dialog (qrc:/Korvanto/<qmlFile>) on a dialog layer, showing `state` as its property
// dialogState and deleted with it, raised above the layer's other items. None when there is no
// layer or the view cannot be made.
QQuickItem* kvoShowDialogView(QQuickItem* layer, const QString& qmlFile, QObject* state);
// Hides the view and deletes view and state later (the outcome's waiter may still run in them);
// the dialog under it takes the keys.
void kvoCloseDialogView(QPointer<QQuickItem> view, QPointer<QObject> state);

// Shows the view of `state`, waits for its outcome and closes the view; none when the view cannot be
// made (the state is deleted then). After the wait only guards are used: whoever asked may be gone.
template <typename T>
QCoro::Task<std::optional<T>> kvoAskDialogView(QQuickItem* layer, QString qmlFile, QObject* state,
                                               std::shared_ptr<KvoDialogOutcome<T>> outcome) {
    QPointer<QQuickItem> view = kvoShowDialogView(layer, qmlFile, state);
    if (!view) {
        delete state;
        co_return std::nullopt;
    }
    QPointer<QObject> guard(state);
    auto waiting = kvoWaitFor(outcome);
    std::optional<T> result = co_await waiting;
    kvoCloseDialogView(view, guard);
    co_return result;
}
