import QtQuick
import Korvanto

// A yes/no question of the season archive (restore, delete): the confirming button answers true,
// the other false; a tap outside or Escape closes it without an answer.
FocusScope {
    id: dialog
    objectName: "seasonQuestionDialog"
    property KvoSeasonQuestionDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.cancel()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "season-question-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.cancel()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(440, dialog.width - 32)
        height: content.implicitHeight + 48

        MouseArea { anchors.fill: parent }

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
                objectName: "season-question-title"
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
                objectName: "season-question-text"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.text : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            foot: Row {
                anchors.right: parent.right
                spacing: 12
                KvoButton {
                    objectName: "season-question-cancel"
                    tonal: true
                    label: dialog.dialogState ? dialog.dialogState.cancelLabel : ""
                    callback: function() { dialog.dialogState.cancel() }
                }
                KvoButton {
                    objectName: "season-question-confirm"
                    fillColor: dialog.dialogState && dialog.dialogState.danger ? KvoTheme.buttonDanger : KvoTheme.buttonPrimary
                    label: dialog.dialogState ? dialog.dialogState.confirmLabel : ""
                    callback: function() { dialog.dialogState.confirm() }
                }
            }
        }
    }
}
