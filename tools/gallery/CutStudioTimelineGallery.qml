import QtQuick
import Korvanto

// The gallery pages of the cut studio's timeline: the canvas in its main states ("painter") and
// the whole view ("view") filling the window. trackPath is a file the gallery's waveform source
// answers for.
Rectangle {
    id: page
    property string mode: "painter"
    property string trackPath: ""
    color: "#03060D"

    readonly property var demoCuts: [
        { name: "Intro", start: 4, end: 22 },
        { name: "Stunts", start: 22, end: 51 },
        { name: "Tumbling", start: 51, end: 66 },
        { name: "", start: 66, end: 80 },
        { name: "Pyramide", start: 80, end: null },
        { name: "Dance", start: 96, end: 130 }
    ]
    readonly property var demoAnchors: [8000, 11750, 15500, 19250, 23000]

    component Caption: Text {
        color: "#7F8BA0"
        font.family: "DejaVu Sans"
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1.2
    }

    // The canvas over a state given its inputs once; cueAtMs places a cue before the position.
    component PainterDemo: Column {
        id: demo
        property string caption: ""
        property real positionMs: 0
        property real durationMs: 180000
        property bool compact: false
        property string path: page.trackPath
        property var anchorsMs: page.demoAnchors
        property var cueAtMs: null
        property int canvasHeight: 150
        spacing: 6
        Caption { text: demo.caption.toUpperCase() }
        KvoCutStudioTimelineCanvas {
            width: demo.width
            height: demo.canvasHeight
            timeline: KvoCutStudioTimelineState {
                id: demoState
                durationMs: demo.durationMs
                compact: demo.compact
                cuts: page.demoCuts
                waveformPath: demo.path
                eightCountAnchorsMs: demo.anchorsMs
                Component.onCompleted: {
                    if (demo.cueAtMs !== null) {
                        positionMs = demo.cueAtMs
                        _setOrJumpCue()
                    }
                    positionMs = demo.positionMs
                }
            }
        }
    }

    Column {
        visible: page.mode === "painter"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18
        PainterDemo {
            width: parent.width
            caption: "40 s · Waveform, Cuts, 8er, Cue"
            positionMs: 24000
            cueAtMs: 31000
        }
        PainterDemo {
            width: parent.width
            caption: "Position 0"
            positionMs: 0
            anchorsMs: []
        }
        Row {
            spacing: 24
            width: parent.width
            PainterDemo {
                width: (parent.width - 24) / 2
                caption: "Kompakt 24 s · Name-Chip"
                compact: true
                positionMs: 14000
                anchorsMs: []
                canvasHeight: 96
            }
            PainterDemo {
                width: (parent.width - 24) / 2
                caption: "Dauer unbekannt"
                durationMs: 0
                positionMs: 30000
                canvasHeight: 96
            }
        }
        PainterDemo {
            width: parent.width
            caption: "Ohne Waveform"
            path: ""
            positionMs: 60000
            cueAtMs: 52000
        }
    }

    CutStudioTimeline {
        id: view
        visible: page.mode === "view"
        anchors.fill: parent
        positionMs: 24000
        durationMs: 180000
        cuts: page.demoCuts
        waveformPath: page.trackPath
        eightCountAnchorsMs: page.demoAnchors
        compact: page.height < 200
        seekCallback: function(ms) {}
        togglePlayCallback: function() {}
        volume: 72
        volumeChangedCallback: function(v) {}
        resetCallback: function() {}
        doneCallback: function() {}
        showEightCountMarkButton: page.height < 200
        Component.onCompleted: {
            if (visible) {
                positionMs = 31000
                timelineState._setOrJumpCue()
                positionMs = 24000
            }
        }
    }
}
