import QtQuick
import Korvanto

// A rounded box of the edit dialog: a header row (icon and title) and its content below.
Rectangle {
    id: section
    property string icon: ""
    property string title: ""
    default property alias content: body.data
    radius: 18
    color: Qt.rgba(1, 1, 1, 0.035)
    border.color: Qt.rgba(1, 1, 1, 0.08)
    implicitHeight: header.height + body.childrenRect.height + 44

    Row {
        id: header
        x: 16
        y: 14
        width: section.width - 32
        spacing: 10
        KvoIcon {
            width: 20
            height: 20
            name: section.icon
            color: KvoTheme.primary
        }
        Text {
            width: parent.width - 30
            textFormat: Text.PlainText
            text: section.title
            elide: Text.ElideRight
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 16
            font.bold: true
        }
    }
    Column {
        id: body
        x: 16
        anchors.top: header.bottom
        anchors.topMargin: 14
        width: section.width - 32
        spacing: 12
    }
}
