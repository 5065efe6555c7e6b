import QtQuick
import Korvanto

// A group title of the settings: green icon, the title and a thin line filling the rest.
Item {
    id: header
    property string icon: ""
    property string title: ""
    implicitHeight: 24

    KvoIcon {
        id: headerIcon
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        name: header.icon
        color: KvoTheme.green
    }
    Text {
        id: headerTitle
        anchors.verticalCenter: parent.verticalCenter
        x: 26
        textFormat: Text.PlainText
        text: header.title
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Black
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: headerTitle.x + headerTitle.implicitWidth + 12
        width: Math.max(0, header.width - x)
        height: 1
        color: KvoTheme.faintBorder
    }
}
