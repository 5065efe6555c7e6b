import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// A status shown as a dot that expands into a short label on mouse hover or on a first touch tap;
// a second touch tap (or any mouse click) runs the action.
Item {
    id: pill
    property string label: ""
    property string tooltip: ""
    property Component leading: null
    property color labelColor: KvoTheme.textOnSurface
    property color backgroundColor: Qt.rgba(1, 1, 1, 0.05)
    property color borderColor: Qt.rgba(1, 1, 1, 0.10)
    property bool collapsible: false
    property var tapCallback: null
    property real horizontalPadding: 10
    property real verticalPadding: 8
    property real cornerRadius: 16
    // The widest the pill grows; a longer label is cut with an ellipsis.
    property real maximumWidth: 100000
    property KvoUiClock clock: null

    readonly property alias logic: logic
    readonly property bool detailsVisible: logic.detailsVisible

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: row.implicitHeight + 2 * verticalPadding
    width: implicitWidth
    height: implicitHeight
    Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    clip: true

    Accessible.role: logic.interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: label

    KvoCollapsiblePillState {
        id: logic
        collapsible: pill.collapsible
        hasAction: typeof pill.tapCallback === "function"
        clock: pill.clock
    }
    Rectangle {
        anchors.fill: parent
        radius: pill.cornerRadius
        color: pill.backgroundColor
        border.color: pill.borderColor
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        Loader {
            id: leadingLoader
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: pill.leading
        }
        Text {
            objectName: "statusPillLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, pill.maximumWidth - 2 * pill.horizontalPadding
                                                       - leadingLoader.width - row.spacing))
            visible: logic.detailsVisible
            textFormat: Text.PlainText
            text: pill.label
            color: pill.labelColor
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Black
        }
    }
    HoverHandler {
        id: hover
        cursorShape: logic.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onHoveredChanged: logic.setHovered(hovered)
    }
    TapHandler {
        enabled: logic.interactive
        onPressedChanged: if (pressed && point.device) logic.pointerDown(point.device.type, point.device.pointerType)
        onTapped: {
            if (logic.handleTap() && typeof pill.tapCallback === "function")
                pill.tapCallback()
        }
    }
    // The tooltip may carry a host's status with its name: plain text.
    KvoToolTip {
        visible: hover.hovered && pill.tooltip !== ""
        text: pill.tooltip
        delay: 500
    }
}
