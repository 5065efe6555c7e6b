import QtQuick
import Korvanto

// The full-screen Brimlo stage view: team and program at the top, the large play button (hold for
// a sound check, tap to play the show), the countdown, "Pause" and "Reset", the team's extra tracks
// and the menu. It takes everything it shows and every action as properties, so the host, the
// remote and the quick guide each build it with their own callbacks; it reads no page field.
//
// The callbacks are named <action>Callback because QML reads a property named onX as a signal
// handler; each is a function or null. Teams are the maps of kvoTeamViewMap (extraTracks included),
// programs maps with id and name, times milliseconds.
Item {
    id: view
    objectName: "competition-player-view"

    property var team: null
    property real positionMs: 0
    property real durationMs: 0
    property bool playing: false
    property bool otherPlaying: false
    property bool locked: false
    property bool trackReady: false
    // The show track is being prepared; the play button already waits for trackReady.
    property bool preparing: false
    property bool cueActive: false
    property bool startupBrimlo: false
    property bool forceMaxVolume: false
    property int fadeOutSeconds: 3
    property int playedThresholdPercent: 50
    property int playedVisibleMinutes: 20
    property var activeExtraTrackId: null
    property real extraPositionMs: 0
    property real extraDurationMs: 0
    property var playedExtraTracks: []
    property var mainPrograms: []
    property bool showHostSettings: true
    property var playCallback: null
    property var cueStartCallback: null
    property var cueEndCallback: null
    // The host's or the remote's stage model: the play button ends its cues there (its endCue()), so
    // an end after this view has gone still arrives. The quick guide has none and uses cueEndCallback.
    property QtObject stage: null
    property var pauseCallback: null
    property var resetCallback: null
    property var openTeamsCallback: null
    property var selectProgramCallback: null
    property var openGuideCallback: null
    property var playExtraTrackCallback: null
    property var fadeOutExtraTrackCallback: null
    property var startupBrimloChangedCallback: null
    property var forceMaxVolumeChangedCallback: null
    property var fadeOutSecondsChangedCallback: null
    property var playedThresholdPercentChangedCallback: null
    property var playedVisibleMinutesChangedCallback: null
    property var exitCallback: null

    // Where the menu sheet opens (the page's dialog layer); the window's content without one.
    property Item dialogLayer: null
    // The larger of the screen's bottom insets (system and view padding).
    property real bottomPadding: 0
    property KvoUiClock uiClock: null
    // The play button's light loop and the timeline's pulse; the gallery stops them.
    property bool animated: true

    readonly property var metrics: KvoCompetitionRules.layout(width, height, bottomPadding)
    readonly property string layoutName: metrics.layout
    readonly property bool landscape: layoutName !== "portrait"
    readonly property var getters: KvoCompetitionRules.getters(team, positionMs, playing, otherPlaying, locked,
                                                               trackReady, activeExtraTrackId)
    readonly property bool _hasTrack: getters.hasTrack
    readonly property bool _hasExtraTracks: getters.hasExtraTracks
    readonly property bool _canPlay: getters.canPlay
    readonly property bool _mainPlayEnabled: getters.mainPlayEnabled
    readonly property bool _canReset: getters.canReset
    readonly property bool english: KvoLocaleController.english
    readonly property var extraTracks: team && team.extraTracks ? team.extraTracks : []

    function fn(callback) { return typeof callback === "function" ? callback : null }

    // Shows the menu sheet over the dialog layer, built from the values of this moment.
    function _openMenu() {
        const layer = view.dialogLayer ? view.dialogLayer : (Window.window ? Window.window.contentItem : view)
        return menuComponent.createObject(layer, {
            startupBrimlo: view.startupBrimlo,
            forceMaxVolume: view.forceMaxVolume,
            fadeOutSeconds: view.fadeOutSeconds,
            playedThresholdPercent: view.playedThresholdPercent,
            playedVisibleMinutes: view.playedVisibleMinutes,
            showHostSettings: view.showHostSettings,
            openTeamsCallback: view.fn(view.openTeamsCallback),
            openGuideCallback: view.fn(view.openGuideCallback),
            startupBrimloChangedCallback: view.fn(view.startupBrimloChangedCallback),
            forceMaxVolumeChangedCallback: view.fn(view.forceMaxVolumeChangedCallback),
            fadeOutSecondsChangedCallback: view.fn(view.fadeOutSecondsChangedCallback),
            playedThresholdPercentChangedCallback: view.fn(view.playedThresholdPercentChangedCallback),
            playedVisibleMinutesChangedCallback: view.fn(view.playedVisibleMinutesChangedCallback),
            exitCallback: view.fn(view.exitCallback),
            bottomPadding: view.bottomPadding
        })
    }

    Component {
        id: menuComponent
        CompetitionMenuSheet {}
    }

    component ModeLabel: Text {
        text: "Brimlo"
        font.family: KvoTheme.fontFamily
        font.pixelSize: 22
        font.weight: Font.Black
        font.letterSpacing: 0.8
        color: "#F2F5FA"
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }

    // The title row of the landscape layouts: the label taking the width, 14, the menu button.
    component LandscapeTopRow: Item {
        height: 52
        ModeLabel {
            anchors.left: parent.left
            anchors.right: menuButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        CompetitionMenuButton {
            id: menuButton
            anchors.right: parent.right
            pressedCallback: view._openMenu
        }
    }

    component SelectionRow: CompetitionSelectionRow {
        team: view.team
        mainPrograms: view.team ? view.mainPrograms : []
        openTeamsCallback: view.openTeamsCallback
        selectProgramCallback: !view.playing && !view.locked ? view.fn(view.selectProgramCallback) : null
    }

    component ExtraTracks: CompetitionExtraTracksSection {
        extraTracks: view.extraTracks
        activeExtraTrackId: view.activeExtraTrackId
        playing: view.playing
        extraPositionMs: view.extraPositionMs
        extraDurationMs: view.extraDurationMs
        blocked: view.otherPlaying || view.locked
        fadeOutSeconds: view.fadeOutSeconds
        playedExtraTracks: view.playedExtraTracks
        playExtraTrackCallback: view.fn(view.playExtraTrackCallback)
        fadeOutExtraTrackCallback: view.fn(view.fadeOutExtraTrackCallback)
        shortHeight: view.layoutName === "shortLandscape"
    }

    // The play button centred in the space of its holder.
    component PlayArea: Item {
        id: playArea
        CompetitionPlayButton {
            objectName: "stage-play-button"
            anchors.centerIn: parent
            shortestSide: Math.min(view.width, view.height)
            maxWidth: playArea.width
            maxHeight: playArea.height
            canPlay: view._canPlay
            mainPlaying: view.getters.mainPlaying
            cueActive: view.cueActive
            playCallback: view._mainPlayEnabled ? view.fn(view.playCallback) : null
            cueStartCallback: view._mainPlayEnabled ? view.fn(view.cueStartCallback) : null
            cueEndCallback: view.fn(view.cueEndCallback)
            stage: view.stage
            uiClock: view.uiClock
            animated: view.animated
        }
    }

    component Timeline: CompetitionTimeline {
        objectName: "stage-timeline"
        positionMs: view.positionMs
        durationMs: view.durationMs
        animated: view.animated
    }

    component ControlRow: Item {
        implicitHeight: 52
        readonly property real buttonWidth: (width - 12) / 2
        CompetitionButton {
            objectName: "stage-pause"
            width: parent.buttonWidth
            label: "Pause"
            highlighted: view.getters.pauseEnabled
            pressedCallback: view.getters.pauseEnabled ? view.fn(view.pauseCallback) : null
        }
        CompetitionButton {
            objectName: "stage-reset"
            x: parent.buttonWidth + 12
            width: parent.buttonWidth
            label: "Reset"
            pressedCallback: view._canReset ? view.fn(view.resetCallback) : null
        }
    }

    BrimloSystemUiScope {
        anchors.fill: parent

        Item {
            id: frame
            anchors.fill: parent
            anchors.leftMargin: view.metrics.horizontalInset
            anchors.rightMargin: view.metrics.horizontalInset
            anchors.topMargin: view.metrics.topInset
            anchors.bottomMargin: view.metrics.bottomInset

            Column {
                id: top
                width: parent.width
                Item {
                    objectName: "stage-top-bar"
                    visible: !view.landscape
                    width: parent.width
                    height: visible ? 52 + 16 : 0
                    ModeLabel {
                        anchors.left: parent.left
                        anchors.right: portraitMenu.left
                        anchors.rightMargin: 14
                        height: 52
                    }
                    CompetitionMenuButton {
                        id: portraitMenu
                        anchors.right: parent.right
                        pressedCallback: view._openMenu
                    }
                }
                Item {
                    visible: view.locked
                    width: parent.width
                    height: visible ? badge.height + 12 : 0
                    CompetitionLockedBadge {
                        id: badge
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }

            CompetitionPanel {
                id: panel
                objectName: "stage-panel"
                anchors.top: top.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                padding: view.metrics.panelPadding
                radius: view.metrics.panelRadius

                Loader {
                    anchors.fill: parent
                    sourceComponent: view.layoutName === "portrait" ? portraitContent
                                   : view.layoutName === "landscape" ? landscapeContent : shortLandscapeContent
                }
            }
        }
    }

    Component {
        id: portraitContent
        Item {
            id: portrait
            SelectionRow {
                id: header
                width: parent.width
                height: implicitHeight
            }
            ExtraTracks {
                id: extras
                visible: view._hasExtraTracks
                anchors.top: header.bottom
                anchors.topMargin: 10
                width: parent.width
                landscape: false
            }
            PlayArea {
                anchors.top: view._hasExtraTracks ? extras.bottom : header.bottom
                anchors.topMargin: view._hasExtraTracks ? 10 : 18
                anchors.bottom: timeline.top
                anchors.bottomMargin: view._hasExtraTracks ? 8 : 14
                width: parent.width
            }
            Timeline {
                id: timeline
                anchors.bottom: controls.top
                anchors.bottomMargin: view.metrics.timelineGap
                width: parent.width
            }
            ControlRow {
                id: controls
                anchors.bottom: parent.bottom
                width: parent.width
                height: implicitHeight
            }
        }
    }

    // The right column of the landscape layouts: the play button in the remaining height, the
    // timeline and the control row, at most rightMaxWidth wide and centred.
    component RightColumn: Item {
        id: right
        readonly property real contentWidth: view.metrics.rightMaxWidth > 0
                                             ? Math.min(width, view.metrics.rightMaxWidth) : width
        Item {
            width: right.contentWidth
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            PlayArea {
                anchors.top: parent.top
                anchors.bottom: rightTimeline.top
                anchors.bottomMargin: view.metrics.playGap
                width: parent.width
            }
            Timeline {
                id: rightTimeline
                anchors.bottom: rightControls.top
                anchors.bottomMargin: view.metrics.timelineGap
                width: parent.width
            }
            ControlRow {
                id: rightControls
                anchors.bottom: parent.bottom
                width: parent.width
                height: implicitHeight
            }
        }
    }

    Component {
        id: landscapeContent
        Item {
            id: landscapeRow
            readonly property real leftWidth: (width - view.metrics.columnGap) * view.metrics.leftFlex
                                              / (view.metrics.leftFlex + view.metrics.rightFlex)
            Item {
                id: left
                objectName: "stage-left-column"
                width: landscapeRow.leftWidth
                height: parent.height
                LandscapeTopRow {
                    id: topRow
                    width: parent.width
                }
                Item {
                    anchors.top: topRow.bottom
                    anchors.bottom: landscapeExtras.visible ? landscapeExtras.top : parent.bottom
                    anchors.bottomMargin: landscapeExtras.visible ? 12 : 0
                    width: parent.width
                    SelectionRow {
                        id: landscapeSelection
                        anchors.centerIn: parent
                        width: Math.max(Math.min(parent.width, 620), Math.min(190, parent.width))
                        height: implicitHeight
                        landscape: true
                    }
                }
                // Below the team and program cards: fewer rows rather than covering them.
                ExtraTracks {
                    id: landscapeExtras
                    visible: view._hasExtraTracks
                    anchors.bottom: parent.bottom
                    width: Math.min(parent.width, view.metrics.extraTracksMaxWidth)
                    landscape: true
                    room: left.height - topRow.height - 12 - landscapeSelection.height
                }
            }
            RightColumn {
                objectName: "stage-right-column"
                x: landscapeRow.leftWidth + view.metrics.columnGap
                width: landscapeRow.width - x
                height: parent.height
            }
        }
    }

    Component {
        id: shortLandscapeContent
        Item {
            id: shortRow
            readonly property real leftWidth: (width - view.metrics.columnGap) * view.metrics.leftFlex
                                              / (view.metrics.leftFlex + view.metrics.rightFlex)
            Item {
                id: shortLeft
                objectName: "stage-left-column"
                width: shortRow.leftWidth
                height: parent.height
                LandscapeTopRow {
                    id: shortTopRow
                    width: parent.width
                }
                Column {
                    id: infoStack
                    anchors.bottom: parent.bottom
                    width: parent.width
                    spacing: 8
                    SelectionRow {
                        id: shortSelection
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(Math.min(parent.width, 620), Math.min(190, parent.width))
                        height: implicitHeight
                        landscape: true
                    }
                    // Between the title row and the bottom, below the cards: fewer rows rather
                    // than pushing the cards over the title row.
                    ExtraTracks {
                        visible: view._hasExtraTracks
                        width: parent.width
                        landscape: true
                        room: shortLeft.height - shortTopRow.height - 2 * infoStack.spacing - shortSelection.height
                    }
                }
            }
            RightColumn {
                objectName: "stage-right-column"
                x: shortRow.leftWidth + view.metrics.columnGap
                width: shortRow.width - x
                height: parent.height
            }
        }
    }
}
