import QtQuick
import Korvanto

// The count track's round play button on the glossy play surface.
Item {
    id: button
    objectName: "cadenzoPlayButton"
    property bool active: false
    property var tapCallback: null

    implicitWidth: 48
    implicitHeight: 48

    KvoGlassPlaySurface {
        anchors.fill: parent
        active: button.active
        circle: true
        KvoIcon {
            width: 28
            height: 28
            name: "play"
            color: button.active ? "white" : KvoTheme.grey
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.active && typeof button.tapCallback === "function"
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapCallback()
    }
}
