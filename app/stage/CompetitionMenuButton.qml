import QtQuick
import QtQuick.Controls
import Korvanto

// The stage's menu button: a 52 x 52 square with corner radius 16, a faint white fill and a light
// menu icon, with the tooltip "Menü" / "Menu".
Item {
    id: button
    objectName: "stage-menu-button"
    property var pressedCallback: null
    readonly property string tooltip: KvoLocaleController.english ? "Menu" : "Menü"
    width: 52
    height: 52

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(1, 1, 1, area.pressed ? 0.16 : hover.hovered ? 0.11 : 0.07)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
    KvoIcon {
        anchors.centerIn: parent
        width: 26
        height: 26
        name: "menu"
        color: "#E6EAF2"
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: button.tooltip
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.pressedCallback === "function") button.pressedCallback()
    }
}
