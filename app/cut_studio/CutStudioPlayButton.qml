import QtQuick
import QtQuick.Controls
import Korvanto

// PLAY/PAUSE of the timeline's footer on the glossy play surface; grey and deaf to taps unless
// controlEnabled.
Item {
    id: button
    objectName: "cut-studio-play-pause"
    property bool playing: false
    property bool compact: false
    property bool controlEnabled: false
    property var pressedCallback: null

    readonly property color content: controlEnabled ? "white" : KvoTheme.grey

    implicitWidth: compact ? 88 : 126
    implicitHeight: compact ? 36 : 46

    KvoGlassPlaySurface {
        anchors.fill: parent
        active: button.controlEnabled
        borderRadius: 12
        Row {
            spacing: 6
            KvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: button.compact ? 20 : 24
                height: width
                name: button.playing ? "pause" : "play"
                color: button.content
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.playing ? "PAUSE" : "PLAY"
                color: button.content
                font.family: KvoTheme.fontFamily
                font.pixelSize: button.compact ? 11 : 13
                font.weight: Font.Black
                font.letterSpacing: 0.8
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.controlEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.controlEnabled && typeof button.pressedCallback === "function") button.pressedCallback()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: playing ? "Pause" : "Abspielen"
    ToolTip.delay: 400
}
