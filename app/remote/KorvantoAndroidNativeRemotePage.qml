import QtQuick
import Korvanto

// PLACEHOLDER for the remote page: the root view shows it in the remote role until the remote
// client is built. Its menu's switch to the player role and the "ask again" action are here.
KvoBackdrop {
    id: page
    objectName: "remotePagePlaceholder"
    property var selectModeCallback: null
    property var forgetModeCallback: null
    // Makes a new server finder; the placeholder uses none.
    property var serverDiscoveryFactory: null
    property KvoRemotePageServices services: null
    readonly property bool english: KvoLocaleController.english
    // The remote client: identity, connection and the mirror of the host's state.
    readonly property KvoRemotePageState pageState: host.pageState

    KvoRemotePageHost {
        id: host
        services: page.services
        dialogLayer: remoteDialogs
        onSelectModeRequested: function(mode, remember) {
            if (page.selectModeCallback)
                page.selectModeCallback(mode, remember)
        }
    }

    KvoPlaceholderCard {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        title: page.english ? "Remote control" : "Fernbedienung"
        message: page.english ? "The remote screens are being built."
                              : "Die Fernbedienung wird gerade aufgebaut."
        primaryLabel: page.english ? "Use as player" : "Als Player nutzen"
        primaryCallback: function() { page.selectModeCallback("player", true) }
        secondaryLabel: page.english ? "Ask again on next start" : "Beim nächsten Start wieder fragen"
        secondaryCallback: function() { page.forgetModeCallback() }
    }

    Connections {
        target: page.pageState
        function onRemoteNoticeRequested(text) { remoteNotice.show(text, 3000) }
    }
    KvoSnackBar {
        id: remoteNotice
        objectName: "remote-notice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        z: 20
    }
    // The page's dialogs: the name dialog, the server switch page and the address page.
    Item {
        id: remoteDialogs
        objectName: "remoteDialogLayer"
        anchors.fill: parent
        z: 10
    }
}
