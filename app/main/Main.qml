import QtQuick
import Korvanto

// The window's root: hosts the root view with what the entry made for it.
Item {
    id: root
    objectName: "kvoRoot"
    required property KvoAppState appState
    property KvoUiClock uiClock: null
    property KvoDesktopPageServices desktopServices: null
    property KvoRemotePageServices remoteServices: null
    property KvoAccountPageServices accountPages: null

    KvoApp {
        anchors.fill: parent
        appState: root.appState
        uiClock: root.uiClock
        desktopServices: root.desktopServices
        remoteServices: root.remoteServices
        accountPages: root.accountPages
    }
}
