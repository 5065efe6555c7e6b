import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The cuts panel's header button "Neu": a tonal pill, green with black content while enabled.
// Without pressedCallback it is disabled.
Item {
    id: button
    objectName: "new-segment"
    property var pressedCallback: null
    property var metrics: KvoLayout.metrics(Window.width, Window.height)

    readonly property bool interactive: typeof pressedCallback === "function"
    readonly property bool phoneLandscape: metrics.layoutClass === "phoneLandscape"
    readonly property color content: interactive ? "black" : KvoTheme.grey

    implicitWidth: row.implicitWidth + 2 * (phoneLandscape ? 10 : 16)
    implicitHeight: Math.max(phoneLandscape ? 28 : 36, row.implicitHeight + 2 * (phoneLandscape ? 4 : 6))

    Rectangle {
        anchors.fill: parent
        radius: 99
        color: !button.interactive ? Qt.rgba(1, 1, 1, 0.06)
                                   : (area.containsMouse ? Qt.lighter(KvoTheme.green, 1.08) : KvoTheme.green)
        scale: area.pressed ? 0.97 : 1.0
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: button.metrics.headerIconSize
            height: width
            name: "add"
            color: button.content
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Neu"
            color: button.content
            font.family: KvoTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.interactive) button.pressedCallback()
        ToolTip.visible: containsMouse
        ToolTip.delay: 400
        ToolTip.text: "Neuen Cut anlegen"
    }
}
