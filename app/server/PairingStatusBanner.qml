import QtQuick
import Korvanto

// The remote-access dialog's state: a dot beside a bold title over a small grey subtitle, tinted
// green while active.
Rectangle {
    id: banner
    property bool active: false
    property string title: ""
    property string subtitle: ""
    implicitHeight: texts.implicitHeight + 24
    radius: 12
    color: active ? Qt.rgba(0.18, 0.75, 0.42, 0.10) : KvoTheme.faintFill
    border.color: active ? Qt.rgba(0.18, 0.75, 0.42, 0.45) : KvoTheme.faintBorder

    Item {
        id: dot
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 11
        Rectangle {
            visible: banner.active
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: Qt.rgba(0.18, 0.75, 0.42, 0.30)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: banner.active ? "#2DBF6C" : Qt.rgba(1, 1, 1, 0.40)
        }
    }
    Column {
        id: texts
        anchors.left: dot.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: banner.title
            wrapMode: Text.WordWrap
            color: banner.active ? KvoTheme.green : KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Black
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: banner.subtitle
            wrapMode: Text.WordWrap
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
}
