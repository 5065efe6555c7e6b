import QtQuick
import Korvanto

// A small square entry of the library menu: an icon over its caption. Dimmed and inert without
// tapCallback.
Item {
    id: chip
    property string icon: ""
    property string caption: ""
    property bool destructive: false
    property var tapCallback: null
    readonly property bool interactive: typeof tapCallback === "function"

    width: 64
    height: 64
    opacity: interactive ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: chip.destructive ? Qt.rgba(0.94, 0.27, 0.27, 0.12) : Qt.rgba(1, 1, 1, 0.05)
        border.color: chip.destructive ? Qt.rgba(0.94, 0.27, 0.27, 0.35) : Qt.rgba(1, 1, 1, 0.09)
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 6
        spacing: 4
        KvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 20
            height: 20
            name: chip.icon
            color: chip.destructive ? "#F87171" : "white"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: chip.caption
            elide: Text.ElideRight
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 9
            font.bold: true
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: chip.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapCallback()
    }
}
