import QtQuick
import Korvanto

// One cut's card as the cuts panel fills it: the inputs that do not follow the position come from
// its row of the panel's card model, the progress of the playing cut from the position.
CutContainerCard {
    id: self
    property Item panelView: null
    property int index: 0
    property var inputs: ({})
    readonly property var p: panelView

    active: p !== null && p.activeCutIndex === self.index
    progress: active && !p.reorderMode
              ? KvoCutsPanelRules.activeProgress(p.activeCutStart, p.activeCutEnd, p.positionMs) : 0
    number: inputs.number === undefined ? null : inputs.number
    numberTapCallback: inputs.number !== null && inputs.number !== undefined
                       ? function() { self.p._seekTo(self.inputs.seekMs) } : null
    title: inputs.title || ""
    startText: inputs.startText || "--:--"
    endText: inputs.endText || "--:--"
    dimmed: inputs.dimmed === true
    pauseEnabled: inputs.pauseEnabled === true
    playCallback: inputs.playEnabled === true
                  ? function() { self.p._call(self.p.playCutCallback, self.index, self.p.segments[self.index]) }
                  : null
    pauseCallback: p ? p.pauseCallback : null
    startTapCallback: function() { self.p._openRangePicker(self.index) }
    endTapCallback: function() { self.p._openRangePicker(self.index) }
    renameCallback: function(text) { self.p._call(self.p.renameCutCallback, self.index, text) }
    startSubmittedCallback: function(text) { self.p._call(self.p.cutStartSubmittedCallback, self.index, text) }
    endSubmittedCallback: function(text) { self.p._call(self.p.cutEndSubmittedCallback, self.index, text) }
    locateMode: inputs.locateMode !== false
    locateEnabled: inputs.locateEnabled === true
    locateCallback: function() { self.p._seekTo(self.inputs.seekMs) }
    deleteEnabled: inputs.deleteEnabled === true
    deleteCallback: function() { self.p._call(self.p.deleteCutCallback, self.index) }
    showDragHandle: inputs.showDragHandle === true
}
