import QtQuick
import Korvanto

// The pink pill button of headers. Without pressedCallback it is disabled.
Item {
    id: button
    property string label: ""
    property var pressedCallback: null
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    readonly property bool interactive: typeof pressedCallback === "function"

    implicitWidth: text.implicitWidth + 2 * metrics.primaryButtonHorizontalPadding
    implicitHeight: Math.max(metrics.primaryButtonHeight, text.implicitHeight + 2 * metrics.primaryButtonVerticalPadding)
    opacity: interactive ? 1.0 : 0.45

    KvoSoftShadow {
        anchors.fill: pill
        radius: pill.radius
        color: KvoTheme.primary
        strength: button.interactive ? 0.35 : 0
        blur: 16
        offsetY: 4
        layers: 5
    }
    Rectangle {
        id: pill
        anchors.fill: parent
        radius: height / 2
        color: area.containsMouse && button.interactive ? Qt.lighter(KvoTheme.primary, 1.08) : KvoTheme.primary
        scale: area.pressed ? 0.97 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }
        Text {
            id: text
            anchors.centerIn: parent
            text: button.label
            color: "white"
            font.family: KvoTheme.fontFamily
            font.bold: true
            font.pixelSize: 14
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressedCallback()
    }
}
