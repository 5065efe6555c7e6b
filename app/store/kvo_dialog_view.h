#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>

// The view of a dialog (qrc:/Korvanto/<qmlFile>) on a dialog layer, showing `state` as its property
// dialogState and deleted with it; marked so the page's shortcuts rest while it is open. None when
// there is no layer or the view cannot be made.
QQuickItem* kvoShowDialogView(QQuickItem* layer, const QString& qmlFile, QObject* state);
// Hides the view and deletes view and state later (the outcome's waiter may still run in them).
void kvoCloseDialogView(QPointer<QQuickItem> view, QPointer<QObject> state);
