import QtQuick
import Korvanto

// The remote's library card: "Bibliothek" with the menu button, the host's teams (disabled while
// something plays) or "Keine Teams geladen", the host's power button when the host can be powered
// off, and the studio clock in the remote's sizes. It reads nothing but its inputs.
KvoCard {
    id: panel
    objectName: "remoteLibraryPanel"
    property string clockText: ""
    property var teams: []
    property var currentId: null
    property bool playing: false
    property var selectTeamCallback: null
    property var selectMainProgramCallback: null
    property var openMenuCallback: null
    property bool canPowerOff: false
    property var powerOffCallback: null
    property bool condensed: false

    readonly property var clockSizes: KvoRemoteLayout.clockSizes(Window.height, condensed)
    readonly property real pad: condensed ? 10 : 14

    BevelBar {
        id: bar
        width: parent.width
        title: "Bibliothek"
        HeaderIconButton {
            objectName: "remoteLibraryMenuButton"
            icon: "menu"
            pressedCallback: panel.openMenuCallback
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Item {
            objectName: "remoteLibraryListArea"
            x: panel.pad
            y: panel.pad
            width: parent.width - 2 * panel.pad
            height: (powerButton.visible ? powerButton.y : clock.y) - 10 - y
            AutoRevealTeamList {
                objectName: "remoteTeamList"
                anchors.fill: parent
                visible: panel.teams.length > 0
                rightPadding: 0
                teams: panel.teams
                currentId: panel.currentId
                disabled: panel.playing
                selectCallback: panel.selectTeamCallback
                selectProgramCallback: panel.selectMainProgramCallback
            }
            Text {
                objectName: "remoteNoTeams"
                anchors.centerIn: parent
                visible: panel.teams.length === 0
                textFormat: Text.PlainText
                text: "Keine Teams geladen"
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 14
            }
        }
        LibraryDangerButton {
            id: powerButton
            objectName: "remoteLibraryPowerButton"
            visible: panel.canPowerOff
            x: panel.pad
            width: parent.width - 2 * panel.pad
            y: clock.y - 10 - height
            pressedCallback: panel.powerOffCallback
        }
        ClockCard {
            id: clock
            objectName: "remoteClockCard"
            x: panel.pad
            width: parent.width - 2 * panel.pad
            y: parent.height - panel.pad - height
            clockText: panel.clockText
            captionSize: panel.clockSizes.caption
            timeSize: panel.clockSizes.clock
        }
    }
}
