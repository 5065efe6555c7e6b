import QtQuick
import Korvanto

// Stands in, at its final size, for a view of a later part of the product (the cut studio, the
// QR card, Brimlo, the account pill): a faint dashed frame with the view's name.
Item {
    id: pending
    property string label: ""
    property real cornerRadius: 16

    Rectangle {
        anchors.fill: parent
        radius: pending.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.025)
        border.color: Qt.rgba(1, 1, 1, 0.10)
        border.width: 1
    }
    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: pending.label
        elide: Text.ElideRight
        color: Qt.rgba(1, 1, 1, 0.28)
        font.family: KvoTheme.fontFamily
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1
    }
}
