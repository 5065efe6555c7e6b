import QtQuick
import QtQuick.Controls
import Korvanto

// The library menu: training modes, control center, sorting, fullscreen, Brimlo, the remote role
// and receiving teams. Every entry closes the menu first and then runs its action; entries
// without an action are dimmed.
Popup {
    id: menu
    objectName: "libraryMenu"
    property bool reorderMode: false
    property var openSpecialModeCallback: null
    property var openControlCenterCallback: null
    property var toggleReorderModeCallback: null
    property var toggleFullscreenCallback: null
    property var enterBrimloCallback: null
    property var switchToRemoteCallback: null
    property var receiveTeamsCallback: null
    readonly property bool english: KvoLocaleController.english

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(320, (parent ? parent.width : 320) - 36)
    height: Math.min(flick.contentHeight + 32, (parent ? parent.height : 600) - 36)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 16

    Overlay.modal: Rectangle {
        color: "#99000000"
        Accessible.name: menu.english ? "Close menu" : "Menü schließen"
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 180; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180; easing.type: Easing.InCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.96; duration: 180; easing.type: Easing.InCubic }
    }
    background: Item {
        KvoSoftShadow { anchors.fill: parent; radius: 20; strength: 0.9; blur: 36; offsetY: 16 }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "#FF1A1A1C"
            border.color: Qt.rgba(1, 1, 1, 0.09)
        }
    }

    function run(callback, argument) {
        close()
        if (typeof callback === "function")
            callback(argument)
    }
    function action(callback, argument) {
        return typeof callback === "function" ? function() { menu.run(callback, argument) } : null
    }

    contentItem: Flickable {
        id: flick
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: flick.width
            LibraryMenuTile { width: parent.width; emoji: "💪"; caption: menu.english ? "Power Interval" : "Power Intervall"
                              tapCallback: menu.action(menu.openSpecialModeCallback, "tabata") }
            LibraryMenuTile { width: parent.width; emoji: "❤️"; caption: menu.english ? "Strength Endurance" : "Kraft Ausdauer"
                              tapCallback: menu.action(menu.openSpecialModeCallback, "sally") }
            MenuDivider { width: parent.width }
            LibraryMenuTile { width: parent.width; icon: "tune"; caption: menu.english ? "Control center" : "Kontrollzentrum"
                              tapCallback: menu.action(menu.openControlCenterCallback) }
            LibraryMenuTile {
                objectName: "libraryMenuSort"
                width: parent.width
                icon: "list"
                caption: menu.reorderMode ? (menu.english ? "Finish sorting" : "Sortieren beenden")
                                          : (menu.english ? "Sort" : "Sortieren")
                badge: menu.reorderMode ? (menu.english ? "ON" : "AN") : ""
                tapCallback: menu.action(menu.toggleReorderModeCallback)
            }
            LibraryMenuTile { width: parent.width; icon: "fullscreen"; caption: menu.english ? "Fullscreen" : "Vollbild"
                              badge: "F11"; tapCallback: menu.action(menu.toggleFullscreenCallback) }
            LibraryMenuTile { width: parent.width; icon: "award"; caption: "Brimlo"; badge: "Live"
                              tapCallback: menu.action(menu.enterBrimloCallback) }
            LibraryMenuTile { objectName: "libraryMenuRemote"; width: parent.width; icon: "link"; iconColor: KvoTheme.green
                              caption: menu.english ? "Remote control" : "Fernbedienung / Remote"
                              tapCallback: menu.action(menu.switchToRemoteCallback) }
            LibraryMenuTile { width: parent.width; icon: "qrCode"; caption: menu.english ? "Receive teams" : "Teams empfangen"
                              tapCallback: menu.action(menu.receiveTeamsCallback) }
            LibraryMenuTile { objectName: "libraryMenuWelcome"; width: parent.width; emoji: "👋"; caption: menu.english ? "Welcome screen: On" : "Willkommensbildschirm: An"
                              tapCallback: null }
            MenuDivider { width: parent.width }
            Item { width: 1; height: 4 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: menu.english ? "Host mode" : "Host-Modus"
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 10
                font.weight: Font.ExtraBold
            }
            Item { width: 1; height: 8 }
            Flow {
                id: chips
                objectName: "libraryMenuChips"
                width: KvoLibraryRules.chipRowsWidth(parent.width, 96, 8, 4)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                LibraryMenuChip { icon: "systemUpdate"; caption: "App Update"; tapCallback: null }
                LibraryMenuChip { icon: "link"; caption: menu.english ? "Remote control" : "Fernbedienung"
                                  tapCallback: menu.action(menu.switchToRemoteCallback) }
                LibraryMenuChip { icon: "qrScanner"; caption: menu.english ? "Pair server" : "Server koppeln"; tapCallback: null }
                LibraryMenuChip { icon: "power"; caption: "Power"; destructive: true; tapCallback: null }
            }
        }
    }
}
