import QtQuick
import QtQuick.Controls
import Korvanto

// The host's page. Its state object runs the set-up and the boot; the page shows the boot's
// progress card until the boot is done and the start-up intro above everything while it plays.
KvoBackdrop {
    id: page
    objectName: "korvantoDesktopPage"
    property string mode: "player"
    property var selectModeCallback: null
    property var forgetModeCallback: null
    // Opens the Brimlo quick guide above this page.
    property var openBrimloGuideCallback: null
    property KvoDesktopPageServices services: null
    property KvoUiClock uiClock: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    // The page's dialogs show on the page itself (KvoDialogStack.layerFor finds it).
    readonly property bool kvoDialogLayer: true
    // False while a dialog or another page lies above this one.
    property bool routeCurrent: true
    readonly property bool english: KvoLocaleController.english
    readonly property KorvantoDesktopPageState pageState: host.pageState

    KvoDesktopPageHost {
        id: host
        services: page.services
        dialogLayer: page
        overlayLayer: page.Overlay.overlay
    }
    // Opens the team dialogs: teamDialogs.createTeam(), .editTeam(teamId), .deleteTeam(teamId).
    readonly property KvoTeamDialogActions teamDialogs: host.teamDialogs

    Binding {
        target: page.pageState
        property: "routeCurrent"
        value: page.routeCurrent
        when: page.pageState !== null
    }

    KvoHostScreenModel {
        id: screenModel
        pageState: page.pageState
    }

    KvoHostScreen {
        objectName: "hostScreenBody"
        anchors.fill: parent
        model: screenModel
        uiClock: page.uiClock
        selectModeCallback: page.selectModeCallback
        openGuideCallback: page.openBrimloGuideCallback
        dialogLayer: page
        accountService: page.accountService
        openAccountCallback: page.openAccountCallback
    }

    KvoHostOverlays {
        anchors.fill: parent
        model: screenModel
        uiClock: page.uiClock
    }

    KvoHostDialogs {
        anchors.fill: parent
        dialogLayer: page
        pageState: page.pageState
        model: screenModel
        accountService: page.accountService
        openAccountCallback: page.openAccountCallback
        selectModeCallback: page.selectModeCallback
        forgetModeCallback: page.forgetModeCallback
    }

    BootOverlay {
        anchors.fill: parent
        visible: page.pageState !== null && !page.pageState.bootDone
        text: page.pageState ? page.pageState.bootStepText : ""
        progress: page.pageState ? page.pageState.bootProgress : 0
    }

    Loader {
        anchors.fill: parent
        active: page.pageState !== null && page.pageState.startupIntroShowing
        sourceComponent: StartupIntroOverlay {
            file: page.pageState.startupIntroFile
            volume: page.pageState.startupIntroVolume
            uiClock: page.uiClock
            skipCallback: function() { page.pageState._finishStartupIntro() }
            finishedCallback: function() { page.pageState._finishStartupIntro() }
        }
    }
}
