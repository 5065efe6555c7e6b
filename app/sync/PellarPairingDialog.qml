import QtQuick
import Korvanto

// The question for a Pellar host found on the LAN: "Nein", "Verbinden" (this program run) or
// "Wenn verfügbar verbinden" (from now on). Modal: a tap outside and Escape change nothing.
FocusScope {
    id: dialog
    objectName: "pellarPairingDialog"
    property KvoPellarPairingDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) { event.accepted = true }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "pellar-pairing-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        id: card
        opaque: true
        anchors.centerIn: parent
        width: Math.min(620, dialog.width - 32)
        // Never taller than the window: a long host name scrolls between title and buttons.
        height: content.implicitHeight + 48

        MouseArea { anchors.fill: parent }

        KvoDialogScroller {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            height: implicitHeight
            maxHeight: dialog.height - 32 - 48
            footGap: 4
            head: Text {
                objectName: "pellar-pairing-title"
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
                objectName: "pellar-pairing-question"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.question : ""
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
                lineHeight: 1.15
            }
            // "Nein", "Verbinden", "Wenn verfügbar verbinden" in one right-aligned row when they fit,
            // else one under the other at full width.
            foot: Grid {
                id: buttons
                readonly property bool inRow: declineButton.implicitWidth + sessionButton.implicitWidth
                                               + automaticButton.implicitWidth + 2 * spacing <= content.width
                anchors.right: parent.right
                columns: inRow ? 3 : 1
                spacing: 10
                // A text button: no fill, the label alone.
                Item {
                    id: declineButton
                    objectName: "pellar-pairing-decline"
                    implicitWidth: declineText.implicitWidth + 32
                    implicitHeight: 48
                    width: buttons.inRow ? implicitWidth : content.width
                    height: implicitHeight
                    Text {
                        id: declineText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: dialog.dialogState ? dialog.dialogState.declineLabel : ""
                        color: declineArea.containsMouse ? Qt.lighter(KvoTheme.green, 1.2) : KvoTheme.green
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                    MouseArea {
                        id: declineArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.dialogState.decline()
                    }
                }
                KvoButton {
                    id: sessionButton
                    objectName: "pellar-pairing-session"
                    width: buttons.inRow ? implicitWidth : content.width
                    tonal: true
                    icon: "link"
                    label: dialog.dialogState ? dialog.dialogState.sessionLabel : ""
                    callback: function() { dialog.dialogState.connectForSession() }
                }
                KvoButton {
                    id: automaticButton
                    objectName: "pellar-pairing-automatic"
                    width: buttons.inRow ? implicitWidth : content.width
                    icon: "sync"
                    enabled: dialog.dialogState ? dialog.dialogState.automaticEnabled : false
                    label: dialog.dialogState ? dialog.dialogState.automaticLabel : ""
                    callback: function() { dialog.dialogState.connectAutomatically() }
                }
            }
        }
    }
}
