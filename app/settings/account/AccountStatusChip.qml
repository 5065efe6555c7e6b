import QtQuick
import Korvanto

// A small tinted label: green when positive, blue-grey otherwise.
Rectangle {
    id: chip
    objectName: "account-status-chip"
    property string chipLabel: ""
    property bool chipPositive: false
    readonly property color tone: chipPositive ? KvoTheme.green : KvoTheme.grey
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    radius: 8
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.40)
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: chip.chipLabel
        color: chip.tone
        font.family: KvoTheme.fontFamily
        font.pixelSize: 13
        font.bold: true
    }
}
