import QtQuick
import Korvanto

// A red pill "Gesperrt" / "Locked": another remote is the master.
Rectangle {
    id: badge
    objectName: "stage-locked-badge"
    readonly property string label: KvoLocaleController.english ? "Locked" : "Gesperrt"
    width: text.implicitWidth + 36
    height: 32
    radius: height / 2
    color: Qt.rgba(0.94, 0.27, 0.27, 0.18)
    border.width: 1
    border.color: Qt.rgba(0.94, 0.27, 0.27, 0.7)
    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.label
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Black
        font.letterSpacing: 1.2
        color: "#FFB4B4"
    }
}
