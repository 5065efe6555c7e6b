import QtQuick
import Korvanto

// Asks before the stage mode is left. The filled button answers true, the text button false; a tap
// outside the card or Escape dismisses it without an answer. The texts come with the state.
FocusScope {
    id: dialog
    objectName: "competition-exit-dialog"
    property KvoCompetitionExitDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.dismiss()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "competition-exit-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.dismiss()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(500, dialog.width - 32)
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
                objectName: "competition-exit-title"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.title : ""
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "competition-exit-text"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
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
                    objectName: "competition-exit-confirm"
                    label: dialog.dialogState ? dialog.dialogState.confirmLabel : ""
                    callback: function() { dialog.dialogState.confirm() }
                }
                KvoButton {
                    objectName: "competition-exit-keep"
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.keepLabel : ""
                    callback: function() { dialog.dialogState.keep() }
                }
            }
        }
    }
}
