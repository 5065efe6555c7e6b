import QtQuick
import Korvanto

// A small badge that marks a menu entry ("F11", "Live", "AN").
Rectangle {
    id: badge
    property string label: ""
    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 6
    radius: 7
    color: Qt.rgba(1, 1, 1, 0.06)
    border.color: Qt.rgba(1, 1, 1, 0.12)
    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.label
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 10
        font.weight: Font.Black
        font.letterSpacing: 0.4
    }
}
