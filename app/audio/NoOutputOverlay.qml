import QtQuick
import Korvanto

// The warning while the main or the count-track volume is 0 (German only, on both pages). It lets
// every pointer event through.
Item {
    id: overlay
    objectName: "noOutputOverlay"
    enabled: false

    Column {
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 84
            height: 84
            radius: 42
            color: Qt.rgba(0.94, 0.27, 0.27, 0.88)
            KvoIcon {
                anchors.centerIn: parent
                width: 44
                height: 44
                name: "volumeOff"
                color: "white"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Zur Zeit keine Ausgabe"
            color: "white"
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.6)
            font.family: KvoTheme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Black
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Lautstärke ist auf 0%"
            color: KvoTheme.textOnSurface
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.6)
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
    }
}
