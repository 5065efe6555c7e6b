import QtQuick
import Korvanto

// A small rounded label: green when active, grey otherwise.
Rectangle {
    id: pill
    property string label: ""
    property bool active: false
    readonly property color tone: active ? KvoTheme.green : KvoTheme.grey
    implicitWidth: text.implicitWidth + 24
    implicitHeight: 28
    radius: 14
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.55)
    Text {
        id: text
        anchors.centerIn: parent
        text: pill.label
        color: pill.active ? KvoTheme.brightGreen : KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
        font.bold: true
    }
}
