import QtQuick
import Korvanto

// Asks whether the host PC shuts down or restarts; the host shows the same question at the same
// time. Only a button answers: a tap outside the card or Escape leaves the dialog open.
FocusScope {
    id: dialog
    objectName: "remotePowerDialog"
    property KvoRemotePowerDialogState dialogState: null
    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: function(event) { event.accepted = true }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        objectName: "remote-power-outside"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    KvoCard {
        opaque: true
        anchors.centerIn: parent
        width: Math.min(520, dialog.width - 32)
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
                objectName: "remote-power-title"
                width: parent.width
                text: "PC herunterfahren"
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "remote-power-text"
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Diese Anzeige wird gleichzeitig am Server-PC angezeigt."
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            foot: Flow {
                width: parent.width
                layoutDirection: Qt.RightToLeft
                spacing: 12
                KvoButton {
                    objectName: "remote-power-off"
                    fillColor: KvoTheme.buttonDanger
                    label: "Herunterfahren"
                    callback: function() { dialog.dialogState.powerOff() }
                }
                KvoButton {
                    objectName: "remote-power-reboot"
                    tonal: true
                    label: "Neustart"
                    callback: function() { dialog.dialogState.reboot() }
                }
                KvoButton {
                    objectName: "remote-power-cancel"
                    tonal: true
                    label: "Abbrechen"
                    callback: function() { dialog.dialogState.cancel() }
                }
            }
        }
    }
}
