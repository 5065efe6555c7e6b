import QtQuick
import Korvanto

// A pill button of the stage's control row, at least 48 high: gold when highlighted, faint white
// when enabled, almost transparent without a callback.
Item {
    id: button
    property string label: ""
    property var pressedCallback: null
    property bool highlighted: false

    readonly property bool active: typeof pressedCallback === "function"
    implicitWidth: Math.max(120, text.implicitWidth + 40)
    implicitHeight: 52
    height: Math.max(48, implicitHeight)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: !button.active ? Qt.rgba(1, 1, 1, 0.02)
             : button.highlighted ? Qt.rgba(0xF0 / 255, 0xC4 / 255, 0x5A / 255, 0.2)
             : Qt.rgba(1, 1, 1, area.pressed ? 0.12 : 0.07)
        border.width: 1
        border.color: !button.active ? Qt.rgba(1, 1, 1, 0.05)
                    : button.highlighted ? "#F0C45A" : Qt.rgba(1, 1, 1, 0.12)
    }
    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        font.family: KvoTheme.fontFamily
        font.pixelSize: 17
        font.weight: Font.Black
        font.letterSpacing: 0.6
        color: !button.active ? Qt.rgba(0.95, 0.96, 0.98, 0.3)
             : button.highlighted ? "#FBE7B0" : "#F2F5FA"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.pressedCallback()
    }
}
