import QtQuick
import Korvanto

// A centred status line: a 10 px dot (green with a glow when active, faint white otherwise) and,
// 8 after it, the text in small grey letters.
Item {
    id: row
    property string text: ""
    property bool active: false
    implicitWidth: dot.width + 8 + label.implicitWidth
    implicitHeight: Math.max(18, label.implicitHeight)

    Row {
        anchors.centerIn: parent
        spacing: 8
        Item {
            id: dot
            width: 10
            height: 10
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                visible: row.active
                anchors.centerIn: parent
                width: 18
                height: 18
                radius: 9
                color: Qt.rgba(0.18, 0.75, 0.42, 0.30)
            }
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: row.active ? "#2DBF6C" : Qt.rgba(1, 1, 1, 0.25)
            }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: row.text
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
}
