import QtQuick
import Korvanto

// A round transport button. Enabled when it has a tap or a double-tap callback; with a
// double-tap callback a single tap waits for the double-tap interval before it runs. Without one,
// every tap runs, also a quick second one on the same spot.
Item {
    id: button
    property string icon: ""
    property real size: 56
    property var pressedCallback: null
    property var doubleTapCallback: null
    property bool highlighted: false

    readonly property bool hasPressed: typeof pressedCallback === "function"
    readonly property bool hasDoubleTap: typeof doubleTapCallback === "function"
    readonly property var look: KvoControlRules.roundButton(icon, highlighted, hasPressed, hasDoubleTap)

    width: size
    height: size
    opacity: look.opacity
    Behavior on opacity { NumberAnimation { duration: 120 } }

    KvoSoftShadow {
        anchors.fill: parent
        radius: width / 2
        color: button.look.glow
        strength: button.look.state === "restartHighlight" ? 1 : 0
        blur: 18
        offsetY: 0
        layers: 6
    }
    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        color: button.look.fill
        border.color: button.look.border
        border.width: 1
        Behavior on color { ColorAnimation { duration: 120 } }
        scale: tap.pressed ? 0.95 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    // Splash: a soft disc of radius 0.55 x size while pressed.
    Rectangle {
        anchors.centerIn: parent
        width: 1.1 * button.size
        height: width
        radius: width / 2
        color: Qt.rgba(1, 1, 1, 0.08)
        opacity: tap.pressed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    KvoIcon {
        anchors.centerIn: parent
        width: 0.52 * button.size
        height: width
        name: button.icon
        color: button.look.icon
    }
    Timer {
        id: singleTapDelay
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: if (button.hasPressed) button.pressedCallback()
    }
    TapHandler {
        id: tap
        enabled: button.hasPressed || button.hasDoubleTap
        onTapped: (eventPoint, buttons) => {
            if (!button.hasDoubleTap) {
                if (button.hasPressed)
                    button.pressedCallback()
            } else if (tapCount === 1) {
                singleTapDelay.restart()
            }
        }
        onDoubleTapped: {
            singleTapDelay.stop()
            if (button.hasDoubleTap)
                button.doubleTapCallback()
        }
    }
    HoverHandler {
        enabled: button.hasPressed || button.hasDoubleTap
        cursorShape: Qt.PointingHandCursor
    }
}
