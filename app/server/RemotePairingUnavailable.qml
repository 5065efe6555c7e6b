import QtQuick
import Korvanto

// In place of the QR code while the server does not run. German only.
Rectangle {
    objectName: "remotePairingUnavailable"
    implicitHeight: column.implicitHeight + 40
    radius: 16
    color: Qt.rgba(0, 0, 0, 0.35)
    border.color: KvoTheme.faintBorder

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        KvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            name: "qrCode"
            color: KvoTheme.grey
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "QR-Code noch nicht verfügbar"
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Der Server konnte auf diesem Gerät noch nicht gestartet werden."
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 12
        }
    }
}
