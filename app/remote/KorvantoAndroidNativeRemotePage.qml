import QtQuick
import Korvanto

// The remote page. Without a host (or while not connected and no teams are known) it shows the
// connect view; otherwise the host's stage view while Brimlo is on, else the three panels side by
// side in landscape or one of them with the bottom bar upright. Above the body lie the no-output
// warning, the remote menu with the training card, the busy bar, the notices and the dialogs.
KvoBackdrop {
    id: page
    objectName: "remotePage"
    property var selectModeCallback: null
    property var forgetModeCallback: null
    // Makes a new server finder; the server switch makes its own.
    property var serverDiscoveryFactory: null
    property KvoRemotePageServices services: null
    // Opens the Brimlo quick guide as a page of its own (the root view's); none: nothing opens.
    property var openBrimloGuideCallback: null
    property KvoUiClock uiClock: null
    // The program's account service, and what opens the account page (the control center's card).
    property KvoAccountService accountService: null
    property var openAccountCallback: null
    // The remote client: identity, connection and the mirror of the host's state.
    readonly property KvoRemotePageState pageState: host.pageState
    readonly property KvoRemoteScreenModel model: screenModel

    readonly property string body: KvoRemoteLayout.body(screenModel.hasServer, screenModel.connected,
                                                        screenModel.hasTeams, screenModel.brimloActive,
                                                        width, height)
    readonly property real margin: KvoRemoteLayout.bodyMargin(body)
    readonly property bool showsBottomBar: KvoRemoteLayout.showsBottomBar(body)

    KvoRemotePageHost {
        id: host
        services: page.services
        dialogLayer: remoteDialogs
        accountService: page.accountService
        openAccountCallback: page.openAccountCallback
        pageCovered: menuLayer.covering
        onSelectModeRequested: function(mode, remember) {
            if (typeof page.selectModeCallback === "function")
                page.selectModeCallback(mode, remember)
        }
    }
    KvoRemoteScreenModel {
        id: screenModel
        pageState: page.pageState
    }

    function _openMenu() { menuLayer.openMenu() }
    function _switchToPlayer() {
        if (page.pageState)
            page.pageState.switchToPlayerMode()
        else if (typeof page.selectModeCallback === "function")
            page.selectModeCallback("player", true)
    }

    // ---- Connect view ----
    Loader {
        objectName: "remoteConnectLoader"
        anchors.fill: parent
        active: page.body === "connect"
        sourceComponent: RemoteConnectView {
            remoteName: page.pageState ? page.pageState.remoteName : ""
            addressText: page.pageState ? page.pageState.addressText : ""
            connectionError: page.pageState ? page.pageState.connectionError : ""
            scanQrCallback: function() { if (page.pageState) page.pageState.scanQr() }
            connectCallback: function(text) { if (page.pageState) page.pageState.connectToServer(text) }
            addressEditedCallback: function(text) { if (page.pageState) page.pageState.setAddressText(text) }
            switchToPlayerCallback: function() { page._switchToPlayer() }
        }
    }

    // ---- Body ----
    Item {
        id: bodyArea
        objectName: "remoteBody"
        visible: page.body !== "connect"
        anchors.fill: parent
        anchors.margins: page.body === "brimlo" ? 0 : page.margin
        anchors.bottomMargin: page.showsBottomBar ? bottomBar.height + 2 * page.margin : page.margin

        // Upright: one panel at a time.
        Loader {
            objectName: "remotePortrait"
            anchors.fill: parent
            active: page.body === "portrait"
            sourceComponent: screenModel.panel === "library" ? portraitLibraryComponent
                           : screenModel.panel === "cuts" ? cutsComponent : playerComponent
        }

        // Landscape: library, cuts with the status pill, player.
        Item {
            id: landscape
            objectName: "remoteLandscape"
            anchors.fill: parent
            visible: page.body === "landscape"
            readonly property var row: KvoRemoteLayout.landscapeRow(width, screenModel.deckSplitMode)
            Loader {
                objectName: "remoteLandscapeLibrary"
                x: landscape.row.libraryX
                width: landscape.row.libraryWidth
                height: parent.height
                active: page.body === "landscape" && landscape.row.showsLibrary
                sourceComponent: landscapeLibraryComponent
            }
            Item {
                x: landscape.row.cutsX
                width: landscape.row.cutsWidth
                height: parent.height
                Loader {
                    objectName: "remoteLandscapeCuts"
                    width: parent.width
                    height: parent.height - 8 - statusBar.height
                    active: page.body === "landscape"
                    sourceComponent: cutsComponent
                }
                RemoteHostStatusBar {
                    id: statusBar
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    // A long host name elides; the dot and "Verbunden" stay.
                    maximumWidth: parent.width
                    remoteCount: page.pageState ? page.pageState.heartbeatPulseKey : 0
                    statusText: screenModel.hostStatusText
                    online: screenModel.connected
                    standaloneMode: false
                    condensed: false
                    allowCollapse: false
                }
            }
            Loader {
                objectName: "remoteLandscapePlayer"
                x: landscape.row.playerX
                width: landscape.row.playerWidth
                height: parent.height
                active: page.body === "landscape"
                sourceComponent: playerComponent
            }
        }
    }

    // The stage view, kept while the device turns: its play button holds a running cue.
    Loader {
        objectName: "remoteStage"
        anchors.fill: parent
        active: page.body === "brimlo"
        sourceComponent: stageComponent
    }

    HostBottomBar {
        id: bottomBar
        objectName: "remoteBottomBar"
        visible: page.showsBottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: page.margin
        current: screenModel.panel
        selectCallback: function(index) { screenModel.selectPanel(index) }
    }

    // ---- Overlays ----
    NoOutputOverlay {
        objectName: "remoteNoOutputOverlay"
        anchors.fill: parent
        visible: page.body !== "connect" && screenModel.noOutputOverlayShown
    }
    RemoteMenuLayer {
        id: menuLayer
        objectName: "remoteMenuLayer"
        anchors.fill: parent
        pageState: page.pageState
        forgetModeCallback: page.forgetModeCallback
    }
    Rectangle {
        id: busyBar
        objectName: "remoteBusyBar"
        visible: page.pageState !== null && page.pageState.busy
        anchors.top: parent.top
        width: parent.width
        height: 2
        color: Qt.rgba(0.18, 0.75, 0.42, 0.25)
        clip: true
        Rectangle {
            id: busyRunner
            width: parent.width * 0.3
            height: parent.height
            color: KvoTheme.green
            NumberAnimation on x {
                running: busyBar.visible
                loops: Animation.Infinite
                from: -busyRunner.width
                to: busyBar.width
                duration: 1100
            }
        }
    }

    Connections {
        target: page.pageState
        function onRemoteNoticeRequested(text) { remoteNotice.show(text, 3000) }
        function onStandaloneMessage(text, failure) { remoteNotice.show(text, 3000) }
    }
    KvoSnackBar {
        id: remoteNotice
        objectName: "remote-notice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.showsBottomBar ? bottomBar.height + 2 * page.margin + 12 : 24
        z: 20
    }
    // The page's dialogs: the name dialog, the server switch and address pages, the questions.
    Item {
        id: remoteDialogs
        objectName: "remoteDialogLayer"
        anchors.fill: parent
        z: 10
    }

    // ---- Panels ----
    Component {
        id: portraitLibraryComponent
        RemoteLibraryPanel {
            clockText: screenModel.clockText
            teams: screenModel.teams
            currentId: screenModel.currentId
            playing: screenModel.anyPlaying
            selectTeamCallback: function(teamId) { screenModel.selectTeam(teamId) }
            selectMainProgramCallback: function(teamId, programId) { screenModel.selectMainProgram(teamId, programId) }
            openMenuCallback: function() { page._openMenu() }
            canPowerOff: screenModel.canPowerOff
            powerOffCallback: function() { screenModel.powerOff() }
            condensed: KvoRemoteLayout.libraryCondensed(page.width, page.height)
        }
    }
    Component {
        id: landscapeLibraryComponent
        RemoteLibraryPanel {
            clockText: screenModel.clockText
            teams: screenModel.teams
            currentId: screenModel.currentId
            playing: screenModel.anyPlaying
            selectTeamCallback: function(teamId) { screenModel.selectTeam(teamId) }
            selectMainProgramCallback: function(teamId, programId) { screenModel.selectMainProgram(teamId, programId) }
            openMenuCallback: function() { page._openMenu() }
            canPowerOff: screenModel.canPowerOff
            powerOffCallback: function() { screenModel.powerOff() }
            condensed: false
        }
    }
    Component {
        id: playerComponent
        PlayerPanel {
            readonly property KvoRemoteScreenModel m: screenModel
            role: "remote"
            fillHeight: KvoRemoteLayout.playerFillsHeight(page.body)
            uiClock: page.uiClock
            team: m.team
            serverUrl: page.pageState ? page.pageState.serverUrl : ""
            serverAddressText: page.pageState ? page.pageState.hostName : ""
            remoteCount: 0
            pellarStatusText: "Nur am Server"
            openDevicesCallback: function() { page._openMenu() }
            refreshQrCallback: function() { m.openBrimlo() }
            mainVolume: m.mainVolume
            czVolume: m.czVolume
            czRepeat: m.czRepeat
            mainBusy: m.playerMainBusy
            czPlaying: m.czPlaying
            mainPlaying: m.mainPlaying
            positionMs: m.playerPositionMs
            durationMs: m.playerDurationMs
            trackError: m.playerTrackError
            trackErrorBlocksPlay: true
            waveformPath: ""
            analyzerDelayMs: 0
            eightCountBadgeEnabled: m.eightCountBadgeEnabled
            seekable: m.seekable
            captureActive: m.captureActive
            captureTimeMs: m.captureStartMs
            czPositionMs: m.czPositionMs
            czDurationMs: m.czDurationMs
            liveBands: []
            mainVolumeChangedCallback: function(volume) { m.setMainVolume(volume) }
            czVolumeChangedCallback: function(volume) { m.setCzVolume(volume) }
            playCallback: function() { m.playMain() }
            pauseCallback: function() { m.pauseMain() }
            resetCallback: function() { m.resetMain() }
            togglePauseResetCallback: function() { m.togglePauseResetMode() }
            seekCallback: function(positionMs) { m.seekMain(positionMs) }
            playCzCallback: function() { m.playCz() }
            pauseCzCallback: function() { m.pauseCz() }
            resetCzCallback: function() { m.resetCz() }
            pickCzTrackCallback: function() { m.pickCz() }
            clearCzTrackCallback: function() { m.clearCz() }
            czRepeatChangedCallback: function(value) { m.setCzRepeat(value) }
            pauseResetToggleEnabled: m.pauseResetToggleEnabled
            showAnalyzer: false
            showCzTrackActions: false
            headerTooltip: m.playerHeaderTooltip
            brimloCallback: function() { m.openBrimlo() }
        }
    }
    Component {
        id: cutsComponent
        CutsPanel {
            readonly property KvoRemoteScreenModel m: screenModel
            uiClock: page.uiClock
            team: m.team
            waveformPath: null
            eightCountAnchorsChangedCallback: null
            busy: m.cutsBusy
            cutMarkMode: m.deckSplitMode
            captureActive: m.captureActive
            captureStartMs: m.captureStartMs
            canStartCapture: m.canStartCapture
            reorderMode: m.segmentEditMode
            activeCutIndex: m.activeCutIndex
            activeExtraTrackId: m.activeExtraTrackId
            activeCutStart: m.activeCutStart
            activeCutEnd: m.activeCutEnd
            positionMs: m.positionMs
            durationMs: m.durationMs
            extraTrackPositionMs: m.extraTrackPositionMs
            extraTrackDurationMs: m.extraTrackDurationMs
            playing: m.cutsPlaying
            pauseResetMode: m.cutsPauseResetMode
            extraTracksExpanded: m.extraTracksExpanded
            showCutCaptureBar: true
            showEditorTimeline: true
            showUpdatePill: false
            extraTracksExpandedChangedCallback: function(expanded) { m.setExtraTracksExpanded(expanded) }
            toggleReorderModeCallback: function() { m.toggleSegmentEditMode() }
            reorderCutsCallback: function(from, to) { m.reorderCuts(from, to) }
            reorderExtraTracksCallback: function(from, to) { m.reorderExtraTracks(from, to) }
            addCutCallback: function() { m.addCut() }
            deleteCutCallback: function(index) { m.deleteCut(index) }
            renameCutCallback: function(index, name) { m.renameCut(index, name) }
            cutStartSubmittedCallback: function(index, text) { m.submitCutTime(index, text, false) }
            cutEndSubmittedCallback: function(index, text) { m.submitCutTime(index, text, true) }
            playCutCallback: function(index) { m.playCut(index) }
            seekCallback: function(positionMs) { m.seekMain(positionMs) }
            playExtraTrackCallback: function(track) { m.playExtraTrack(track.id) }
            resetExtraTrackCallback: function(track) { m.resetExtraTrack(track.id) }
            togglePauseResetModeCallback: m.pauseResetToggleOffered ? function() { m.toggleCutsPauseResetMode() } : null
            pauseCallback: function() { m.stopCut() }
            toggleCutMarkModeCallback: function() { m.toggleDeckSplitMode() }
            startCutCaptureCallback: function() { m.startCutCapture() }
            finishCutCaptureCallback: function() { m.finishCutCapture() }
        }
    }
    Component {
        id: stageComponent
        CompetitionPlayerView {
            readonly property KvoRemoteScreenModel m: screenModel
            uiClock: page.uiClock
            dialogLayer: remoteDialogs
            team: m.team
            positionMs: m.positionMs
            durationMs: m.durationMs
            playing: m.stagePlaying
            locked: m.stageLocked
            otherPlaying: m.stageOtherPlaying
            trackReady: m.stageTrackReady
            preparing: false
            cueActive: m.cueActive
            startupBrimlo: false
            forceMaxVolume: false
            fadeOutSeconds: m.fadeOutSeconds
            playedThresholdPercent: m.playedThresholdPercent
            playedVisibleMinutes: m.playedVisibleMinutes
            activeExtraTrackId: m.activeExtraTrackId
            extraPositionMs: m.extraTrackPositionMs
            extraDurationMs: m.extraTrackDurationMs
            playedExtraTracks: m.playedExtraTracks
            mainPrograms: m.mainPrograms
            showHostSettings: false
            playCallback: function() { m.playMain() }
            cueStartCallback: function() { m.startCue() }
            // Cue ends go to the screen model: a turn of the device or a state document may take
            // this view's play button away during a hold, and the end must still arrive.
            stage: m
            pauseCallback: function() { m.pauseStage() }
            resetCallback: function() { m.resetMain() }
            openTeamsCallback: function() { m.openStageTeams() }
            selectProgramCallback: m.team ? function(programId) { m.selectStageProgram(programId) } : null
            openGuideCallback: function() {
                if (typeof page.openBrimloGuideCallback === "function")
                    page.openBrimloGuideCallback()
            }
            playExtraTrackCallback: function(track) { m.playExtraTrack(track.id) }
            fadeOutExtraTrackCallback: function(track) { m.fadeOutExtraTrack(track.id) }
            startupBrimloChangedCallback: null
            forceMaxVolumeChangedCallback: null
            fadeOutSecondsChangedCallback: function(value) { m.setFadeOutSeconds(value) }
            playedThresholdPercentChangedCallback: function(value) { m.setPlayedThresholdPercent(value) }
            playedVisibleMinutesChangedCallback: function(value) { m.setPlayedVisibleMinutes(value) }
            exitCallback: function() { m.exitBrimlo() }
        }
    }
}
