import QtQuick
import Korvanto

// A green dot with a ring that pulses once when shown and once for every new pulseKey.
Item {
    id: dot
    property int pulseKey: 0
    width: 15
    height: 15

    onPulseKeyChanged: pulse.restart()
    Component.onCompleted: pulse.start()

    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: 15
        height: 15
        radius: 7.5
        color: Qt.rgba(0.176, 0.749, 0.424, 0.45)
        opacity: Math.max(0, Math.min(0.7, 1.9 - scale))
        NumberAnimation on scale {
            id: pulse
            objectName: "heartbeatPulse"
            running: false
            from: 1.0
            to: 1.75
            duration: 650
            easing.type: Easing.OutCubic
        }
    }
    KvoSoftShadow { anchors.fill: core; radius: 4.5; color: KvoTheme.green; strength: 0.6; blur: 6; offsetY: 0; layers: 3 }
    Rectangle {
        id: core
        anchors.centerIn: parent
        width: 9
        height: 9
        radius: 4.5
        color: KvoTheme.green
    }
}
