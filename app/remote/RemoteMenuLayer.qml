import QtQuick
import Korvanto

// The remote menu and what opens from it over the page: the training card while a training mode
// is open (opened here or on the host), and the menu card. The control center shows on the page's
// dialog layer. Lies over the remote page's body; the page opens the menu through openMenu().
Item {
    id: menuLayer
    objectName: "remoteMenuLayer"
    property KvoRemotePageState pageState: null
    // The root view's "ask again on next start", which the control center offers.
    property var forgetModeCallback: null
    readonly property KvoRemoteMenuModel menu: pageState ? pageState.menu : null
    // The menu card or the training card lies over the page.
    readonly property bool covering: menuCard.visible || trainingCard.active

    function openMenu() {
        if (menuLayer.menu)
            menuLayer.menu.open()
    }

    Connections {
        target: menuLayer.menu
        function onShown() { menuCard.open() }
    }
    Connections {
        target: menuLayer.menu ? menuLayer.menu.controlCenter : null
        function onModeForgotten() {
            if (typeof menuLayer.forgetModeCallback === "function")
                menuLayer.forgetModeCallback()
        }
    }

    Loader {
        id: trainingCard
        objectName: "remoteTrainingCard"
        anchors.fill: parent
        active: menuLayer.menu !== null && menuLayer.menu.activeOverlay !== ""
        sourceComponent: RemoteTrainingOverlay {
            mode: menuLayer.menu.activeOverlay
            playing: menuLayer.menu.specialPlaying
            volume: menuLayer.menu.specialVolume
            closeCallback: function() { menuLayer.menu.closeSpecialMode() }
            togglePlayCallback: function() { menuLayer.menu.toggleSpecialPlay() }
            resetCallback: function() { menuLayer.menu.resetSpecial() }
            nextCallback: function() { menuLayer.menu.nextSpecial() }
            volumeChangedCallback: function(value) { menuLayer.menu.setSpecialVolume(value) }
        }
    }
    RemoteMenuCard {
        id: menuCard
        anchors.fill: parent
        model: menuLayer.menu
        pageState: menuLayer.pageState
    }
}
