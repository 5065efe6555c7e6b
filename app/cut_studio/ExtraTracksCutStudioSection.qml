import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The collapsible "Einspieler" section at the top of the cuts panel's grid: the team's extra
// tracks as cards with reset, PLAY and pause, reordered by drag and drop in reorder mode.
Item {
    id: section
    objectName: "extraTracksCutStudioSection"
    // [{id, name}] in the team's order.
    property var tracks: []
    // Busy or reorder mode.
    property bool disabled: false
    property var activeExtraTrackId: null
    // The main track or an extra track plays.
    property bool playing: false
    property real positionMs: 0
    property real durationMs: 0
    property bool pauseResetMode: false
    property bool reorderMode: false
    property bool expanded: false
    property var expandedChangedCallback: null
    property var reorderCallback: null
    // Called with the track.
    property var playCallback: null
    property var pauseCallback: null
    // Called with the track.
    property var resetCallback: null
    property var togglePauseResetModeCallback: null
    property KvoUiClock uiClock: null

    readonly property bool english: KvoLocaleController.english
    readonly property var texts: KvoCutStudioTileRules.extraTrackSectionTexts(english)
    readonly property int trackCount: tracks ? tracks.length : 0
    readonly property var row: KvoCutStudioTileRules.extraTrackTileRow(width - 28)
    readonly property real openHeight: 14 + header.height + 12 + bodyContent.implicitHeight + 14
    readonly property real closedHeight: 14 + header.height + 14

    implicitWidth: 600
    height: expanded ? openHeight : closedHeight
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutQuart } }
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: 16
        border.color: Qt.rgba(1, 1, 1, 0.08)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.05) }
            GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0.015) }
        }
    }

    Item {
        id: header
        x: 14
        y: 14
        width: parent.width - 28
        height: 36
        KvoIcon {
            id: headerIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            name: "libraryMusic"
            color: KvoTheme.grey
        }
        Text {
            anchors.left: headerIcon.right
            anchors.leftMargin: 8
            anchors.right: arrow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: section.texts.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: KvoTheme.textOnSurface
            font.family: KvoTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.ExtraBold
        }
        Item {
            id: arrow
            objectName: "extraTracksToggle"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 32
            ToolTip.visible: arrowArea.containsMouse
            ToolTip.text: section.expanded ? section.texts.hideTooltip : section.texts.showTooltip
            ToolTip.delay: 600
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: arrowArea.pressed ? Qt.rgba(1, 1, 1, 0.12) : (arrowArea.containsMouse ? Qt.rgba(1, 1, 1, 0.07) : "transparent")
            }
            KvoIcon {
                anchors.centerIn: parent
                width: 20; height: 20
                name: "chevronDown"
                color: KvoTheme.grey
                rotation: section.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
            MouseArea {
                id: arrowArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (typeof section.expandedChangedCallback === "function")
                               section.expandedChangedCallback(!section.expanded)
            }
        }
    }

    Item {
        id: body
        objectName: "extraTracksBody"
        x: 14
        y: header.y + header.height + 12 + slide
        width: parent.width - 28
        height: bodyContent.implicitHeight
        property real slide: 0
        // A section created open shows its body at once; only later changes animate.
        property bool animated: false
        Component.onCompleted: animated = true
        opacity: 0
        visible: opacity > 0

        states: State {
            name: "open"
            when: section.expanded
            PropertyChanges { target: body; opacity: 1; slide: 0 }
        }
        transitions: [
            Transition {
                to: "open"
                enabled: body.animated
                ParallelAnimation {
                    NumberAnimation {
                        target: body; property: "slide"
                        from: -0.035 * body.height; to: 0
                        duration: 280; easing.type: Easing.OutQuart
                    }
                    SequentialAnimation {
                        PauseAnimation { duration: 50 }
                        NumberAnimation { target: body; property: "opacity"; duration: 230; easing.type: Easing.OutCubic }
                    }
                }
            },
            Transition {
                from: "open"
                enabled: body.animated
                NumberAnimation { target: body; property: "opacity"; duration: 150; easing.type: Easing.InCubic }
            }
        ]

        Item {
            id: bodyContent
            width: parent.width
            implicitHeight: section.trackCount === 0 ? emptyText.implicitHeight : grid.implicitHeight
            Text {
                id: emptyText
                objectName: "extraTracksEmpty"
                visible: section.trackCount === 0
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: section.texts.empty
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 13
            }
            Grid {
                id: grid
                visible: section.trackCount > 0
                columns: section.row.perRow
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: section.tracks
                    delegate: Item {
                        id: cell
                        required property var modelData
                        required property int index
                        readonly property bool isActive: section.activeExtraTrackId !== null
                                                         && section.activeExtraTrackId !== undefined
                                                         && String(modelData.id) === String(section.activeExtraTrackId)
                        width: section.row.tileWidth
                        height: cellTile.height
                        ExtraTrackCutStudioTile {
                            id: cellTile
                            width: parent.width
                            index: cell.index
                            track: cell.modelData
                            draggable: KvoCutStudioTileRules.extraTrackTileDraggable(section.reorderMode, section.trackCount)
                            active: cell.isActive
                            playing: section.playing && cell.isActive
                            progress: KvoCutStudioTileRules.extraTrackTileProgress(section.reorderMode, cell.isActive,
                                                                                   section.positionMs, section.durationMs)
                            disabled: section.disabled
                            pauseResetMode: section.pauseResetMode
                            reorderCallback: section.reorderCallback
                            playCallback: function() {
                                if (typeof section.playCallback === "function")
                                    section.playCallback(cell.modelData)
                            }
                            pauseCallback: section.pauseCallback
                            resetCallback: function() {
                                if (typeof section.resetCallback === "function")
                                    section.resetCallback(cell.modelData)
                            }
                            togglePauseResetModeCallback: section.togglePauseResetModeCallback
                            uiClock: section.uiClock
                        }
                    }
                }
            }
        }
    }
}
