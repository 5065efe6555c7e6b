import QtQuick
import Korvanto

// What lies over the host screen's body, bottom to top: the edit-mode notice and the bottom bar of
// the upright touch layout, the power countdown, the training-special card and the no-output
// warning. (The page adds the notice bubble, the boot card and the intro above these.)
Item {
    id: overlays
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null

    readonly property var viewport: KvoLayout.viewport(width, height)
    readonly property bool upright: viewport.prefersTouchLayout && !viewport.isLandscape
    readonly property bool brimlo: model ? model.competitionMode : false
    readonly property bool split: model ? model.hostDeckSplitMode : false

    EditModeNotice {
        objectName: "hostEditModeNotice"
        visible: overlays.model !== null && !overlays.brimlo && !overlays.split && overlays.model.editMode
                 && overlays.upright
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 74
    }
    HostBottomBar {
        visible: overlays.model !== null && overlays.upright && !overlays.brimlo && !overlays.split
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        current: overlays.model ? overlays.model.hostPortraitPanel : "player"
        selectCallback: function(index) { overlays.model.selectHostPortraitPanel(index) }
    }
    Loader {
        anchors.fill: parent
        active: overlays.model !== null && overlays.model.powerOverlayShown
        sourceComponent: PowerControlOverlay {
            source: overlays.model.powerDialogSource
            uiClock: overlays.uiClock
            cancelCallback: function() { overlays.model.sendPowerDialogAction("cancel") }
            powerOffCallback: function() { overlays.model.sendPowerDialogAction("poweroff") }
            rebootCallback: function() { overlays.model.sendPowerDialogAction("reboot") }
        }
    }
    Loader {
        anchors.fill: parent
        active: overlays.model !== null && overlays.model.specialOverlayShown
        sourceComponent: RemoteTrainingOverlay {
            mode: overlays.model.specialMode
            playing: overlays.model.specialPlaying
            volume: overlays.model.specialVolume
            songs: overlays.model.specialSongs
            selectedSong: overlays.model.specialIndex
            closeCallback: function() { overlays.model.closeSpecialMode() }
            togglePlayCallback: function() { overlays.model.toggleSpecialPlayback() }
            resetCallback: function() { overlays.model.resetSpecial() }
            nextCallback: function() { overlays.model.nextSpecial() }
            volumeChangedCallback: function(value) { overlays.model.setSpecialVolume(value) }
            songSelectedCallback: function(index) { overlays.model.selectSpecial(index) }
        }
    }
    NoOutputOverlay {
        anchors.fill: parent
        visible: overlays.model !== null && overlays.model.noOutputOverlayShown
    }
}
