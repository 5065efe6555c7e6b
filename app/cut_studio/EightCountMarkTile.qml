import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The "1" tile of both eight-count controls. It marks at the moment of touch (see
// KvoEightCountMarkTap); while marking is disabled it has no handler and is grey.
Item {
    id: tile
    objectName: "eight-count-side-mark"
    property bool markEnabled: false
    property var markCallback: null
    property real numberSize: 42
    property string label: ""
    property string status: ""
    property string tooltip: ""
    property string accessibleName: ""
    readonly property alias markTap: tap
    readonly property color violet: "#B98CFF"

    activeFocusOnTab: markEnabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: tap.tapCompleted()
    Keys.onSpacePressed: tap.tapCompleted()
    Keys.onReturnPressed: tap.tapCompleted()
    ToolTip.visible: tooltip.length > 0 && area.containsMouse
    ToolTip.text: tooltip
    ToolTip.delay: 600

    KvoEightCountMarkTap {
        id: tap
        enabled: tile.markEnabled && typeof tile.markCallback === "function"
        onMarkRequested: tile.markCallback()
    }

    KvoSoftShadow {
        anchors.fill: parent
        radius: 18
        color: tile.violet
        strength: tile.markEnabled ? 0.28 : 0
        blur: 16
        offsetY: 0
        layers: 5
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: tile.markEnabled ? Qt.rgba(0.725, 0.549, 1, area.pressed ? 0.30 : 0.18) : Qt.rgba(1, 1, 1, 0.03)
        border.width: 1.4
        border.color: tile.markEnabled ? tile.violet : Qt.rgba(0.612, 0.659, 0.729, 0.35)
        Behavior on color { ColorAnimation { duration: 90 } }
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
    Row {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "1"
            color: tile.markEnabled ? tile.violet : KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: tile.numberSize
            font.weight: Font.Black
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "eight-count-mark-label"
                textFormat: Text.PlainText
                text: tile.label
                color: tile.markEnabled ? KvoTheme.textOnSurface : KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Black
                font.letterSpacing: 1
            }
            Text {
                objectName: "eight-count-mark-status"
                visible: text.length > 0
                textFormat: Text.PlainText
                text: tile.status
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 11
            }
        }
    }
    // Presses count on touch; a release outside the tile or a taken-over press only ends the press.
    MouseArea {
        id: area
        objectName: "eight-count-mark-area"
        anchors.fill: parent
        enabled: tap.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: tap.pointerDown()
        onClicked: tap.tapCompleted()
        onReleased: function(mouse) { if (!containsMouse) tap.tapCancelled() }
        onCanceled: tap.tapCancelled()
    }
}
