/*
 * Gives dialogs made in QML the stacking functions of the C++ dialogs, taking an item's parent as
 * its layer.
 */
#include "kvo_dialog_stack_qml.h"

#include "kvo_dialog_view.h"

#include <QQuickWindow>

void KvoDialogStack::raise(QQuickItem* dialog) const {
    if (dialog) {
        kvoRaiseDialogView(dialog->parentItem(), dialog);
    }
}

void KvoDialogStack::raiseNotice(QQuickItem* notice) const {
    if (notice) {
        kvoRaiseNoticeView(notice->parentItem(), notice);
    }
}

void KvoDialogStack::focusTop(QQuickItem* layer) const {
    kvoFocusTopDialogView(layer);
}

QQuickItem* KvoDialogStack::layerFor(QQuickItem* item) const {
    // The walk starts at the item itself, so a marked layer returns itself.
    for (QQuickItem* ancestor = item; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->property("kvoDialogLayer").toBool()) {
            return ancestor;
        }
    }
    // Null for an item that is in no window.
    return item && item->window() ? item->window()->contentItem() : nullptr;
}
