import QtQuick
import Korvanto

// A yes-or-no question of the remote page: title, text, the plain button and the filled confirm
// button. A tap outside the card or Escape dismisses it.
FocusScope {
    id: dialog
    objectName: "remoteConfirmDialog"
    property KvoRemoteConfirmDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (dialog.dialogState)
            dialog.dialogState.dismiss()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "remote-confirm-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
        onClicked: if (dialog.dialogState) dialog.dialogState.dismiss()
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(480, dialog.width - 32)
        height: content.implicitHeight + 48

        MouseArea { anchors.fill: parent } // taps on the card stay on it

        KvoDialogScroller {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            height: implicitHeight
            maxHeight: dialog.height - 32 - 48
            footGap: 4
            head: Text {
                objectName: "remote-confirm-title"
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: dialog.dialogState ? dialog.dialogState.title : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "remote-confirm-text"
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: dialog.dialogState ? dialog.dialogState.text : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            foot: Flow {
                width: parent.width
                layoutDirection: Qt.RightToLeft
                spacing: 12
                KvoButton {
                    objectName: "remote-confirm-yes"
                    label: dialog.dialogState ? dialog.dialogState.confirmLabel : ""
                    callback: function() { dialog.dialogState.confirm() }
                }
                KvoButton {
                    objectName: "remote-confirm-no"
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.cancelLabel : ""
                    callback: function() { dialog.dialogState.cancel() }
                }
            }
        }
    }
}
