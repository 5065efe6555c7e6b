import QtQuick
import Korvanto

// The Brimlo quick guide: the real stage view around a demo team with a simulated 20 s track, and
// a floating card that walks through six steps. The user's own actions on the demo stage move the
// guide on. It touches no player, team or setting of the host.
KvoBackdrop {
    id: page
    objectName: "brimlo-guide-page"
    property KvoUiClock uiClock: null
    // Closes the page (pops its route).
    property var closeCallback: null
    readonly property alias guide: guide
    readonly property bool landscape: width > height
    // Escape leaves the guide like its close button (an open team sheet takes it first).
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: page.close()

    function close() {
        guide.stop()
        if (typeof page.closeCallback === "function")
            page.closeCallback()
    }

    KvoBrimloGuideState {
        id: guide
        clock: page.uiClock
        english: KvoLocaleController.english
        onCloseRequested: page.close()
    }
    Component.onDestruction: guide.stop()

    Rectangle {
        anchors.fill: parent
        color: "#05070A"
        opacity: 0.92
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 8
        radius: 30
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.16)
        clip: true

        CompetitionPlayerView {
            id: stage
            objectName: "brimlo-guide-stage"
            anchors.fill: parent
            anchors.margins: 2
            uiClock: page.uiClock
            dialogLayer: page
            team: guide.demoTeam
            positionMs: guide.demoPositionMs
            durationMs: guide.demoDurationMs
            playing: guide.demoPlaying
            otherPlaying: false
            locked: false
            trackReady: true
            cueActive: guide.demoCueActive
            startupBrimlo: false
            forceMaxVolume: false
            fadeOutSeconds: 3
            playedThresholdPercent: 50
            playedVisibleMinutes: 20
            activeExtraTrackId: null
            extraPositionMs: 0
            extraDurationMs: 0
            playedExtraTracks: []
            mainPrograms: []
            showHostSettings: true
            playCallback: function() { guide.startLoop(false) }
            cueStartCallback: function() { guide.startLoop(true) }
            cueEndCallback: function() { guide.endCue() }
            pauseCallback: function() { guide.pause() }
            resetCallback: function() { guide.resetDemoPlayback() }
            openTeamsCallback: function() { page.openTeams() }
            selectProgramCallback: null
            openGuideCallback: function() {}
            playExtraTrackCallback: null
            fadeOutExtraTrackCallback: null
            startupBrimloChangedCallback: function() {}
            forceMaxVolumeChangedCallback: function() {}
            fadeOutSecondsChangedCallback: function() {}
            playedThresholdPercentChangedCallback: function() {}
            playedVisibleMinutesChangedCallback: function() {}
            exitCallback: function() { page.close() }
        }
    }

    HeaderIconButton {
        id: closeButton
        objectName: "brimlo-guide-close"
        z: 3
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        icon: "close"
        pressedCallback: function() { page.close() }
    }

    // The demo team sheet: three names; a choice renames the demo team.
    function openTeams() {
        teamSheetComponent.createObject(page, {})
    }
    Component {
        id: teamSheetComponent
        CompetitionSheetOverlay {
            id: sheet
            objectName: "brimlo-guide-team-sheet"
            anchors.fill: parent
            dismissCallback: function() {
                sheet.destroy()
                page.forceActiveFocus()
            }
            CompetitionTeamSheet {
                width: sheet.contentWidth
                teams: guide.demoTeamNames.map(function(name) { return { id: name, name: name } })
                currentId: guide.demoTeamName
                landscape: false
                chooseCallback: function(name) {
                    guide.chooseTeam(name)
                    sheet.destroy()
                    page.forceActiveFocus()
                }
            }
        }
    }

    KvoCard {
        id: card
        objectName: "brimlo-guide-card"
        opaque: true
        // Placed clear of the close button and, on the first step, of the stage's controls.
        readonly property var placement: KvoCompetitionRules.guideCardFrame(
                                         page.width, page.height, height, guide.cardAtTop,
                                         stage.layoutName === "shortLandscape",
                                         Qt.rect(closeButton.x, closeButton.y, closeButton.width,
                                                 closeButton.height))
        width: KvoCompetitionRules.guideCardWidth(page.width, page.height)
        height: content.implicitHeight + 36
        x: placement.x
        y: placement.y
        Behavior on y { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

        Column {
            id: content
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 12
            Item {
                width: parent.width
                height: demoPill.height
                StatusPill {
                    id: demoPill
                    objectName: "brimlo-guide-demo"
                    label: "Demo"
                    active: true
                }
                Text {
                    objectName: "brimlo-guide-counter"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: guide.counterText
                    color: KvoTheme.grey
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            Text {
                objectName: "brimlo-guide-step"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: guide.stepText
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Black
            }
            Row {
                width: parent.width
                spacing: 10
                KvoButton {
                    objectName: "brimlo-guide-exit"
                    width: (parent.width - 10) / 2
                    tonal: true
                    label: KvoLocaleController.english ? "Exit" : "Beenden"
                    callback: function() { page.close() }
                }
                KvoButton {
                    objectName: "brimlo-guide-restart"
                    width: (parent.width - 10) / 2
                    tonal: true
                    label: KvoLocaleController.english ? "Restart" : "Neu starten"
                    callback: function() { guide.restartGuide() }
                }
            }
            KvoButton {
                objectName: "brimlo-guide-next"
                width: parent.width
                fillColor: KvoTheme.buttonPrimary
                textColor: "black"
                label: guide.nextLabel
                callback: function() { guide.advance() }
            }
        }
    }
}
