import QtQuick
import QtQuick.Controls
import Korvanto

// A round-cornered square icon button of the timeline's footer (back to start). Without
// pressedCallback it is disabled.
Rectangle {
    id: button
    property string icon: ""
    property string label: ""
    property bool compact: false
    property var pressedCallback: null

    readonly property bool interactive: typeof pressedCallback === "function"

    implicitWidth: compact ? 28 : 34
    implicitHeight: implicitWidth
    radius: compact ? 9 : 11
    color: Qt.rgba(1, 1, 1, 0x14 / 255)
    border.width: 1
    border.color: Qt.rgba(0xB7 / 255, 0xC7 / 255, 0xE6 / 255, 0x24 / 255)
    Accessible.role: Accessible.Button
    Accessible.name: label

    KvoIcon {
        anchors.centerIn: parent
        width: button.compact ? 17 : 20
        height: width
        name: button.icon
        color: button.interactive ? "#F2F5FA" : Qt.rgba(0.612, 0.659, 0.729, 0.45)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: label
    ToolTip.delay: 400
}
