import QtQuick
import Korvanto

// Confirms removing one cut from the current list: "Löschen" answers true, "Abbrechen" false; a
// tap outside the card or Escape dismisses it without an answer.
FocusScope {
    id: dialog
    objectName: "cutDeleteDialog"
    property KvoCutDeleteDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.dismiss()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "cut-delete-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.dismiss()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(420, dialog.width - 32)
        height: content.implicitHeight + 48

        MouseArea { anchors.fill: parent } // taps on the card stay on it

        // Never taller than the window: a long text scrolls between the title and the buttons.
        KvoDialogScroller {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            height: implicitHeight
            maxHeight: dialog.height - 32 - 48
            footGap: 4
            head: Text {
                objectName: "cut-delete-title"
                width: parent.width
                text: "Cut löschen?"
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "cut-delete-text"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.message : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            foot: Row {
                anchors.right: parent.right
                spacing: 12
                KvoButton {
                    objectName: "cut-delete-cancel"
                    tonal: true
                    label: "Abbrechen"
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "cut-delete-confirm"
                    fillColor: KvoTheme.buttonDanger
                    label: "Löschen"
                    callback: function() { dialog.dialogState.confirm() }
                }
            }
        }
    }
}
