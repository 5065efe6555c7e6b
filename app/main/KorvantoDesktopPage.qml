import QtQuick
import Korvanto

// PLACEHOLDER for the desktop host page: the root view shows it in the player role until the host
// page itself is built here. It fills the window and offers the role switches the host page's
// library menu and control center will offer.
KvoBackdrop {
    id: page
    objectName: "desktopPagePlaceholder"
    property string mode: "player"
    property var selectModeCallback: null
    property var forgetModeCallback: null
    readonly property bool english: KvoLocaleController.english

    KvoPlaceholderCard {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        title: "Korvanto Player"
        message: page.english ? "The player screens are being built."
                              : "Die Player-Ansicht wird gerade aufgebaut."
        primaryLabel: page.english ? "Use as remote" : "Als Fernbedienung nutzen"
        primaryCallback: function() { page.selectModeCallback("remote", true) }
        secondaryLabel: page.english ? "Ask again on next start" : "Beim nächsten Start wieder fragen"
        secondaryCallback: function() { page.forgetModeCallback() }
    }
}
