import QtQuick
import Korvanto

// The cuts panel wired to the host page.
CutsPanel {
    id: hostPanel
    property KvoHostScreenModel model: null
    readonly property KvoHostScreenModel m: model

    scrollMemory: m ? m.cutsScrollMemory : null
    team: m ? m.team : null
    waveformPath: m ? m.waveformPath : null
    eightCountAnchorsChangedCallback: function(anchors) { hostPanel.m.setCurrentEightCountAnchors(anchors) }
    busy: m ? m.cutsBusy : false
    cutMarkMode: m ? m.hostDeckSplitMode : false
    captureActive: m ? m.captureActive : false
    captureStartMs: m ? m.captureTimeMs : null
    canStartCapture: m ? m.canStartCutCapture : false
    reorderMode: m ? m.segmentReorderMode : false
    activeCutIndex: m ? m.activeCutIndex : null
    activeExtraTrackId: m ? m.activeExtraTrackId : null
    activeCutStart: m ? m.activeCutStart : null
    activeCutEnd: m ? m.activeCutEnd : null
    positionMs: m ? m.mainPositionMs : 0
    durationMs: m ? m.mainDurationMs : 0
    extraTrackPositionMs: m ? m.extraTrackPositionMs : 0
    extraTrackDurationMs: m ? m.extraTrackDurationMs : 0
    playing: m ? m.mainPlaying || m.extraTrackPlaying : false
    pauseResetMode: m ? m.cutsPauseResetMode : false
    extraTracksExpanded: m ? m.extraTracksExpanded : true
    extraTracksExpandedChangedCallback: function(expanded) { hostPanel.m.setExtraTracksExpanded(expanded) }
    toggleReorderModeCallback: function() { hostPanel.m.toggleSegmentReorderMode() }
    reorderCutsCallback: function(from, to) { hostPanel.m.reorderCurrentSegments(from, to) }
    reorderExtraTracksCallback: function(from, to) { hostPanel.m.reorderCurrentExtraTracks(from, to) }
    addCutCallback: function() { hostPanel.m.addCurrentSegment() }
    deleteCutCallback: function(index) { hostPanel.m.deleteCurrentSegment(index) }
    renameCutCallback: function(index, name) { hostPanel.m.setCurrentSegmentName(index, name) }
    cutStartSubmittedCallback: function(index, text) { hostPanel.m.setCurrentSegmentTime(index, text, false) }
    cutEndSubmittedCallback: function(index, text) { hostPanel.m.setCurrentSegmentTime(index, text, true) }
    playCutCallback: function(index, cut) { hostPanel.m.playCut(index) }
    seekCallback: function(ms) { hostPanel.m.seekMain(ms) }
    playExtraTrackCallback: function(track) { hostPanel.m.playExtraTrack(track.id) }
    resetExtraTrackCallback: function(track) { hostPanel.m.resetExtraTrack(track.id) }
    togglePauseResetModeCallback: m && m.pauseResetToggleAvailable
                                  ? function() { hostPanel.m.togglePauseResetMode() } : null
    pauseCallback: function() { hostPanel.m.pausePlaybackGlobal() }
    toggleCutMarkModeCallback: function() { hostPanel.m.toggleHostDeckSplitMode() }
    startCutCaptureCallback: function() { hostPanel.m.startCutCapture() }
    finishCutCaptureCallback: function() { hostPanel.m.finishCutCapture() }
    showUpdatePill: true
}
