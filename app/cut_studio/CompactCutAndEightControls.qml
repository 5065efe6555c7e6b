import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The rail's body when it is narrow or short: a capture tile and the "1" tile (or its summary) in
// one column, without undo and clear. German only.
Item {
    id: compact
    objectName: "compactCutAndEightControls"
    property bool captureActive: false
    property bool captureEnabled: false
    property var captureActionCallback: null
    property var eightCountAnchors: []
    property bool eightCountEnabled: false
    property var markEightCountOneCallback: null

    readonly property var captureTexts: KvoToolRailRules.captureTexts(captureActive, null, false)
    readonly property var texts: KvoToolRailRules.eightCountTexts(eightCountAnchors)
    readonly property int anchorCount: eightCountAnchors ? eightCountAnchors.length : 0
    readonly property alias expansion: expansion
    property color captureColor: captureActive ? "#DD5648" : KvoTheme.green
    Behavior on captureColor { ColorAnimation { duration: 180 } }
    readonly property bool captureUsable: captureEnabled && typeof captureActionCallback === "function"
    readonly property color violet: "#B98CFF"

    KvoEightCountExpansion {
        id: expansion
        anchorCount: compact.anchorCount
    }

    Column {
        id: column
        width: parent.width
        // Centred in the height that is left.
        y: Math.max(0, (compact.height - height) / 2)
        spacing: 12

        Item {
            id: capture
            objectName: "cut-capture-side-action"
            width: parent.width
            height: 68
            Accessible.role: Accessible.Button
            Accessible.name: compact.captureTexts.compactAccessibleName
            ToolTip.visible: captureArea.containsMouse
            ToolTip.text: compact.captureTexts.compactTooltip
            ToolTip.delay: 600
            KvoSoftShadow {
                anchors.fill: parent
                radius: 16
                color: compact.captureColor
                strength: compact.captureEnabled ? 0.35 : 0
                blur: 14
                offsetY: 0
                layers: 5
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: compact.captureEnabled
                       ? Qt.rgba(compact.captureColor.r, compact.captureColor.g, compact.captureColor.b, captureArea.pressed ? 0.30 : 0.18)
                       : Qt.rgba(1, 1, 1, 0.03)
                border.width: compact.captureEnabled ? 1.6 : 1
                border.color: compact.captureEnabled ? compact.captureColor : Qt.rgba(0.612, 0.659, 0.729, 0.35)
                Behavior on color { ColorAnimation { duration: 180 } }
            }
            Column {
                anchors.centerIn: parent
                spacing: 3
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    KvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18
                        name: compact.captureActive ? "flag" : "flagOutlined"
                        color: compact.captureEnabled ? compact.captureColor : KvoTheme.grey
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: compact.captureTexts.compactTitle
                        color: compact.captureEnabled ? KvoTheme.textOnSurface : KvoTheme.grey
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.Black
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: compact.captureTexts.compactAction
                    color: compact.captureEnabled ? compact.captureColor : KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Black
                    font.letterSpacing: 0.8
                }
            }
            MouseArea {
                id: captureArea
                anchors.fill: parent
                enabled: compact.captureUsable
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: compact.captureActionCallback()
            }
        }

        // Collapsed: the summary.
        Item {
            objectName: "eight-count-side-expand"
            visible: expansion.summaryShown
            width: parent.width
            height: 64
            ToolTip.visible: summaryArea.containsMouse
            ToolTip.text: "8er-Raster bearbeiten"
            ToolTip.delay: 600
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Qt.rgba(0.725, 0.549, 1, summaryArea.pressed ? 0.24 : 0.12)
                border.color: Qt.rgba(0.725, 0.549, 1, 0.55)
            }
            Column {
                anchors.centerIn: parent
                spacing: 2
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 5
                    KvoIcon { width: 14; height: 14; name: "grid"; color: compact.violet; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: "8ER-RASTER"
                        color: compact.violet
                        font.family: KvoTheme.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Black
                    }
                }
                Text {
                    objectName: "eight-count-compact-summary"
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: compact.texts.compactSummary
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "ANTIPPEN ZUM ÄNDERN"
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 9
                    font.weight: Font.Black
                }
            }
            MouseArea {
                id: summaryArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: expansion.expand()
            }
        }

        // Expanded: the "1" tile and "Fertig".
        EightCountMarkTile {
            visible: !expansion.summaryShown
            width: parent.width
            height: 70
            numberSize: 32
            markEnabled: compact.eightCountEnabled
            markCallback: compact.markEightCountOneCallback
            label: compact.texts.compactMarkLabel
            status: compact.texts.compactStatus
            tooltip: compact.texts.markAccessible
            accessibleName: compact.texts.markAccessible
        }
        // "Fertig" keeps its place from the start, so the centred column and the "1" tile in it
        // never move while the coach taps along.
        Item {
            visible: !expansion.summaryShown
            width: parent.width
            height: 36
            FinishButton {
                visible: compact.anchorCount >= 2
                anchors.fill: parent
                showIcon: false
                finishEnabled: true
                finishCallback: function() { expansion.collapse() }
            }
        }
    }
}
