import QtQuick
import Korvanto

// The full-width red "PC" button of the library (power actions of the host PC).
Item {
    id: button
    property var pressedCallback: null
    property bool compact: false

    readonly property bool interactive: typeof pressedCallback === "function"

    implicitWidth: 240
    implicitHeight: compact ? 36 : 54
    opacity: interactive ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: area.containsMouse ? "#2AEF4444" : "#1AEF4444"
        border.color: "#33EF4444"
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    Row {
        anchors.centerIn: parent
        spacing: button.compact ? 8 : 10
        KvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: button.compact ? 18 : 22
            height: width
            name: "power"
            color: "#F87171"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "PC"
            color: "#FCA5A5"
            font.family: KvoTheme.fontFamily
            font.pixelSize: button.compact ? 14 : 17
            font.weight: Font.Black
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
}
