import QtQuick
import Korvanto

// The remote menu and what opens from it (training card, control center). Lies over the remote
// page's body; the page opens the menu through openMenu().
Item {
    id: layer
    objectName: "remoteMenuLayer"
    property KvoRemotePageState pageState: null

    function openMenu() {
    }
}
