import QtQuick
import Korvanto

// The host's team library: the list of teams (or the sort list, or the set-up actions while there
// are no teams), the PC power button and the studio clock, and the library menu.
KvoCard {
    id: panel
    objectName: "libraryPanel"
    property string clockText: ""
    property var teams: []
    property var currentTeamId: null
    property string teamDataStatus: ""
    property bool busy: false
    property bool reorderMode: false
    property var selectTeamCallback: null
    property var selectMainProgramCallback: null
    property var editCategoryCallback: null
    property var toggleReorderModeCallback: null
    property var reorderTeamsCallback: null
    property var openControlCenterCallback: null
    property var createTeamCallback: null
    property var importTeamPackageCallback: null
    property var receiveTeamsCallback: null
    property var openSpecialModeCallback: null
    property var toggleFullscreenCallback: null
    property var enterBrimloCallback: null
    property var switchToRemoteCallback: null
    property var powerOffCallback: null
    readonly property bool english: KvoLocaleController.english

    property var metrics: KvoLayout.metrics(Window.width, Window.height)
    readonly property bool compactClass: metrics.layoutClass === "desktopCompact"
    readonly property string listShown: teams.length === 0 ? "empty" : (reorderMode ? "sort" : "teams")

    function _openLibraryMenu() { menu.open() }

    BevelBar {
        id: bar
        width: parent.width
        title: panel.english ? "Library" : "Bibliothek"
        titleDoubleTapCallback: panel.openControlCenterCallback
        HeaderIconButton {
            objectName: "libraryFinishSorting"
            visible: panel.reorderMode
            icon: "check"
            active: true
            pressedCallback: panel.toggleReorderModeCallback
        }
        HeaderIconButton {
            objectName: "libraryMenuButton"
            icon: "menu"
            pressedCallback: function() { panel._openLibraryMenu() }
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        readonly property real pad: panel.compactClass ? 10 : 14
        readonly property real gap: panel.compactClass ? 7 : 10

        Item {
            id: listArea
            objectName: "libraryListArea"
            x: body.pad
            y: body.pad
            width: parent.width - 2 * body.pad
            height: powerButton.y - body.gap - y
            opacity: panel.busy ? 0.34 : 1
            Loader {
                anchors.fill: parent
                sourceComponent: panel.listShown === "empty" ? emptyComponent
                               : panel.listShown === "sort" ? sortComponent : teamsComponent
            }
        }
        LibraryDangerButton {
            id: powerButton
            objectName: "libraryPowerButton"
            x: body.pad
            width: parent.width - 2 * body.pad
            y: clock.y - body.gap - height
            pressedCallback: panel.powerOffCallback
        }
        ClockCard {
            id: clock
            x: body.pad
            width: parent.width - 2 * body.pad
            y: parent.height - body.pad - height
            clockText: panel.clockText
        }
        Rectangle {
            id: snack
            objectName: "librarySnackBar"
            visible: opacity > 0
            opacity: 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: powerButton.top
            anchors.bottomMargin: 8
            width: parent.width - 2 * body.pad
            height: snackText.implicitHeight + 20
            radius: 12
            color: "#F0202228"
            border.color: Qt.rgba(1, 1, 1, 0.12)
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Text {
                id: snackText
                anchors.centerIn: parent
                width: parent.width - 20
                wrapMode: Text.WordWrap
                text: panel.english ? "You can create or import a team here at any time."
                                    : "Du kannst jederzeit hier ein Team erstellen oder importieren."
                color: "white"
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
            }
            Timer { id: snackTimer; interval: 4000; onTriggered: snack.opacity = 0 }
        }
    }

    Component {
        id: emptyComponent
        EmptyTeamLibraryState {
            statusText: panel.teamDataStatus
            busy: panel.busy
            createTeamCallback: panel.createTeamCallback
            importTeamPackageCallback: panel.importTeamPackageCallback
            receiveTeamsCallback: panel.receiveTeamsCallback
            laterCallback: function() { snack.opacity = 1; snackTimer.restart() }
        }
    }
    Component {
        id: sortComponent
        TeamSortList {
            teams: panel.teams
            currentId: panel.currentTeamId
            reorderCallback: panel.reorderTeamsCallback
        }
    }
    Component {
        id: teamsComponent
        AutoRevealTeamList {
            teams: panel.teams
            currentId: panel.currentTeamId
            disabled: panel.busy
            selectCallback: panel.selectTeamCallback
            selectProgramCallback: panel.selectMainProgramCallback
            editCategoryCallback: panel.editCategoryCallback
        }
    }

    LibraryMenu {
        id: menu
        reorderMode: panel.reorderMode
        openSpecialModeCallback: panel.openSpecialModeCallback
        openControlCenterCallback: panel.openControlCenterCallback
        toggleReorderModeCallback: panel.toggleReorderModeCallback
        toggleFullscreenCallback: panel.toggleFullscreenCallback
        enterBrimloCallback: panel.enterBrimloCallback
        switchToRemoteCallback: panel.switchToRemoteCallback
        receiveTeamsCallback: panel.receiveTeamsCallback
    }
}
