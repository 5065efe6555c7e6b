import QtQuick
import QtQuick.Controls
import Korvanto

// The timeline's eight-count pill: its own "1" button with a caption (when shown), the count of
// anchors with the estimated block length, undo and clear. controlEnabled governs the "1" only;
// undo and clear always work.
Rectangle {
    id: pill
    objectName: "cut-studio-eight-count-control"
    property var anchorsMs: []
    property bool compact: false
    property bool controlEnabled: false
    property bool showMarkButton: false
    property var markCallback: null
    property var undoCallback: null
    property var clearCallback: null

    readonly property bool hasAnchors: anchorsMs.length > 0
    readonly property color violet: "#B98CFF"
    readonly property string caption: KvoCutStudioTimelineRules.eightCountCaption(anchorsMs, compact, showMarkButton)

    implicitHeight: compact ? 28 : 34
    implicitWidth: row.implicitWidth + (row.implicitWidth > 0 ? (compact ? 12 : 16) : 0)
    radius: height / 2
    color: hasAnchors ? Qt.rgba(violet.r, violet.g, violet.b, 0.14) : Qt.rgba(1, 1, 1, 0x14 / 255)
    border.width: 1
    border.color: hasAnchors ? Qt.rgba(violet.r, violet.g, violet.b, 0.65)
                             : Qt.rgba(0xB7 / 255, 0xC7 / 255, 0xE6 / 255, 0x24 / 255)

    component PillIconButton: Item {
        id: iconButton
        property string icon: ""
        property string tooltip: ""
        property var pressedCallback: null
        width: pill.compact ? 24 : 28
        height: pill.height
        KvoIcon {
            anchors.centerIn: parent
            width: 15
            height: 15
            name: iconButton.icon
            color: pill.violet
        }
        MouseArea {
            id: iconArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: if (typeof iconButton.pressedCallback === "function") iconButton.pressedCallback()
        }
        ToolTip.visible: iconArea.containsMouse
        ToolTip.text: tooltip
        ToolTip.delay: 400
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Item {
            objectName: "cut-studio-eight-count-mark"
            visible: pill.showMarkButton
            width: markRow.implicitWidth
            height: pill.height
            Row {
                id: markRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    objectName: "cut-studio-eight-count-mark-digit"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "1"
                    color: pill.controlEnabled ? pill.violet : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: pill.compact ? 16 : 20
                    font.weight: Font.Black
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    textFormat: Text.PlainText
                    text: pill.caption
                    color: pill.hasAnchors ? pill.violet : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: pill.compact ? 7 : 9
                    font.weight: Font.Black
                    font.letterSpacing: 0.4
                }
            }
            MouseArea {
                id: markArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: pill.controlEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                // A live mark counts at the touch, not at the release.
                onPressed: if (pill.controlEnabled && typeof pill.markCallback === "function") pill.markCallback()
            }
            ToolTip.visible: markArea.containsMouse
            ToolTip.text: pill.hasAnchors ? "Nächste 1 des 8ers setzen" : "Erste 1 des 8ers setzen"
            ToolTip.delay: 400
        }
        Text {
            objectName: "cut-studio-eight-count-caption"
            visible: !pill.showMarkButton && pill.hasAnchors
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pill.caption
            color: pill.violet
            font.family: KvoTheme.fontFamily
            font.pixelSize: pill.compact ? 8 : 10
            font.weight: Font.Black
        }
        Rectangle {
            visible: pill.hasAnchors
            width: 1
            height: pill.height * 0.52
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(pill.violet.r, pill.violet.g, pill.violet.b, 0.35)
        }
        PillIconButton {
            objectName: "cut-studio-eight-count-undo"
            visible: pill.hasAnchors
            icon: "undo"
            tooltip: "Letzte 1 zurücknehmen"
            pressedCallback: pill.undoCallback
        }
        PillIconButton {
            objectName: "cut-studio-eight-count-clear"
            visible: pill.hasAnchors
            icon: "close"
            tooltip: "Alle 8er entfernen"
            pressedCallback: pill.clearCallback
        }
    }
}
