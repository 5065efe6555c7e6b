import QtQuick
import Korvanto

// The "PLAY" button of a cut card on a glass play surface, lit while enabled.
Item {
    id: button
    property bool playEnabled: true
    property var pressedCallback: null

    implicitWidth: 120
    implicitHeight: 44

    KvoGlassPlaySurface {
        anchors.fill: parent
        active: button.playEnabled
        borderRadius: 12
        Item {
            width: label.implicitWidth
            height: label.implicitHeight
            Text {
                x: 0; y: 1
                textFormat: Text.PlainText
                text: label.text
                font: label.font
                color: Qt.rgba(0, 0, 0, 0.45)
                visible: button.playEnabled
            }
            Text {
                id: label
                text: "PLAY"
                color: button.playEnabled ? "white" : KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                font.letterSpacing: 1
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.playEnabled && typeof button.pressedCallback === "function"
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
}
