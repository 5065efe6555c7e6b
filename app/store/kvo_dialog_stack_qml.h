#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The page's stacking rule for dialogs (kvo_dialog_view.h) for dialogs made in QML: a dialog that
// opens raises itself on its layer, one that closes hands the keys to the dialog under it.
// Stateless: one per engine.
class KvoDialogStack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Above everything else on its parent item (the layer), with the keys.
    Q_INVOKABLE void raise(QQuickItem* dialog) const;
    // A message that appears: above everything else on its parent item, dialogs included, without
    // the keys (kvoRaiseNoticeView).
    Q_INVOKABLE void raiseNotice(QQuickItem* notice) const;
    // The keys to the topmost dialog the layer still shows.
    Q_INVOKABLE void focusTop(QQuickItem* layer) const;
    // The dialog layer the item shows on: its nearest ancestor marked as one (a property
    // kvoDialogLayer that is true; the page is), else its window's content item.
    Q_INVOKABLE QQuickItem* layerFor(QQuickItem* item) const;
};
