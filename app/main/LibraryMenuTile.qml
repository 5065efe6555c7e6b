import QtQuick
import Korvanto

// A row of the library menu: leading icon (or emoji), caption and an optional badge. Dimmed and
// inert without tapCallback.
Item {
    id: tile
    property string icon: ""
    property string emoji: ""
    property color iconColor: "white"
    property string caption: ""
    property string badge: ""
    property var tapCallback: null
    readonly property bool interactive: typeof tapCallback === "function"

    implicitHeight: 52
    opacity: interactive ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: area.containsMouse && tile.interactive ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
    Item {
        id: lead
        x: 8
        width: 28
        height: parent.height
        KvoIcon {
            visible: tile.emoji === ""
            anchors.centerIn: parent
            width: 22
            height: 22
            name: tile.icon
            color: tile.iconColor
        }
        Text {
            visible: tile.emoji !== ""
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: tile.emoji
            // The colour emoji font, so that no plain text font draws its own black glyph.
            font.family: "Noto Color Emoji"
            font.pixelSize: 19
        }
    }
    Text {
        objectName: "libraryMenuTileCaption"
        anchors.left: lead.right
        anchors.leftMargin: 12
        // Without a badge the caption reaches to the tile's edge.
        anchors.right: badgeBox.visible ? badgeBox.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: tile.caption
        elide: Text.ElideRight
        color: "white"
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.bold: true
    }
    ShortcutBadge {
        id: badgeBox
        visible: tile.badge !== ""
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        label: tile.badge
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: tile.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapCallback()
    }
}
