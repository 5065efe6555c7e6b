import QtQuick
import Korvanto

// The floating notice while a list is in its edit mode.
Item {
    id: notice
    readonly property bool english: KvoLocaleController.english
    implicitWidth: 340
    implicitHeight: Math.max(48, text.implicitHeight + 24)

    KvoSoftShadow {
        anchors.fill: parent
        radius: 16
        strength: 0.6
        blur: 20
        offsetY: 8
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0.02, 0.025, 0.04, 0.90)
        border.color: "white"
        border.width: 1.4
    }
    Row {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        KvoIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: "edit"
            color: "white"
        }
        Text {
            id: text
            width: parent.width - icon.width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: notice.english ? "Edit mode active - playback locked" : "Bearbeitungsmodus aktiv - Wiedergabe gesperrt"
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Black
        }
    }
}
