import QtQuick
import Korvanto

// The play button of an extra-track row. It sits in a scrolling list, so a press whose finger
// moved away (KvoWidePlayTapFilter) is no tap. Disabled, it ignores pointers.
Rectangle {
    id: button
    objectName: "competition-wide-play-button"

    property var pressedCallback: null
    readonly property bool active: enabled && typeof pressedCallback === "function"
    readonly property alias tapFilter: filter

    radius: Math.min(0.32 * height, 16)
    color: active ? "#2DBF6C" : Qt.rgba(1, 1, 1, 0.05)
    Behavior on color { ColorAnimation { duration: 180 } }

    KvoWidePlayTapFilter { id: filter }

    KvoIcon {
        anchors.centerIn: parent
        width: button.height >= 48 ? 32 : 24
        height: width
        name: "play"
        color: button.active ? "black" : Qt.rgba(1, 1, 1, 0.28)
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.active
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: function(mouse) { filter.pointerDown(mouse.x, mouse.y) }
        onPositionChanged: function(mouse) { filter.pointerMove(mouse.x, mouse.y) }
        onClicked: {
            if (filter.acceptsTap() && typeof button.pressedCallback === "function") {
                button.pressedCallback()
            }
        }
    }
}
