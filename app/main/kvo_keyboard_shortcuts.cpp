/*
 * Maps key events to shortcut decisions and gathers two of the facts that can block them. The
 * decision is a plain function of the key event and two flags, while the other two functions read
 * the object and item trees for the keyboard focus and for open popups and dialogs. No state is
 * kept and no action is carried out here; the action is only returned.
 */
#include "kvo_keyboard_shortcuts.h"

#include <QObject>
#include <QQuickItem>

KvoShortcutDecision kvoDecideShortcut(int key, Qt::KeyboardModifiers modifiers, bool keyDown, bool autoRepeat,
                                      bool blocked, bool hostIdle) {
    if (!keyDown || autoRepeat) {
        return {};
    }
    if (key == Qt::Key_F5) {
        return {true, KvoShortcutAction::restartServer};
    }
    if (key == Qt::Key_F6) {
        return {true, KvoShortcutAction::f6Notice};
    }
    if (key != Qt::Key_Space && key != Qt::Key_P) {
        return {};
    }
    const bool chord = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (blocked || chord) {
        return {};
    }
    // The key is claimed even when the action is none, so Space during playback does not also
    // press a focused control.
    if (key == Qt::Key_Space) {
        return {true, hostIdle ? KvoShortcutAction::playMain : KvoShortcutAction::none};
    }
    return {true, hostIdle ? KvoShortcutAction::none : KvoShortcutAction::pausePlayback};
}

bool kvoFocusInEditableText(const QObject* focusObject) {
    for (const QObject* object = focusObject; object; object = object->parent()) {
        // Matching by class name also catches derived controls, such as the TextField of
        // QtQuick.Controls.
        if (object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit")) {
            const QVariant readOnly = object->property("readOnly");
            if (!readOnly.isValid() || !readOnly.toBool()) {
                return true;
            }
        }
        // The first item met ends the walk: from there its visual ancestors alone decide, and the
        // nearest text item among them settles the result.
        if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
            // Visual parents first: a field's inner items are its children in the item tree.
            for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
                if (parent->inherits("QQuickTextInput") || parent->inherits("QQuickTextEdit")) {
                    return !parent->property("readOnly").toBool();
                }
            }
            return false;
        }
    }
    return false;
}

int kvoOpenOverlayCount(const QQuickItem* overlayLayer, const QQuickItem* dialogLayer) {
    int count = 0;
    if (overlayLayer) {
        for (const QQuickItem* child : overlayLayer->childItems()) {
            // The layer also holds the dimmers of modal popups; only the popups count.
            count += child->isVisible() && child->inherits("QQuickPopupItem") ? 1 : 0;
        }
    }
    if (dialogLayer) {
        for (const QQuickItem* child : dialogLayer->childItems()) {
            count += child->isVisible() && child->property(kvoDialogViewProperty).toBool() ? 1 : 0;
        }
    }
    return count;
}
