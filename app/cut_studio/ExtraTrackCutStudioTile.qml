import QtQuick
import Korvanto

// An extra-track card in the section's grid; in reorder mode with two or more tracks it carries a
// drag handle and can be dropped on another extra-track tile. No auto-scroll, no missed-drop rule.
Item {
    id: tile
    property int index: 0
    property var track: null
    property bool draggable: false
    property bool active: false
    property bool playing: false
    property real progress: 0
    property bool disabled: false
    property bool pauseResetMode: false
    property var reorderCallback: null
    property var playCallback: null
    property var pauseCallback: null
    property var resetCallback: null
    property var togglePauseResetModeCallback: null
    property KvoUiClock uiClock: null

    implicitHeight: reorder.implicitHeight
    height: implicitHeight

    ReorderableCutTile {
        id: reorder
        objectName: "extraTrackReorderTile"
        width: parent.width
        height: implicitHeight
        index: tile.index
        dragKey: "extra-track"
        dragEnabled: tile.draggable
        reorderCallback: tile.reorderCallback
        card: Component {
            Item {
                implicitWidth: trackCard.implicitWidth
                implicitHeight: trackCard.implicitHeight
                ExtraTrackCutStudioCard {
                    id: trackCard
                    anchors.fill: parent
                    track: tile.track
                    active: tile.active
                    playing: tile.playing
                    progress: tile.progress
                    disabled: tile.disabled
                    pauseResetMode: tile.pauseResetMode
                    playCallback: tile.playCallback
                    pauseCallback: tile.pauseCallback
                    resetCallback: tile.resetCallback
                    togglePauseResetModeCallback: tile.togglePauseResetModeCallback
                    uiClock: tile.uiClock
                    titleEndInset: tile.draggable ? 24 : 0
                }
                Rectangle {
                    objectName: "extraTrackDragHandle"
                    visible: tile.draggable
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    width: 28
                    height: 28
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.10)
                    border.color: Qt.rgba(1, 1, 1, 0.14)
                    KvoIcon { anchors.centerIn: parent; width: 16; height: 16; name: "drag"; color: KvoTheme.grey }
                }
            }
        }
    }
}
