import QtQuick
import Korvanto

// The boot's progress card: a dark veil over the whole page that takes every pointer input, with a
// centred card showing the product name, the current step and a flat progress bar.
Rectangle {
    id: overlay
    objectName: "bootOverlay"
    property string text: ""
    property real progress: 0

    color: Qt.rgba(0, 0, 0, 0.85)

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        objectName: "bootCard"
        anchors.centerIn: parent
        width: 360
        height: column.implicitHeight + 48
        radius: 18
        color: KvoTheme.surface
        border.color: KvoTheme.faintBorder
        border.width: 1

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Korvanto"
                color: KvoTheme.green
                font.family: KvoTheme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Black
            }
            Text {
                objectName: "bootStepText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: overlay.text
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
            Rectangle {
                width: parent.width
                height: 6
                color: Qt.rgba(1, 1, 1, 0.08)
                Rectangle {
                    objectName: "bootProgressFill"
                    width: parent.width * Math.max(0, Math.min(1, overlay.progress))
                    height: parent.height
                    color: KvoTheme.green
                    Behavior on width { NumberAnimation { duration: 200 } }
                }
            }
        }
    }
}
