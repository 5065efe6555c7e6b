import QtQuick
import Korvanto

// The filled pill button of headers, in the theme's primary button colour. Without
// pressedCallback it is disabled and grey.
Item {
    id: button
    property string label: ""
    property var pressedCallback: null
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    readonly property bool interactive: typeof pressedCallback === "function"

    implicitWidth: text.implicitWidth + 2 * metrics.primaryButtonHorizontalPadding
    implicitHeight: Math.max(metrics.primaryButtonHeight, text.implicitHeight + 2 * metrics.primaryButtonVerticalPadding)

    KvoSoftShadow {
        anchors.fill: pill
        radius: pill.radius
        color: KvoTheme.buttonPrimary
        strength: button.interactive ? 0.35 : 0
        blur: 16
        offsetY: 4
        layers: 5
    }
    Rectangle {
        id: pill
        objectName: "headerPrimaryButtonPill"
        anchors.fill: parent
        radius: height / 2
        color: !button.interactive ? KvoTheme.buttonDisabledFill
             : area.containsMouse ? Qt.lighter(KvoTheme.buttonPrimary, 1.08) : KvoTheme.buttonPrimary
        border.color: button.interactive ? "transparent" : KvoTheme.buttonDisabledBorder
        scale: area.pressed ? 0.97 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }
        Text {
            id: text
            objectName: "headerPrimaryButtonLabel"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.label
            color: button.interactive ? KvoTheme.buttonPrimaryText : KvoTheme.buttonDisabledText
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
