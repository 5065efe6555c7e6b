import QtQuick
import Korvanto

// The gallery's page of the stage controls: the round play button in its four looks at two sizes
// with the timeline, or the extra-track section in its three layouts. Animations stand still at
// chosen phases so every run draws the same picture.
KvoBackdrop {
    id: brimloPage
    property string page: "brimloButtons"
    function noop() {}

    component Caption: Text {
        color: "#7F8BA0"
        font.family: "DejaVu Sans"
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1.2
    }
    component LookButton: Column {
        id: lookCell
        property string caption: ""
        property real side: 320
        property bool canPlay: false
        property bool mainPlaying: false
        property bool cueActive: false
        spacing: 10
        Caption { text: lookCell.caption.toUpperCase() }
        CompetitionPlayButton {
            shortestSide: lookCell.side
            animated: false
            lightPhase: 0.3
            canPlay: lookCell.canPlay
            mainPlaying: lookCell.mainPlaying
            cueActive: lookCell.cueActive
            playCallback: lookCell.canPlay ? brimloPage.noop : null
            cueStartCallback: lookCell.canPlay ? brimloPage.noop : null
            cueEndCallback: brimloPage.noop
        }
    }
    component TimelineCell: Column {
        id: timelineCell
        property string caption: ""
        property real positionMs: 0
        spacing: 14
        Caption { text: timelineCell.caption.toUpperCase() }
        CompetitionTimeline {
            width: 420
            animated: false
            pulse: 0.2
            positionMs: timelineCell.positionMs
            durationMs: 210000
        }
    }

    readonly property var tracks: [
        { id: "entry", name: "Einmarsch Regionals", track: "" },
        { id: "cheer", name: "Cheer Mix 2026", track: "" },
        { id: "blank", name: "  ", track: "" },
        { id: "exit", name: "Auszug", track: "" }
    ]
    component SectionCell: Column {
        id: sectionCell
        property string caption: ""
        property bool landscape: false
        property bool shortHeight: false
        property bool playing: true
        property real cellWidth: 390
        spacing: 10
        Caption { text: sectionCell.caption.toUpperCase() }
        CompetitionExtraTracksSection {
            width: sectionCell.cellWidth
            extraTracks: brimloPage.tracks
            activeExtraTrackId: "cheer"
            playing: sectionCell.playing
            extraPositionMs: 52000
            extraDurationMs: 130000
            landscape: sectionCell.landscape
            shortHeight: sectionCell.shortHeight
            fadeOutSeconds: 3
            playedExtraTracks: ["entry"]
            playExtraTrackCallback: function(track) {}
            fadeOutExtraTrackCallback: function(track) {}
        }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: 32
        sourceComponent: brimloPage.page === "brimloSections" ? sections : buttons
    }

    Component {
        id: buttons
        Column {
            spacing: 40
            Row {
                spacing: 36
                LookButton { caption: "ready · a = 320"; canPlay: true }
                LookButton { caption: "cue · a = 320"; cueActive: true }
                LookButton { caption: "main playing · a = 320"; mainPlaying: true }
                LookButton { caption: "not ready · a = 320" }
            }
            Row {
                spacing: 56
                Row {
                    spacing: 28
                    LookButton { side: 120; caption: "ready · 120"; canPlay: true }
                    LookButton { side: 120; caption: "cue · 120"; cueActive: true }
                    LookButton { side: 120; caption: "playing · 120"; mainPlaying: true }
                    LookButton { side: 120; caption: "not ready · 120" }
                }
                Column {
                    spacing: 26
                    TimelineCell { caption: "timeline 0:00 of 3:30"; positionMs: 0 }
                    TimelineCell { caption: "timeline 1:45 of 3:30"; positionMs: 105000 }
                    TimelineCell { caption: "timeline 5 s before the end"; positionMs: 205000 }
                }
            }
        }
    }

    Component {
        id: sections
        Flow {
            spacing: 36
            SectionCell { caption: "portrait · one played, one playing" }
            SectionCell { caption: "landscape"; landscape: true; cellWidth: 460 }
            SectionCell { caption: "short landscape"; landscape: true; shortHeight: true; cellWidth: 460 }
            SectionCell { caption: "portrait · armed and paused"; playing: false }
        }
    }
}
