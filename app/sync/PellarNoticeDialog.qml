import QtQuick
import Korvanto

// The last Pellar notice: its title, its text and "Schließen"; a tap outside or Escape closes it too.
FocusScope {
    id: dialog
    objectName: "pellarNoticeDialog"
    property KvoPellarNoticeDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: dialog.dialogState.close()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "pellar-notice-outside"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: dialog.dialogState.close()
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
                objectName: "pellar-notice-title"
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
                objectName: "pellar-notice-message"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.message : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            foot: KvoButton {
                objectName: "pellar-notice-close"
                anchors.right: parent.right
                label: dialog.dialogState ? dialog.dialogState.closeLabel : ""
                callback: function() { dialog.dialogState.close() }
            }
        }
    }
}
