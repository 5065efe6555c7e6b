import QtQuick
import Korvanto

// A label in grey on the left and its value in bold at the end.
Item {
    id: row
    property string rowLabel: ""
    property string rowValue: ""
    implicitHeight: Math.max(label.implicitHeight, value.implicitHeight) + 8
    Text {
        id: label
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width * 0.45)
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: row.rowLabel
        color: KvoTheme.grey
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
    }
    Text {
        id: value
        objectName: "account-value"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width - label.width - 16)
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        // A value from the account's server may hold line breaks: one line, as a space.
        text: row.rowValue.replace(/[\r\n\u2028\u2029]+/g, " ")
        color: KvoTheme.textOnSurface
        font.family: KvoTheme.fontFamily
        font.pixelSize: 14
        font.bold: true
    }
}
