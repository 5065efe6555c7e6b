import QtQuick
import Korvanto

// An empty list of the account page: the group-off icon and a grey text.
Rectangle {
    id: empty
    objectName: "account-empty-state"
    property string emptyText: ""
    implicitHeight: label.implicitHeight + 32
    radius: 8
    color: KvoTheme.faintFill
    border.color: KvoTheme.faintBorder
    KvoIcon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: "groupOff"
        color: KvoTheme.grey
    }
    Text {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: empty.emptyText
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
    }
}
