import QtQuick
import Korvanto

// The host's cut-studio layout centre: the large timeline above the cuts panel (without the
// panel's own timeline and capture bar; the tool rail captures and marks). The timeline's state is
// registered with the page, so the rail's "1" marks at the position the timeline shows.
Item {
    id: workspace
    objectName: "host-cut-studio-workspace"
    property KvoHostScreenModel model: null
    property KvoUiClock uiClock: null
    property bool compact: false

    readonly property KvoHostScreenModel m: model
    readonly property var team: m ? m.team : null

    Item {
        id: timelineBox
        width: parent.width
        height: workspace.compact ? 168 : 250
        CutStudioTimeline {
            id: timeline
            objectName: "hostCutStudioTimeline"
            anchors.fill: parent
            uiClock: workspace.uiClock
            positionMs: workspace.m ? workspace.m.mainPositionMs : 0
            durationMs: workspace.m ? workspace.m.mainDurationMs : 0
            playing: workspace.m ? workspace.m.mainPlaying : false
            captureActive: workspace.m ? workspace.m.captureActive : false
            cuts: workspace.team && workspace.team.segments ? workspace.team.segments : []
            seekCallback: function(ms) { workspace.m.seekMain(ms) }
            waveformPath: workspace.m ? workspace.m.waveformPath : null
            audioSyncDelayMs: workspace.m ? workspace.m.analyzerDelayMs : 0
            eightCountAnchorsMs: workspace.team && workspace.team.anchorsMs ? workspace.team.anchorsMs : []
            compact: workspace.compact
            togglePlayCallback: function() { workspace.m.toggleWorkspacePlayback() }
            volume: workspace.m ? workspace.m.mainVolume : null
            volumeChangedCallback: workspace.m && !workspace.m.czPlaying
                                   ? function(value) { workspace.m.setMainVolume(value) } : null
            resetCallback: function() { workspace.m.resetMain() }
            doneCallback: function() { workspace.m.toggleHostDeckSplitMode() }
            eightCountAnchorsChangedCallback: function(anchors) { workspace.m.setCurrentEightCountAnchors(anchors) }
            showEightCountMarkButton: false
            Component.onCompleted: if (workspace.m) workspace.m.registerCutStudioTimeline(timelineState)
            Component.onDestruction: if (workspace.m) workspace.m.registerCutStudioTimeline(null)
        }
    }

    HostCutsPanel {
        y: timelineBox.height + (workspace.compact ? 6 : 12)
        width: parent.width
        height: parent.height - y
        model: workspace.model
        uiClock: workspace.uiClock
        showCutCaptureBar: false
        showEditorTimeline: false
    }
}
