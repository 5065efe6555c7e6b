import QtQuick
import Korvanto

// The remote menu: the two training modes, the control center, Brimlo, the welcome screen switch
// and the quick chips (reconnect, switch server, disconnect, standalone and, when the host can be
// powered off from here, power). A centred card that fades in while it grows a little; a tap
// beside it or Escape closes it. Every enabled entry closes the menu first and then runs its
// action; the entries are those the page had when the menu opened.
FocusScope {
    id: menu
    objectName: "remoteMenu"
    property KvoRemoteMenuModel model: null
    property KvoRemotePageState pageState: null
    property bool opened: false
    readonly property bool english: KvoLocaleController.english
    readonly property size cardSize: KvoRemoteMenuRules.menuCardSize(width, height)
    readonly property real chipWidth: KvoRemoteMenuRules.chipWidth(cardSize.width)
    readonly property var chips: model ? KvoRemoteMenuRules.chips(model.powerShown, english) : []

    visible: opened || card.opacity > 0
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        menu.close()
    }

    function open() {
        opened = true
        forceActiveFocus()
    }
    function close() {
        opened = false
    }
    function run(action) {
        close()
        action()
    }
    function entry(enabled, action) {
        return enabled ? function() { menu.run(action) } : null
    }
    function chipAction(name) {
        const m = menu.model
        switch (name) {
        case "reconnect": return function() { m.reconnect() }
        case "switchServer": return function() { m.switchServer() }
        case "disconnect": return function() { m.disconnectRemote() }
        case "standalone": return function() { m.goStandalone() }
        case "power": return function() { m.powerOff() }
        }
        return function() {}
    }
    function openBrimlo() {
        if (menu.pageState)
            menu.pageState.openRemoteBrimlo()
    }

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        opacity: card.opacity
    }
    MouseArea {
        objectName: "remote-menu-outside"
        anchors.fill: parent
        enabled: menu.opened
        hoverEnabled: true
        Accessible.name: "Menü schließen"
        onClicked: menu.close()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Item {
        id: card
        objectName: "remote-menu-card"
        width: menu.cardSize.width
        height: Math.min(column.implicitHeight + 32, menu.cardSize.height)
        anchors.centerIn: parent
        // While it fades out, the card takes no taps: they go to what lies below.
        enabled: menu.opened
        opacity: menu.opened ? 1 : 0
        scale: menu.opened ? 1 : 0.96
        Behavior on opacity {
            NumberAnimation { duration: 180; easing.type: menu.opened ? Easing.OutCubic : Easing.InCubic }
        }
        Behavior on scale {
            NumberAnimation { duration: 180; easing.type: menu.opened ? Easing.OutCubic : Easing.InCubic }
        }

        KvoSoftShadow { anchors.fill: parent; radius: 20; strength: 0.9; blur: 36; offsetY: 16 }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "#FF1A1A1C"
            border.color: Qt.rgba(1, 1, 1, 0.09)
        }
        // Taps on the card stay on it.
        MouseArea { anchors.fill: parent }

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.margins: 16
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: flick.width
                Text {
                    objectName: "remote-menu-title"
                    width: parent.width
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 8
                    textFormat: Text.PlainText
                    text: "Remote-Menü"
                    color: "white"
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.Black
                }
                LibraryMenuTile {
                    objectName: "remote-menu-tabata"
                    width: parent.width
                    emoji: "💪"
                    caption: "Power Intervall"
                    tapCallback: menu.entry(menu.model && menu.model.trainingEnabled,
                                            function() { menu.model.openSpecialMode("tabata") })
                }
                LibraryMenuTile {
                    objectName: "remote-menu-sally"
                    width: parent.width
                    emoji: "❤️"
                    caption: "Kraft Ausdauer"
                    tapCallback: menu.entry(menu.model && menu.model.trainingEnabled,
                                            function() { menu.model.openSpecialMode("sally") })
                }
                MenuDivider { width: parent.width }
                LibraryMenuTile {
                    objectName: "remote-menu-control-center"
                    width: parent.width
                    icon: "tune"
                    caption: "Kontrollzentrum"
                    tapCallback: menu.entry(menu.model !== null, function() { menu.model.openControlCenter() })
                }
                LibraryMenuTile {
                    objectName: "remote-menu-brimlo"
                    width: parent.width
                    icon: "award"
                    caption: "Brimlo"
                    badge: "Live"
                    tapCallback: menu.entry(true, menu.openBrimlo)
                }
                LibraryMenuTile {
                    objectName: "remote-menu-welcome"
                    width: parent.width
                    emoji: "👋"
                    caption: KvoRemoteMenuRules.welcomeRowText(menu.model ? menu.model.welcomeScreenEnabled : true)
                    tapCallback: menu.entry(menu.model !== null, function() { menu.model.toggleWelcomeScreen() })
                }
                MenuDivider { width: parent.width }
                Item { width: 1; height: 8 }
                Flow {
                    objectName: "remote-menu-chips"
                    width: KvoLibraryRules.chipRowsWidth(parent.width, menu.chipWidth, 8, menu.chips.length)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Repeater {
                        model: menu.chips
                        LibraryMenuChip {
                            objectName: "remote-menu-chip-" + modelData.action
                            width: menu.chipWidth
                            height: 80
                            icon: modelData.icon
                            caption: modelData.caption
                            destructive: modelData.destructive
                            tapCallback: menu.entry(menu.model !== null, menu.chipAction(modelData.action))
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Text {
                    objectName: "remote-menu-footer"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: "Korvanto v3.9"
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
                Item { width: 1; height: 4 }
            }
        }
    }
}
