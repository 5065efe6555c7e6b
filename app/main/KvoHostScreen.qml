import QtQuick
import Korvanto

// The working layout of the host page: the desktop row (library, cuts, main deck), the touch
// landscape columns or the one panel of the upright touch layout, with the status row.
Item {
    id: screen
    objectName: "hostScreen"
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null
    property var selectModeCallback: null
    // Opens the Brimlo quick guide as a page of its own; none: the menu card does nothing.
    property var openGuideCallback: null
    // Where the stage's menu sheet opens, so the page counts it as open (the window's content
    // without one).
    property Item dialogLayer: null
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    readonly property bool english: KvoLocaleController.english

    // While Brimlo is on, the stage view takes the place of the whole body.
    KvoHostStageModel {
        id: stageModel
        pageState: screen.model ? screen.model.pageState : null
    }
    readonly property bool stageOn: stageModel.active
    function enterBrimlo() { stageModel.enter() }

    readonly property var frame: KvoHostLayout.frame(width, height, model ? model.editMode : false)
    readonly property string kind: frame.kind
    readonly property bool compact: frame.compactDesktop
    readonly property bool split: model ? model.hostDeckSplitMode : false

    // ---- Desktop ----
    Item {
        id: desktop
        objectName: "hostDesktopLayout"
        visible: screen.kind === "desktop" && !screen.stageOn
        anchors.fill: parent
        anchors.leftMargin: screen.frame.padLeft
        anchors.topMargin: screen.frame.padTop
        anchors.rightMargin: screen.frame.padRight
        anchors.bottomMargin: screen.frame.padBottom

        Item {
            id: row
            width: Math.min(parent.width, 2200)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter

            property real leftWidth: KvoHostLayout.desktopLeftWidth(screen.compact, screen.split)
            Behavior on leftWidth { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }
            property real rightWidth: KvoHostLayout.desktopRightWidth(screen.compact, screen.split)
            Behavior on rightWidth { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }
            property real rightGap: KvoHostLayout.desktopRightGap(screen.compact, screen.split)
            Behavior on rightGap { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }

            Loader {
                id: leftColumn
                objectName: "hostLeftColumn"
                width: row.leftWidth
                height: parent.height
                active: screen.kind === "desktop"
                sourceComponent: screen.split ? toolRailComponent : libraryComponent
            }
            Item {
                id: centre
                objectName: "hostCentre"
                x: row.leftWidth + KvoHostLayout.desktopGap(screen.compact)
                width: row.width - x - row.rightGap - row.rightWidth
                height: parent.height
                Loader {
                    objectName: "hostCutsPanel"
                    width: parent.width
                    height: parent.height - (screen.compact ? 6 : 10) - (screen.compact ? 30 : 34)
                    active: screen.kind === "desktop"
                    sourceComponent: screen.split ? desktopWorkspaceComponent : hostCutsPanelComponent
                }
            }
            Item {
                objectName: "hostRightColumn"
                x: row.width - row.rightWidth
                width: row.rightWidth
                height: parent.height
                clip: true
                Loader {
                    width: screen.compact ? 300 : 340
                    height: parent.height
                    active: screen.kind === "desktop"
                    opacity: screen.split ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 260 } }
                    sourceComponent: hostPlayerPanelComponent
                }
            }
            MainStatusBarRow {
                anchors.bottom: parent.bottom
                x: centre.x + (centre.width - width) / 2
                width: Math.min(implicitWidth, 760, centre.width)
                maximumWidth: Math.min(760, centre.width)
                remoteCount: screen.model ? screen.model.remoteCount : 0
                serverRunning: screen.model ? screen.model.serverRunning : false
                statusText: screen.model ? screen.model.hostRemoteStatusText : ""
                standalone: !serverRunning
                compact: false
                uiClock: screen.uiClock
                accountService: screen.accountService
                openAccountCallback: screen.openAccountCallback
            }
        }
    }

    // ---- Touch, landscape ----
    Item {
        id: landscape
        objectName: "hostTouchLandscapeLayout"
        visible: screen.kind === "touchLandscape" && !screen.stageOn
        anchors.fill: parent
        anchors.leftMargin: screen.frame.padLeft
        anchors.topMargin: screen.frame.padTop
        anchors.rightMargin: screen.frame.padRight
        anchors.bottomMargin: screen.frame.padBottom

        readonly property var flex: KvoHostLayout.touchLandscapeFlex(screen.split)
        property real leftFlex: flex.left
        Behavior on leftFlex { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }
        property real centreFlex: flex.centre
        Behavior on centreFlex { NumberAnimation { duration: 480; easing.type: Easing.InOutCubic } }
        property real rightFlex: flex.right
        Behavior on rightFlex { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }
        property real rightGap: screen.split ? 0 : 12
        Behavior on rightGap { NumberAnimation { duration: 420; easing.type: Easing.InOutCubic } }
        readonly property var widths: KvoHostLayout.flexWidths(width - 12 - rightGap, leftFlex, centreFlex, rightFlex)

        Loader {
            objectName: "hostTouchLeftColumn"
            width: landscape.widths.left
            height: parent.height
            active: screen.kind === "touchLandscape"
            sourceComponent: screen.split ? toolRailComponent : libraryComponent
        }
        Item {
            id: touchCentre
            x: landscape.widths.left + 12
            width: landscape.widths.centre
            height: parent.height
            Loader {
                objectName: "hostTouchCentre"
                width: parent.width
                height: screen.split ? parent.height : parent.height - 8 - 34
                active: screen.kind === "touchLandscape"
                sourceComponent: screen.split ? touchWorkspaceComponent : hostCutsPanelComponent
            }
            MainStatusBarRow {
                visible: !screen.split
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                maximumWidth: parent.width
                remoteCount: screen.model ? screen.model.remoteCount : 0
                serverRunning: screen.model ? screen.model.serverRunning : false
                statusText: screen.model ? screen.model.hostRemoteStatusText : ""
                standalone: !serverRunning
                compact: true
                uiClock: screen.uiClock
                accountService: screen.accountService
                openAccountCallback: screen.openAccountCallback
            }
        }
        Item {
            x: touchCentre.x + touchCentre.width + landscape.rightGap
            width: landscape.widths.right
            height: parent.height
            clip: true
            Loader {
                width: parent.width
                height: parent.height
                active: screen.kind === "touchLandscape" && !screen.split
                sourceComponent: touchPlayerPanelComponent
            }
        }
    }

    // ---- Touch, upright ----
    Item {
        id: portrait
        objectName: "hostTouchPortraitLayout"
        visible: screen.kind === "touchPortrait" && !screen.stageOn
        anchors.fill: parent
        anchors.leftMargin: screen.frame.padLeft
        anchors.topMargin: screen.frame.padTop
        anchors.rightMargin: screen.frame.padRight
        anchors.bottomMargin: screen.frame.padBottom
        readonly property string panel: screen.model ? screen.model.hostPortraitPanel : "player"

        // The cut studio needs a landscape screen: upright, it asks to turn the device (the stage
        // keeps its own view).
        readonly property bool promptShown: screen.split && !(screen.model && screen.model.competitionMode)
        Loader {
            anchors.fill: parent
            active: screen.kind === "touchPortrait"
            sourceComponent: portrait.promptShown ? landscapePromptComponent
                           : portrait.panel === "library" ? libraryComponent
                           : portrait.panel === "cuts" ? hostCutsPanelComponent : touchPlayerPanelComponent
        }
    }

    Loader {
        objectName: "hostStage"
        anchors.fill: parent
        active: screen.stageOn
        sourceComponent: Item {
            CompetitionPlayerView {
                readonly property KvoHostStageModel m: stageModel
                anchors.fill: parent
                uiClock: screen.uiClock
                dialogLayer: screen.dialogLayer
                team: m.team
                positionMs: m.positionMs
                durationMs: m.durationMs
                playing: m.playing
                otherPlaying: m.otherPlaying
                locked: false
                trackReady: m.trackReady
                preparing: m.preparing
                cueActive: m.cueActive
                startupBrimlo: m.startupBrimlo
                forceMaxVolume: m.forceMaxVolume
                fadeOutSeconds: m.fadeOutSeconds
                playedThresholdPercent: m.playedThresholdPercent
                playedVisibleMinutes: m.playedVisibleMinutes
                activeExtraTrackId: m.activeExtraTrackId
                extraPositionMs: m.extraPositionMs
                extraDurationMs: m.extraDurationMs
                playedExtraTracks: m.playedExtraTracks
                mainPrograms: m.mainPrograms
                showHostSettings: true
                playCallback: function() { m.play() }
                cueStartCallback: function() { m.startCue() }
                // Cue ends go to the model itself: a remote command may take this view away
                // during a hold, and the end must still arrive.
                stage: m
                pauseCallback: function() { m.pause() }
                resetCallback: function() { m.reset() }
                openTeamsCallback: function() { m.openTeams() }
                selectProgramCallback: m.team ? function(programId) { m.selectProgram(programId) } : null
                openGuideCallback: function() {
                    if (typeof screen.openGuideCallback === "function")
                        screen.openGuideCallback()
                }
                playExtraTrackCallback: function(track) { m.playExtraTrack(track) }
                fadeOutExtraTrackCallback: function(track) { m.fadeOutExtraTrack(track) }
                startupBrimloChangedCallback: function(value) { m.setStartupBrimlo(value) }
                forceMaxVolumeChangedCallback: function(value) { m.setForceMaxVolume(value) }
                fadeOutSecondsChangedCallback: function(value) { m.setFadeOutSeconds(value) }
                playedThresholdPercentChangedCallback: function(value) { m.setPlayedThresholdPercent(value) }
                playedVisibleMinutesChangedCallback: function(value) { m.setPlayedVisibleMinutes(value) }
                exitCallback: function() { m.exit() }
            }
            // The mouse's back button is the back request (left clicks pass to the view).
            MouseArea {
                objectName: "hostStageBack"
                anchors.fill: parent
                acceptedButtons: Qt.BackButton
                onClicked: stageModel.back()
            }
        }
    }

    Component {
        id: hostCutsPanelComponent
        HostCutsPanel { model: screen.model; uiClock: screen.uiClock }
    }
    Component {
        id: desktopWorkspaceComponent
        CutStudioWorkspace { model: screen.model; uiClock: screen.uiClock; compact: screen.compact }
    }
    Component {
        id: touchWorkspaceComponent
        CutStudioWorkspace { model: screen.model; uiClock: screen.uiClock; compact: true }
    }
    Component {
        id: landscapePromptComponent
        CutStudioLandscapePrompt {
            leaveCallback: function() { screen.model.toggleHostDeckSplitMode() }
        }
    }
    // The page's _buildCutCaptureToolRail: the host has no screen cut-out, so no left safe inset.
    Component {
        id: toolRailComponent
        CutCaptureToolRail {
            readonly property KvoHostScreenModel m: screen.model
            readonly property var team: m ? m.team : null
            objectName: "hostCutToolRail"
            iosLandscapeLeftSafeInset: null
            clockText: m ? m.clockText : ""
            captureActive: m ? m.captureActive : false
            captureStart: m ? m.captureTimeMs : null
            captureEnabled: m ? m.captureEnabled : false
            captureActionCallback: function() { m.cutCaptureAction() }
            eightCountAnchors: team ? team.anchorsMs : []
            eightCountEnabled: m ? m.eightCountEnabled : false
            markEightCountOneCallback: function() { m.markEightCountOne() }
            undoEightCountOneCallback: function() { m.undoEightCountOne() }
            clearEightCountsCallback: function() { m.clearEightCounts() }
            analyzerDelayMs: m ? m.analyzerDelayMs : 0
            analyzerDelayChangedCallback: function(value) { m.setAnalyzerDelayMs(value) }
        }
    }
    Component {
        id: libraryComponent
        LibraryPanel {
            readonly property KvoHostScreenModel m: screen.model
            clockText: m.clockText
            teams: m.teams
            currentTeamId: m.currentTeamId
            teamDataStatus: m.teamDataStatus
            busy: m.busy
            reorderMode: m.reorderMode
            selectTeamCallback: function(teamId) { m.selectTeam(teamId) }
            selectMainProgramCallback: function(teamId, programId) { m.selectMainProgram(teamId, programId) }
            editCategoryCallback: function(teamId) { m.editTeamCategory(teamId) }
            toggleReorderModeCallback: function() { m.toggleTeamReorderMode() }
            reorderTeamsCallback: function(oldIndex, newIndex) { m.reorderTeams(oldIndex, newIndex) }
            createTeamCallback: function() { m.createTeam() }
            importTeamPackageCallback: function() { m.importTeamZip() }
            receiveTeamsCallback: function() { m.receiveTeams() }
            toggleFullscreenCallback: function() { m.toggleFullscreen() }
            switchToRemoteCallback: typeof screen.selectModeCallback === "function"
                                    ? function() { screen.selectModeCallback("remote", true) } : null
            powerOffCallback: function() { m.openPowerDialog() }
            enterBrimloCallback: function() { screen.enterBrimlo() }
            openControlCenterCallback: function() { m.openControlCenter() }
        }
    }
    Component {
        id: hostPlayerPanelComponent
        PlayerPanel {
            readonly property KvoHostScreenModel m: screen.model
            role: "host"
            uiClock: screen.uiClock
            team: m.team
            serverUrl: m.serverUrl
            serverAddressText: m.serverAddressText
            remoteCount: m.remoteCount
            pellarStatusText: m.pellarStatusText
            openDevicesCallback: function() { m.openRemoteDevicesDialog() }
            refreshQrCallback: function() { m.refreshQrHostInfo() }
            mainVolume: m.mainVolume
            czVolume: m.czVolume
            czRepeat: m.czRepeat
            mainBusy: m.mainBusy
            czPlaying: m.czPlaying
            mainPlaying: m.mainPlaying
            positionMs: m.positionMs
            durationMs: m.durationMs
            trackError: m.mainTrackError
            waveformPath: m.waveformPath
            analyzerDelayMs: m.analyzerDelayMs
            eightCountBadgeEnabled: m.eightCountBadgeEnabled
            seekable: m.seekable
            captureActive: m.captureActive
            captureTimeMs: m.captureTimeMs
            czPositionMs: m.czPositionMs
            czDurationMs: m.czDurationMs
            liveBands: m.liveBands
            mainVolumeChangedCallback: function(volume) { m.setMainVolume(volume) }
            playCallback: function() { m.playMain() }
            pauseCallback: function() { m.pausePlaybackGlobal() }
            resetCallback: function() { m.resetMain() }
            togglePauseResetCallback: function() { m.togglePauseResetMode() }
            seekCallback: function(positionMs) { m.seekMain(positionMs) }
            pauseCzCallback: function() { m.pausePlaybackGlobal() }
            playCzCallback: function() { m.playCadenzo() }
            resetCzCallback: function() { m.resetCadenzo() }
            czVolumeChangedCallback: function(value) { m.setCzVolume(value) }
            czRepeatChangedCallback: function(value) { m.setCzRepeat(value) }
            pickCzTrackCallback: function() { m.pickCadenzoTrack() }
            clearCzTrackCallback: function() { m.clearCadenzoTrack() }
            pauseResetToggleEnabled: !m.hostDeckSplitMode
            showAnalyzer: true
            showCzTrackActions: true
            headerTooltip: "Brimlo"
            brimloCallback: function() { screen.enterBrimlo() }
        }
    }
    Component {
        id: touchPlayerPanelComponent
        TouchPlayerPanel {
            model: screen.model
            uiClock: screen.uiClock
            brimloCallback: function() { screen.enterBrimlo() }
        }
    }
}
