import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The rail's eight-count block under a thin line: the "1" tile with undo, clear and "Fertig", or,
// once finished with at least two anchors, a summary that opens it again. German only.
Item {
    id: control
    objectName: "eightCountSideControl"
    property var eightCountAnchors: []
    property bool markingEnabled: false
    property var markEightCountOneCallback: null
    property var undoEightCountOneCallback: null
    property var clearEightCountsCallback: null

    readonly property var texts: KvoToolRailRules.eightCountTexts(eightCountAnchors)
    readonly property int anchorCount: eightCountAnchors ? eightCountAnchors.length : 0
    readonly property alias expansion: expansion
    readonly property color violet: "#B98CFF"

    implicitWidth: 200
    implicitHeight: 17 + (expansion.summaryShown ? 50 : expandedColumn.implicitHeight)

    KvoEightCountExpansion {
        id: expansion
        anchorCount: control.anchorCount
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    // Collapsed summary.
    Item {
        id: summary
        objectName: "eight-count-side-expand"
        visible: expansion.summaryShown
        y: 17
        width: parent.width
        height: 50
        Accessible.role: Accessible.Button
        Accessible.name: "Gespeichertes 8er-Raster bearbeiten"
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: summaryArea.containsMouse ? Qt.rgba(0.725, 0.549, 1, 0.16) : Qt.rgba(0.725, 0.549, 1, 0.09)
            border.color: Qt.rgba(0.725, 0.549, 1, 0.45)
        }
        KvoIcon {
            id: gridIcon
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            name: "grid"
            color: control.violet
        }
        Column {
            anchors.left: gridIcon.right
            anchors.leftMargin: 8
            anchors.right: editIcon.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                text: "8ER-RASTER"
                color: control.violet
                font.family: KvoTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Black
                font.letterSpacing: 1
            }
            Text {
                objectName: "eight-count-side-summary"
                width: parent.width
                textFormat: Text.PlainText
                text: control.texts.sideSummary
                // A narrow rail breaks the line after the count instead of cutting it.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 0.95
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
        }
        KvoIcon {
            id: editIcon
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            name: "edit"
            color: KvoTheme.grey
        }
        MouseArea {
            id: summaryArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: expansion.expand()
        }
    }

    // Expanded form.
    Column {
        id: expandedColumn
        visible: !expansion.summaryShown
        y: 17
        width: parent.width
        spacing: 0
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "8ER EINTEILEN"
            color: KvoTheme.grey
            font.family: KvoTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 1.2
        }
        Item { width: 1; height: 8 }
        EightCountMarkTile {
            width: parent.width
            height: 82
            numberSize: 42
            markEnabled: control.markingEnabled
            markCallback: control.markEightCountOneCallback
            label: control.texts.sideMarkLabel
            status: control.texts.sideStatus
            accessibleName: control.texts.markAccessible
        }
        Item { width: 1; height: 7 }
        // The row keeps its place before the first mark, so the "1" tile above never moves while
        // the coach taps along.
        Item {
            width: parent.width
            height: 36
            Row {
                objectName: "eight-count-side-actions"
                visible: control.anchorCount > 0
                width: parent.width
                height: 36
                spacing: 0
                component SmallIconButton: Item {
                    id: small
                    property string icon: ""
                    property string tip: ""
                    property var callback: null
                    readonly property bool usable: typeof callback === "function"
                    width: 36
                    height: 36
                    opacity: usable ? 1 : 0.4
                    ToolTip.visible: tip.length > 0 && smallArea.containsMouse
                    ToolTip.text: tip
                    ToolTip.delay: 600
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: smallArea.pressed ? Qt.rgba(1, 1, 1, 0.12) : (smallArea.containsMouse ? Qt.rgba(1, 1, 1, 0.07) : "transparent")
                    }
                    KvoIcon { anchors.centerIn: parent; width: 20; height: 20; name: small.icon; color: KvoTheme.grey }
                    MouseArea {
                        id: smallArea
                        anchors.fill: parent
                        enabled: small.usable
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: small.callback()
                    }
                }
                SmallIconButton {
                    objectName: "eight-count-side-undo"
                    icon: "undo"
                    tip: "Letzte 1 zurücknehmen"
                    callback: control.undoEightCountOneCallback
                }
                SmallIconButton {
                    objectName: "eight-count-side-clear"
                    icon: "delete"
                    tip: "8er-Raster löschen"
                    callback: control.clearEightCountsCallback
                }
                Item { width: 3; height: 1 }
                FinishButton {
                    width: parent.width - 75
                    height: 36
                    finishEnabled: control.anchorCount >= 2
                    finishCallback: function() { expansion.collapse() }
                }
            }
        }
    }
}
