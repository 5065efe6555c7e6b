import QtQuick
import Korvanto

// The square tonal icon button of headers. Without pressedCallback it is disabled.
Item {
    id: button
    property string icon: ""
    property var pressedCallback: null
    property bool active: false
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    readonly property bool interactive: typeof pressedCallback === "function"
    readonly property color green: KvoTheme.green

    implicitWidth: metrics.headerButtonSize
    implicitHeight: metrics.headerButtonSize
    opacity: interactive ? 1.0 : 0.45
    Behavior on opacity { NumberAnimation { duration: 120 } }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: button.active ? Qt.rgba(button.green.r, button.green.g, button.green.b, 0.24)
                             : (area.containsMouse && button.interactive ? Qt.rgba(0.55, 0.65, 1, 0.16)
                                                                         : Qt.rgba(0.55, 0.65, 1, 0.09))
        border.width: button.active ? 1 : 0
        border.color: Qt.rgba(button.green.r, button.green.g, button.green.b, 0.62)
        scale: area.pressed ? 0.94 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }
        Behavior on color { ColorAnimation { duration: 120 } }

        KvoIcon {
            anchors.centerIn: parent
            width: button.metrics.headerIconSize
            height: width
            name: button.icon
            color: button.active ? button.green : KvoTheme.grey
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.interactive
        hoverEnabled: true
        cursorShape: button.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.pressedCallback()
    }
}
