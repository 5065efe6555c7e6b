import QtQuick
import Korvanto

// The timeline's zoom pill: out, the window length (not in compact), in.
Rectangle {
    id: pill
    property bool compact: false
    property real windowMs: 40000
    property bool canZoomOut: false
    property bool canZoomIn: false
    property var zoomOutCallback: null
    property var zoomInCallback: null

    implicitWidth: row.implicitWidth
    implicitHeight: compact ? 23 : 27
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0x12 / 255)
    border.width: 1
    border.color: Qt.rgba(0xB7 / 255, 0xC7 / 255, 0xE6 / 255, 0x24 / 255)

    component Separator: Rectangle {
        width: 1
        height: 13
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(0xB7 / 255, 0xC7 / 255, 0xE6 / 255, 0x24 / 255)
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        CutStudioZoomButton {
            objectName: "cut-studio-zoom-out"
            icon: "zoomOut"
            tooltip: "Aus der Zeitleiste herauszoomen"
            compact: pill.compact
            pressedCallback: pill.canZoomOut ? pill.zoomOutCallback : null
        }
        Separator { visible: !pill.compact }
        Text {
            objectName: "cut-studio-zoom-window"
            visible: !pill.compact
            width: 39
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: KvoCutStudioTimelineRules.zoomWindowLabel(pill.windowMs)
            color: KvoTheme.grey
            // The theme's font has digits of one width, so the label does not jitter.
            font.family: KvoTheme.fontFamily
            font.pixelSize: 9
            font.weight: Font.ExtraBold
        }
        Separator { visible: !pill.compact }
        CutStudioZoomButton {
            objectName: "cut-studio-zoom-in"
            icon: "zoomIn"
            tooltip: "In die Zeitleiste hineinzoomen"
            compact: pill.compact
            pressedCallback: pill.canZoomIn ? pill.zoomInCallback : null
        }
    }
}
