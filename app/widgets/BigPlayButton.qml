import QtQuick
import Korvanto

// The large play button of the main deck on a glass play surface, lit while enabled.
Item {
    id: button
    objectName: "bigPlayButton"
    property bool playEnabled: true
    property var pressedCallback: null
    property real size: 100

    readonly property int iconSize: KvoControlRules.bigPlayIconSize(size)
    readonly property real cornerRadius: KvoControlRules.bigPlayCornerRadius(size)

    implicitWidth: 2.2 * size
    implicitHeight: size

    KvoGlassPlaySurface {
        anchors.fill: parent
        active: button.playEnabled
        borderRadius: button.cornerRadius
        scale: area.pressed ? 0.98 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }

        Item {
            width: button.iconSize
            height: button.iconSize
            // The soft white glow of the enabled icon.
            Repeater {
                model: button.playEnabled ? 3 : 0
                KvoIcon {
                    anchors.centerIn: parent
                    width: button.iconSize + 6 * (index + 1)
                    height: width
                    name: "play"
                    color: Qt.rgba(1, 1, 1, 0.07)
                }
            }
            KvoIcon {
                objectName: "bigPlayIcon"
                anchors.fill: parent
                name: "play"
                color: button.playEnabled ? "white" : KvoTheme.grey
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.playEnabled && typeof button.pressedCallback === "function"
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
}
