import QtQuick
import Korvanto

// A section heading of the account page: icon and title.
Row {
    id: title
    property string sectionTitle: ""
    property string sectionIcon: ""
    spacing: 10
    KvoIcon {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        name: title.sectionIcon
        color: KvoTheme.primary
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: title.sectionTitle
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 17
        font.bold: true
    }
}
