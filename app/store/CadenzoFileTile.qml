import QtQuick
import Korvanto

// One file of the count-track picker: tap to choose it, the button to listen to it.
Item {
    id: tile
    property var entry: ({})
    property bool previewing: false
    property var previewCallback: null
    property var selectCallback: null
    objectName: "cadenzo-tile-" + entry.name
    implicitHeight: 64

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: area.containsMouse ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
        border.color: tile.previewing ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.08)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.selectCallback(tile.entry)
    }
    KvoIcon {
        id: note
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: "musicNote"
        color: KvoTheme.primary
    }
    Column {
        anchors.left: note.right
        anchors.leftMargin: 12
        anchors.right: previewButton.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.entry.name
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.entry.relativePath
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
    HeaderIconButton {
        id: previewButton
        objectName: "cadenzo-preview"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        icon: tile.previewing ? "stop" : "play"
        active: tile.previewing
        property string tooltip: tile.previewing ? "Vorhören stoppen" : "Vorhören"
        pressedCallback: function() { tile.previewCallback(tile.entry) }
    }
}
