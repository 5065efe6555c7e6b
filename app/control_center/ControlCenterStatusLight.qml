import QtQuick
import Korvanto

// The server light: amber while pending, green when active, red otherwise, with a soft glow.
Item {
    id: light
    property bool active: false
    property bool pending: false
    readonly property color tone: pending ? "#FFC857" : active ? "#2DBF6C" : "#DD5648"
    implicitWidth: 12
    implicitHeight: 12

    Rectangle {
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 11
        color: Qt.rgba(light.tone.r, light.tone.g, light.tone.b, 0.35)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: light.tone
    }
}
