import QtQuick
import QtQuick.Controls
import Korvanto

// A square icon button of the timeline's zoom pill. Without pressedCallback it is disabled.
Item {
    id: button
    property string icon: ""
    property string tooltip: ""
    property bool compact: false
    property var pressedCallback: null

    readonly property bool interactive: typeof pressedCallback === "function"

    implicitWidth: compact ? 23 : 27
    implicitHeight: implicitWidth

    KvoIcon {
        anchors.centerIn: parent
        width: button.compact ? 14 : 16
        height: width
        name: button.icon
        color: button.interactive ? "#F2F5FA" : Qt.rgba(0.612, 0.659, 0.729, 0.35)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.interactive
        hoverEnabled: true
        cursorShape: button.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.pressedCallback()
    }
    ToolTip.visible: area.containsMouse && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 400
}
