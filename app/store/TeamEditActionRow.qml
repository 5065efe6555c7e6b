import QtQuick
import Korvanto

// A tappable row of the team dialogs: icon, title and a one-line subtitle. Without tapCallback the
// row does nothing and its icon is grey; with it the icon is green.
Item {
    id: row
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property var tapCallback: null
    readonly property bool interactive: typeof tapCallback === "function"

    implicitHeight: 60
    implicitWidth: 280

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: area.containsMouse && row.interactive ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    KvoIcon {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        name: row.icon
        color: row.interactive ? KvoTheme.green : KvoTheme.grey
    }
    Column {
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            objectName: "subtitle"
            width: parent.width
            textFormat: Text.PlainText
            text: row.subtitle
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapCallback()
    }
}
