import QtQuick
import Korvanto

// A modal dialog of the host page on the page's dialog layer, under the stacking rule every dialog
// of the page follows (KvoDialogStack): opened, it goes above everything the layer shows and takes
// the keys; a dialog opened from it later stacks above it. A dimmed scrim over the whole window
// takes every tap and wheel meant for what lies under it. The content (its one child) is centred
// at its implicit size, never larger than the window less 8 on each side. Escape and a tap beside
// the content close it, as a popup would.
FocusScope {
    id: dialog
    // The dialog layer it shows on (its parent); when none is given, the one of the item it is declared
    // in, found when it first opens (KvoDialogStack.layerFor).
    property Item dialogLayer: null
    readonly property bool opened: visible
    readonly property Item contentItem: holder.body
    property bool closeOnOutside: true
    default property alias content: holder.data
    // The page's shortcuts rest while it is shown.
    property bool kvoDialogView: true
    signal closed()

    function open() {
        if (!dialog.dialogLayer)
            dialog.dialogLayer = KvoDialogStack.layerFor(dialog.parent)
        dialog.visible = true
        KvoDialogStack.raise(dialog)
    }
    function close() {
        if (!dialog.visible)
            return
        dialog.visible = false
        KvoDialogStack.focusTop(dialog.parent)
        dialog.closed()
    }

    Binding on parent {
        when: dialog.dialogLayer !== null
        value: dialog.dialogLayer
    }
    anchors.fill: parent
    visible: false
    z: 1000
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        dialog.close()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    MouseArea {
        objectName: dialog.objectName + "-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (dialog.closeOnOutside) dialog.close()
        onWheel: function(wheel) { wheel.accepted = true }
    }
    // Taps on the content stay on it.
    MouseArea {
        x: holder.x
        y: holder.y
        width: holder.width
        height: holder.height
    }
    Item {
        id: holder
        readonly property Item body: children.length > 0 ? children[0] : null
        anchors.centerIn: parent
        width: body ? Math.min(body.implicitWidth, dialog.width - 16) : 0
        height: body ? Math.min(body.implicitHeight, dialog.height - 16) : 0
    }
}
