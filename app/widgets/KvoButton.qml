import QtQuick
import Korvanto

// A dialog button with an optional icon: filled in `fillColor`, or tonal (a faint fill) when
// `tonal` is set. A disabled button is dimmed and takes no taps.
Item {
    id: button
    property string label: ""
    property string icon: ""
    property bool tonal: false
    property color fillColor: KvoTheme.green
    // The label and icon on a filled button.
    property color textColor: "white"
    property var callback: null
    property bool highlighted: false

    readonly property real iconSpace: icon.length > 0 ? 28 : 0
    implicitWidth: labelText.implicitWidth + iconSpace + 36
    implicitHeight: 48
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: button.tonal ? (button.highlighted ? Qt.rgba(0.18, 0.75, 0.42, 0.24)
                                                  : (area.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0.06)))
                            : (area.containsMouse ? Qt.lighter(button.fillColor, 1.08) : button.fillColor)
        border.color: button.tonal ? (button.highlighted ? KvoTheme.green : Qt.rgba(1, 1, 1, 0.10))
                                   : Qt.lighter(button.fillColor, 1.15)
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            KvoIcon {
                visible: button.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: button.icon
                color: button.tonal ? (button.highlighted ? KvoTheme.green : KvoTheme.textOnSurface) : button.textColor
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                // Never wider than the button leaves room for; cut with an ellipsis.
                width: Math.max(0, Math.min(implicitWidth, button.width - 24 - button.iconSpace))
                textFormat: Text.PlainText
                text: button.label
                elide: Text.ElideRight
                maximumLineCount: 1
                color: button.tonal ? KvoTheme.textOnSurface : button.textColor
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.callback === "function") button.callback()
    }
}
