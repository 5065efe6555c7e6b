import QtQuick
import Korvanto

// A dialog button: pink when primary, a faint tonal button otherwise.
Item {
    id: button
    property string label: ""
    property bool primary: false
    property var callback: null

    implicitWidth: text.implicitWidth + 36
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: button.primary ? (area.containsMouse ? Qt.lighter(KvoTheme.primary, 1.08) : KvoTheme.primary)
                              : (area.containsMouse ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(1, 1, 1, 0.05))
        border.color: button.primary ? Qt.lighter(KvoTheme.primary, 1.15) : Qt.rgba(1, 1, 1, 0.10)
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
        Text {
            id: text
            anchors.centerIn: parent
            text: button.label
            color: button.primary ? "white" : KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.callback === "function") button.callback()
    }
}
