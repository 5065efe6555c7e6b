import QtQuick
import QtQuick.Controls
import Korvanto

// The main deck card of the touch layouts: the display block and button row of the main deck,
// the volume, the count-track card, the remote-access button and Brimlo.
KvoCard {
    id: panel
    objectName: "touchPlayerPanel"
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null
    // The Brimlo button; none: it does nothing.
    property var brimloCallback: null
    readonly property bool english: KvoLocaleController.english
    readonly property KvoHostScreenModel m: model

    BevelBar {
        id: bar
        width: parent.width
        title: "Main Deck"
        HeaderIconButton { icon: "award"; pressedCallback: null }
    }
    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 16
            y: 16
            width: flick.width - 32

            MainDeckScreen {
                width: parent.width
                team: panel.m.team
                positionMs: panel.m.czPlaying ? panel.m.czPositionMs : panel.m.positionMs
                durationMs: panel.m.czPlaying ? panel.m.czDurationMs : panel.m.durationMs
                trackError: panel.m.czPlaying ? "" : panel.m.mainTrackError
                active: panel.m.mainBusy || panel.m.czPlaying
                bands: panel.m.czPlaying ? [] : panel.m.liveBands
                showAnalyzer: true
                seekable: panel.m.seekable && !panel.m.czPlaying && !panel.m.captureActive
                playing: panel.m.mainPlaying
                waveformPath: panel.m.waveformPath
                analyzerDelayMs: panel.m.analyzerDelayMs
                eightCountBadgeEnabled: panel.m.eightCountBadgeEnabled
                captureActive: panel.m.captureActive
                captureStartMs: panel.m.captureTimeMs
                seekCallback: function(positionMs) { panel.m.seekMain(positionMs) }
            }
            Item { width: 1; height: 14 }
            MainDeckControls {
                width: parent.width
                canPlay: KvoMainDeckRules.canPlay(panel.m.team, false) || panel.m.extraTrackActive
                busy: panel.m.mainBusy
                czPlaying: panel.m.czPlaying
                positionMs: panel.m.positionMs
                pauseResetModeOn: !panel.m.hostDeckSplitMode && !!panel.m.team && panel.m.team.pauseResetMode
                playCallback: function() { panel.m.playMain() }
                pauseCallback: function() { panel.m.pausePlaybackGlobal() }
                resetCallback: function() { panel.m.resetMain() }
                togglePauseResetCallback: !!panel.m.team && !panel.m.hostDeckSplitMode
                                          ? function() { panel.m.togglePauseResetMode() } : null
                uiClock: panel.uiClock
            }
            Item { width: 1; height: 12 }
            VolumeBar {
                width: parent.width
                label: panel.english ? "Volume" : "Lautstärke"
                value: panel.m.mainVolume
                changedCallback: panel.m.czPlaying ? null : function(volume) { panel.m.setMainVolume(volume) }
            }
            Item { width: 1; height: 16 }
            CadenzoCard {
                width: parent.width
                hasTrack: !!panel.m.team && panel.m.team.czTrack !== ""
                playing: panel.m.czPlaying
                locked: panel.m.mainPlaying
                positionMs: panel.m.czPositionMs
                durationMs: panel.m.czDurationMs
                volume: panel.m.czVolume
                repeat: panel.m.czRepeat
                showTrackActions: true
                pauseCallback: function() { panel.m.pausePlaybackGlobal() }
                playCallback: function() { panel.m.playCadenzo() }
                resetCallback: function() { panel.m.resetCadenzo() }
                volumeChangedCallback: function(value) { panel.m.setCzVolume(value) }
                repeatChangedCallback: function(value) { panel.m.setCzRepeat(value) }
                pickTrackCallback: function() { panel.m.pickCadenzoTrack() }
                clearTrackCallback: function() { panel.m.clearCadenzoTrack() }
            }
            Item { width: 1; height: 16 }
            KvoWideButton {
                objectName: "touchRemoteAccessButton"
                width: parent.width
                height: 52
                icon: "link"
                label: panel.m.serverStarting ? (panel.english ? "Server starting..." : "Server startet...")
                     : panel.m.serverRunning ? (panel.english ? "Remote access ready" : "Remote-Zugang bereit")
                     : (panel.english ? "Remote access" : "Remote-Zugang")
                pressedCallback: function() { panel.m.openRemotePairingDialog() }
            }
            Item { width: 1; height: 10 }
            KvoWideButton {
                width: parent.width
                height: 48
                objectName: "touchPlayerPanelBrimloButton"
                icon: "award"
                label: "Brimlo"
                tonal: true
                pressedCallback: panel.brimloCallback
            }
            Item { width: 1; height: panel.m.serverRunning ? 10 : 0 }
            Text {
                visible: panel.m.serverRunning
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: panel.m.serverAddressText
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
        }
    }
}
