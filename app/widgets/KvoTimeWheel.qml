import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// One wheel of the time picker: values 0 .. count - 1 written with two digits; the middle entry
// is magnified by 1.06.
Tumbler {
    id: wheel
    property string caption: ""
    property real entrySize: 20
    visibleItemCount: 3

    background: Rectangle {
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.03)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 6
            height: wheel.availableHeight / wheel.visibleItemCount
            radius: 10
            color: Qt.rgba(0x2D / 255, 0xBF / 255, 0x6C / 255, 0.14)
            border.color: Qt.rgba(0x2D / 255, 0xBF / 255, 0x6C / 255, 0.45)
        }
    }
    delegate: Text {
        readonly property real distance: Math.abs(Tumbler.displacement)
        textFormat: Text.PlainText
        text: (modelData < 10 ? "0" : "") + modelData
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: distance < 0.5 ? KvoTheme.textOnSurface : KvoTheme.grey
        opacity: Math.max(0.25, 1.0 - distance * 0.55)
        scale: distance < 0.5 ? 1.06 : 1.0
        font.family: KvoTheme.fontFamily
        font.pixelSize: wheel.entrySize
        font.weight: distance < 0.5 ? Font.Black : Font.Bold
    }
}
