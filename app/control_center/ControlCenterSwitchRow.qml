import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// A setting with a title, a subtitle and a switch at the right; a toggle reports the new value.
Item {
    id: row
    property string title: ""
    property string subtitle: ""
    property bool checked: false
    property var toggledCallback: null
    implicitHeight: Math.max(texts.implicitHeight, 32) + 8

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            wrapMode: Text.WordWrap
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: row.subtitle
            wrapMode: Text.WordWrap
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
    Switch {
        id: toggle
        objectName: row.objectName.length > 0 ? row.objectName + "-switch" : ""
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        onToggled: {
            const value = checked
            checked = Qt.binding(function() { return row.checked })
            if (typeof row.toggledCallback === "function")
                row.toggledCallback(value)
        }
        indicator: Rectangle {
            implicitWidth: 46
            implicitHeight: 26
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: 13
            color: toggle.checked ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.12)
            border.color: toggle.checked ? KvoTheme.brightGreen : Qt.rgba(1, 1, 1, 0.18)
            Rectangle {
                x: toggle.checked ? parent.width - width - 3 : 3
                y: 3
                width: 20
                height: 20
                radius: 10
                color: "white"
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
}
