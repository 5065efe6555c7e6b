import QtQuick
import Korvanto

// A full-width button with an icon and a label: filled green when primary, else tonal. Disabled
// without pressedCallback.
Item {
    id: button
    property string icon: ""
    property string label: ""
    property bool primary: false
    property bool tonal: false
    property var pressedCallback: null
    readonly property bool interactive: typeof pressedCallback === "function"

    implicitHeight: 48
    opacity: interactive ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: button.primary ? "#FF2DBF6C" : (area.containsMouse && button.interactive ? Qt.rgba(1, 1, 1, 0.09)
                                                                                        : Qt.rgba(1, 1, 1, 0.05))
        border.color: button.primary ? "transparent" : Qt.rgba(1, 1, 1, 0.10)
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 20)
        spacing: 9
        KvoIcon {
            id: iconItem
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: button.icon
            color: button.primary ? "black" : "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, button.width - 20 - 29)
            textFormat: Text.PlainText
            text: button.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: button.primary ? "black" : "white"
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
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
