import QtQuick
import Korvanto

// The pause button of a cut card: solid green while enabled.
Item {
    id: button
    property bool pauseEnabled: true
    property var pressedCallback: null

    implicitWidth: 56
    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: button.pauseEnabled ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.04)
        border.color: button.pauseEnabled ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.09)
        border.width: 1
        Behavior on color { ColorAnimation { duration: 120 } }
        KvoIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: "pause"
            color: button.pauseEnabled ? "black" : KvoTheme.grey
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.pauseEnabled && typeof button.pressedCallback === "function"
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
}
