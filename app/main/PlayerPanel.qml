import QtQuick
import QtQuick.Controls
import Korvanto

// The main deck card. It takes all its data and callbacks from its caller (the host page or the
// remote page); role "host" adds the QR card.
KvoCard {
    id: panel
    objectName: "playerPanel"
    property var team: null
    property var iosLandscapeRightSafeInset: null
    property string role: "host"
    property string serverUrl: ""
    property string serverAddressText: ""
    property int remoteCount: 0
    property string pellarStatusText: ""
    property var openDevicesCallback: null
    property var refreshQrCallback: null
    property int mainVolume: 100
    property int czVolume: 100
    property string czRepeat: "Infinity"
    property bool mainBusy: false
    property bool czPlaying: false
    property real positionMs: 0
    property real durationMs: 0
    // Why the main track cannot be played; empty while it can.
    property string trackError: ""
    // The play button is off while trackError is set (a remote: its tap would play nothing).
    property bool trackErrorBlocksPlay: false
    property bool mainPlaying: false
    property string waveformPath: ""
    property int analyzerDelayMs: 0
    property bool eightCountBadgeEnabled: false
    property bool seekable: false
    property bool captureActive: false
    property var captureTimeMs: null
    property real czPositionMs: 0
    property real czDurationMs: 0
    property var liveBands: []
    property var mainVolumeChangedCallback: null
    property var czVolumeChangedCallback: null
    property var playCallback: null
    property var pauseCallback: null
    property var resetCallback: null
    property var togglePauseResetCallback: null
    property var seekCallback: null
    property var playCzCallback: null
    property var pauseCzCallback: null
    property var resetCzCallback: null
    property var pickCzTrackCallback: null
    property var clearCzTrackCallback: null
    property var czRepeatChangedCallback: null
    property var brimloCallback: null
    property bool pauseResetToggleEnabled: false
    property bool showAnalyzer: true
    property bool showCzTrackActions: true
    property string headerTooltip: ""
    property KvoUiClock uiClock: null
    // The display block takes the height the card has left below the other parts (the remote held
    // upright, where the panel fills the screen).
    property bool fillHeight: false
    readonly property bool english: KvoLocaleController.english

    property var metrics: KvoLayout.metrics(Window.width, Window.height)
    readonly property bool hasSafeInset: iosLandscapeRightSafeInset !== null && iosLandscapeRightSafeInset !== undefined
    readonly property bool compactDesktop: metrics.layoutClass === "desktopCompact"
    readonly property real padding: compactDesktop ? 12 : 20
    readonly property real bottomPadding: hasSafeInset ? 16 : padding
    // What the column holds below the display block.
    readonly property real belowDisplayHeight: gapAfterDisplay.height + controls.height + gapAfterControls.height
                                               + mainVolumeBar.height + gapBeforeCadenzo.height + cadenzo.height
                                               + gapBeforeQr.height + qrCard.height

    BevelBar {
        id: bar
        width: parent.width
        title: "Main Deck"
        rightPadding: panel.hasSafeInset ? KvoMainDeckRules.safeInsetBarPadding(panel.iosLandscapeRightSafeInset) : null
        HeaderIconButton {
            objectName: "playerPanelBrimloButton"
            icon: "award"
            pressedCallback: panel.brimloCallback
            ToolTip.visible: hover.hovered && panel.headerTooltip !== ""
            ToolTip.text: panel.headerTooltip
            HoverHandler { id: hover }
        }
    }
    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.implicitHeight + column.y + panel.bottomPadding
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: panel.hasSafeInset ? 10 : panel.padding
            y: panel.hasSafeInset ? 10 : panel.padding
            width: flick.width - 2 * x

            MainDeckScreen {
                id: display
                width: parent.width
                height: panel.fillHeight ? Math.max(implicitHeight, flick.height - column.y - panel.bottomPadding
                                                                     - panel.belowDisplayHeight)
                                         : implicitHeight
                opacity: panel.czPlaying ? 0.34 : 1
                team: panel.team
                positionMs: panel.czPlaying ? panel.czPositionMs : panel.positionMs
                durationMs: panel.czPlaying ? panel.czDurationMs : panel.durationMs
                trackError: panel.czPlaying ? "" : panel.trackError
                bands: panel.czPlaying ? [] : panel.liveBands
                active: panel.mainBusy || panel.czPlaying
                showAnalyzer: panel.showAnalyzer
                seekable: panel.seekable && !panel.czPlaying && !panel.captureActive
                playing: panel.mainPlaying
                waveformPath: panel.waveformPath
                analyzerDelayMs: panel.analyzerDelayMs
                eightCountBadgeEnabled: panel.eightCountBadgeEnabled && !panel.czPlaying
                captureActive: panel.captureActive
                captureStartMs: panel.captureTimeMs
                seekCallback: panel.seekCallback
            }
            Item { id: gapAfterDisplay; width: 1; height: panel.compactDesktop ? 9 : (panel.hasSafeInset ? 14 : 16) }
            MainDeckControls {
                id: controls
                width: parent.width
                canPlay: KvoMainDeckRules.canPlay(panel.team, panel.mainBusy)
                         && !(panel.trackErrorBlocksPlay && panel.trackError.length > 0)
                busy: panel.mainBusy
                czPlaying: panel.czPlaying
                positionMs: panel.positionMs
                pauseResetModeOn: panel.pauseResetToggleEnabled && !!panel.team && panel.team.pauseResetMode
                playCallback: panel.playCallback
                pauseCallback: panel.pauseCallback
                resetCallback: panel.resetCallback
                togglePauseResetCallback: !!panel.team && panel.pauseResetToggleEnabled
                                          ? panel.togglePauseResetCallback : null
                uiClock: panel.uiClock
            }
            Item { id: gapAfterControls; width: 1; height: panel.compactDesktop ? 8 : 12 }
            VolumeBar {
                id: mainVolumeBar
                objectName: "playerPanelMainVolume"
                width: parent.width
                label: panel.english ? "Volume" : "Lautstärke"
                value: panel.mainVolume
                opacity: panel.czPlaying ? 0.34 : 1
                changedCallback: panel.czPlaying ? null : panel.mainVolumeChangedCallback
            }
            Item { id: gapBeforeCadenzo; width: 1; height: panel.compactDesktop ? 9 : 16 }
            CadenzoCard {
                id: cadenzo
                width: parent.width
                hasTrack: !!panel.team && panel.team.czTrack !== ""
                playing: panel.czPlaying
                locked: panel.mainBusy
                positionMs: panel.czPositionMs
                durationMs: panel.czDurationMs
                volume: panel.czVolume
                repeat: panel.czRepeat
                showTrackActions: panel.showCzTrackActions
                volumeChangedCallback: panel.czVolumeChangedCallback
                playCallback: panel.playCzCallback
                pauseCallback: panel.pauseCzCallback
                resetCallback: panel.resetCzCallback
                pickTrackCallback: panel.pickCzTrackCallback
                clearTrackCallback: panel.clearCzTrackCallback
                repeatChangedCallback: panel.czRepeatChangedCallback
            }
            Item { id: gapBeforeQr; width: 1; height: panel.role === "host" ? (panel.compactDesktop ? 9 : 16) : 0 }
            QrCard {
                id: qrCard
                objectName: "playerPanelQrCard"
                visible: panel.role === "host"
                width: parent.width
                height: visible ? implicitHeight : 0
                compact: panel.compactDesktop
                pairingUrl: panel.serverUrl
                hostAddressLabel: panel.serverAddressText
                remoteCount: panel.remoteCount
                pellarStatus: panel.pellarStatusText
                tapCallback: panel.openDevicesCallback
                doubleTapCallback: panel.refreshQrCallback
            }
        }
    }
}
