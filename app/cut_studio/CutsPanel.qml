import QtQuick
import Korvanto

// The cut studio's list: a header ("Cut Studio" switching cut-marking mode, a centre pill, the
// reorder toggle and "Neu"), an optional embedded timeline, a scrolling grid with the extra-track
// section and one card per cut, and an optional capture bar. Shared by the host and the remote: it
// holds no team data, shows the values it is given and reports every action through a callback.
// Times cross as milliseconds, cut bounds as seconds.
KvoCard {
    id: panel
    objectName: "cutsPanel"
    clip: true

    property var team: null
    property var waveformPath: null
    property var eightCountAnchorsChangedCallback: null
    property bool busy: false
    property bool cutMarkMode: false
    property bool captureActive: false
    property var captureStartMs: null
    property bool canStartCapture: false
    property bool reorderMode: false
    property var activeCutIndex: null
    property var activeExtraTrackId: null
    property var activeCutStart: null
    property var activeCutEnd: null
    property real positionMs: 0
    property real durationMs: 0
    property real extraTrackPositionMs: 0
    property real extraTrackDurationMs: 0
    property bool playing: false
    property bool pauseResetMode: false
    property bool extraTracksExpanded: false
    property var extraTracksExpandedChangedCallback: null
    property var toggleReorderModeCallback: null
    property var reorderCutsCallback: null
    property var reorderExtraTracksCallback: null
    property var addCutCallback: null
    property var deleteCutCallback: null
    property var renameCutCallback: null
    property var cutStartSubmittedCallback: null
    property var cutEndSubmittedCallback: null
    property var playCutCallback: null
    property var seekCallback: null
    property var playExtraTrackCallback: null
    property var resetExtraTrackCallback: null
    property var togglePauseResetModeCallback: null
    property var pauseCallback: null
    property var toggleCutMarkModeCallback: null
    property var startCutCaptureCallback: null
    property var finishCutCaptureCallback: null
    property bool showCutCaptureBar: true
    property bool showEditorTimeline: true
    property bool showUpdatePill: true

    // Where the grid's scroll offset is kept per team while the page lives (the owner's), and the
    // clock of the drag auto-scroll.
    property KvoScrollMemory scrollMemory: null
    property KvoUiClock uiClock: null

    readonly property bool english: KvoLocaleController.english
    readonly property string teamId: team && team.id !== undefined ? String(team.id) : ""
    readonly property var segments: team && team.segments ? team.segments : []
    readonly property bool compact: KvoCutsPanelRules.compact(Window.width, Window.height)
    readonly property var header: KvoCutsPanelRules.header(team, busy, reorderMode, cutMarkMode, captureActive,
                                                           Window.width, Window.height)
    readonly property bool showsExtraTracks: KvoCutsPanelRules.showsExtraTracks(team)
    readonly property string scrollKey: "cuts-scroll-" + (panelState.teamId !== "" ? panelState.teamId : "empty")
    readonly property string timelineKey: "cut-studio-timeline-" + (teamId !== "" ? teamId : "none")

    // A card is built only while its slot is near the visible part of the grid (a screen above and
    // below) or while it is dragged; elsewhere an empty slot of a card's height stands in, so a long
    // list costs what is on screen. Every card is as high as the first one built tells; the slot's
    // row follows from its index, so a slot knows where it lies before the grid has placed it.
    property real cardHeight: 185
    readonly property real cardBuildMargin: Math.max(grid.height, 200)

    function _call(callback, a, b) {
        if (typeof callback === "function")
            callback(a, b)
    }
    function _seekTo(ms) { _call(seekCallback, ms) }
    // A picker result: the start first, then the end, each judged on its own by the receiver (the
    // start against the cut's old end). A cancel (null) changes nothing.
    function _applyRangePickerResult(index, result) {
        if (!result || index < 0)
            return
        _call(cutStartSubmittedCallback, index, result.startText)
        _call(cutEndSubmittedCallback, index, result.endText)
    }
    function _openRangePicker(index) {
        const card = cardsModel.card(index)
        if (card.displayName === undefined)
            return
        rangePicker.cutIndex = index
        rangePicker.show(card.displayName, card.startText, card.endText,
                         KvoCutsPanelRules.pickerDurationMs(durationMs))
    }

    // One row per cut; a change of the team or the flags changes only the rows that differ.
    KvoCutCardsModel {
        id: cardsModel
        team: panel.team
        busy: panel.busy
        reorderMode: panel.reorderMode
        cutMarkMode: panel.cutMarkMode
    }

    KvoCutsPanelState {
        id: panelState
        clock: panel.uiClock
        panel: panel
        flickable: grid
        teamId: panel.teamId
        activeCutIndex: panel.activeCutIndex === null || panel.activeCutIndex === undefined ? -1 : panel.activeCutIndex
        reorderMode: panel.reorderMode
        onReorderRequested: function(from, to) { panel._call(panel.reorderCutsCallback, from, to) }
        onRevealRequested: function(offset) {
            revealAnimation.stop()
            revealAnimation.to = offset
            revealAnimation.start()
        }
    }

    Column {
        id: column
        width: panel.width
        height: panel.height

        BevelBar {
            id: bar
            objectName: "cutsPanelHeader"
            width: parent.width
            title: "Cut Studio"
            modeTitle: Component {
                CutStudioModeTitle {
                    cutMarkMode: panel.cutMarkMode
                    tapCallback: panel.header.modeTitleEnabled ? panel.toggleCutMarkModeCallback : null
                }
            }
            center: panel.header.centrePill ? (panel.showUpdatePill ? updatePillComponent : namePillComponent) : null

            HeaderIconButton {
                objectName: "cuts-reorder-toggle"
                icon: panel.reorderMode ? "check" : "drag"
                active: false
                pressedCallback: panel.header.reorderToggleEnabled ? panel.toggleReorderModeCallback : null
            }
            NewSegmentButton {
                objectName: "cuts-add"
                pressedCallback: panel.header.addEnabled ? panel.addCutCallback : null
            }
        }

        // The embedded timeline, grown from the top while it fades in.
        Item {
            id: timelineSlot
            readonly property bool shown: panel.cutMarkMode && panel.showEditorTimeline
            readonly property real fullHeight: panel.compact ? 134 : 188
            width: parent.width
            height: shown ? fullHeight : 0
            clip: true
            opacity: shown ? 1 : 0
            Behavior on height {
                NumberAnimation {
                    duration: timelineSlot.shown ? 420 : 300
                    easing.type: timelineSlot.shown ? Easing.OutCubic : Easing.InCubic
                }
            }
            Behavior on opacity {
                NumberAnimation {
                    duration: timelineSlot.shown ? 420 : 300
                    easing.type: timelineSlot.shown ? Easing.OutCubic : Easing.InCubic
                }
            }
            Loader {
                id: timelineLoader
                objectName: timelineSlot.shown ? panel.timelineKey : ""
                width: parent.width
                height: timelineSlot.fullHeight
                active: timelineSlot.shown || timelineSlot.height > 0
                sourceComponent: timelineComponent
            }
            // Each team gets a fresh timeline.
            Connections {
                target: panel
                function onTimelineKeyChanged() {
                    if (timelineLoader.active) {
                        timelineLoader.active = false
                        timelineLoader.active = Qt.binding(function() {
                            return timelineSlot.shown || timelineSlot.height > 0
                        })
                    }
                }
            }
        }

        Flickable {
            id: grid
            objectName: panel.scrollKey
            width: parent.width
            height: Math.max(0, column.height - bar.height - timelineSlot.height
                                - (captureBarLoader.active ? captureBarLoader.height : 0))
            clip: true
            contentWidth: width
            contentHeight: (flowLoader.item ? flowLoader.item.implicitHeight : 0) + 40
            boundsBehavior: Flickable.StopAtBounds
            readonly property var layout: KvoCutsPanelRules.grid(width)

            NumberAnimation {
                id: revealAnimation
                target: grid
                property: "contentY"
                duration: 260
                easing.type: Easing.OutCubic
            }

            // The grid of the shown team, made afresh for every team so each card starts anew.
            Loader {
                id: flowLoader
                x: 20
                y: 20
                width: grid.layout.contentWidth
                sourceComponent: flowComponent
            }
        }

        Loader {
            id: captureBarLoader
            width: parent.width
            active: panel.cutMarkMode && panel.showCutCaptureBar
            visible: active
            sourceComponent: CutCaptureBar {
                captureActive: panel.captureActive
                captureStart: panel.captureStartMs
                captureEnabled: panel.captureActive || panel.canStartCapture
                captureActionCallback: panel.captureActive ? panel.finishCutCaptureCallback
                                                           : panel.startCutCaptureCallback
            }
        }
    }

    // The scroll offset follows the team: kept for the one left, restored for the one shown. The
    // state has forgotten the old team's cards when it reports the new team; the grid is then made
    // again, so the new cards register afresh.
    property string _shownScrollKey: ""
    function _showTeamGrid() {
        if (_shownScrollKey !== "" && scrollMemory)
            scrollMemory.remember(_shownScrollKey, grid.contentY)
        const kept = scrollMemory ? scrollMemory.offset(scrollKey) : 0
        _shownScrollKey = ""
        revealAnimation.stop()
        flowLoader.active = false
        flowLoader.active = true
        grid.contentY = kept
        _shownScrollKey = scrollKey
    }
    Connections {
        target: panelState
        function onTeamIdChanged() { panel._showTeamGrid() }
    }
    Connections {
        target: grid
        function onContentYChanged() {
            if (panel.scrollMemory && panel._shownScrollKey !== "" && !grid.moving)
                panel.scrollMemory.remember(panel._shownScrollKey, grid.contentY)
        }
        function onMovementEnded() {
            if (panel.scrollMemory && panel._shownScrollKey !== "")
                panel.scrollMemory.remember(panel._shownScrollKey, grid.contentY)
        }
    }
    Component.onCompleted: {
        _shownScrollKey = scrollKey
        grid.contentY = scrollMemory ? scrollMemory.offset(scrollKey) : 0
        panelState.scheduleReveal()
    }

    KvoTimeRangeWheelPicker {
        id: rangePicker
        property int cutIndex: -1
        parent: panel.Window.contentItem
        onFinished: function(result) { panel._applyRangePickerResult(cutIndex, result) }
    }

    Component {
        id: flowComponent
        Flow {
            id: flow
            spacing: 14
            // A kept offset beyond a list that has become shorter is brought back to its end.
            onPositioningComplete: {
                const end = Math.max(0, grid.contentHeight - grid.height)
                if (grid.contentY > end)
                    grid.contentY = end
            }

            Loader {
                id: extraTracksLoader
                active: panel.showsExtraTracks
                visible: active
                width: grid.layout.contentWidth
                sourceComponent: extraTracksComponent
            }
            CutsPlaceholderCard {
                visible: cardsModel.count === 0
                width: grid.layout.cardWidth
                busy: panel.busy
                pauseCallback: panel.pauseCallback
            }
            Repeater {
                model: cardsModel
                delegate: Item {
                    id: slot
                    required property int index
                    // The row's data, read by the card only once it is built.
                    required property var model
                    // The slot's top in the grid's content, from its row.
                    readonly property real cardTop: flowLoader.y
                        + (extraTracksLoader.active ? extraTracksLoader.height + flow.spacing : 0)
                        + Math.floor(index / grid.layout.columns) * (panel.cardHeight + flow.spacing)
                    readonly property bool nearScreen: cardTop + panel.cardHeight >= grid.contentY - panel.cardBuildMargin
                                                       && cardTop <= grid.contentY + grid.height + panel.cardBuildMargin
                    // The tile of this slot is being dragged: it stays while the grid scrolls on.
                    property bool dragged: false
                    objectName: "cut-card-slot-" + index
                    width: grid.layout.cardWidth
                    height: slotLoader.item ? slotLoader.item.implicitHeight : panel.cardHeight
                    Component.onCompleted: panelState.registerCard(index, slot)
                    // A cut inserted or removed before this one moves its slot along; the slot of a
                    // removed cut (index -1) builds nothing more and gives up its key.
                    onIndexChanged: panelState.registerCard(index, slot)
                    Loader {
                        id: slotLoader
                        width: parent.width
                        active: slot.index >= 0 && (slot.nearScreen || slot.dragged)
                        sourceComponent: panel.reorderMode ? tileComponent : plainCardComponent
                    }
                    readonly property real builtHeight: slotLoader.item ? slotLoader.item.implicitHeight : 0
                    onBuiltHeightChanged: {
                        if (builtHeight > 0)
                            panel.cardHeight = builtHeight
                    }
                    Component {
                        id: plainCardComponent
                        CutCardFromPanel { panelView: panel; index: slot.index; inputs: slot.model.card || ({}) }
                    }
                    Component {
                        id: tileComponent
                        ReorderableCutTile {
                            width: slot.width
                            index: slot.index
                            dragKey: "cut"
                            onDraggingChanged: slot.dragged = dragging
                            card: Component {
                                CutCardFromPanel { panelView: panel; index: slot.index; inputs: slot.model.card || ({}) }
                            }
                            reorderCallback: panel.reorderCutsCallback
                            dragUpdateCallback: function(globalPoint) { panelState.handleDragUpdate(globalPoint) }
                            dragMissedCallback: function(index) { panelState.handleDragMissed(index) }
                            dragFinishedCallback: function() { panelState.finishDrag() }
                            stopAutoScrollCallback: function() { panelState.stopAutoScroll() }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: updatePillComponent
        DesktopUpdatePill { objectName: "desktopUpdatePill"; uiClock: panel.uiClock }
    }
    Component {
        id: namePillComponent
        PcNamePill { name: "Korvanto" }
    }
    Component {
        id: timelineComponent
        CutStudioTimeline {
            uiClock: panel.uiClock
            positionMs: panel.positionMs
            durationMs: panel.durationMs
            playing: panel.playing && (panel.activeExtraTrackId === null || panel.activeExtraTrackId === undefined)
            captureActive: false
            cuts: panel.segments
            seekCallback: panel.seekCallback
            waveformPath: panel.waveformPath
            audioSyncDelayMs: 0
            eightCountAnchorsMs: panel.team && panel.team.anchorsMs ? panel.team.anchorsMs : []
            compact: panel.compact
            doneCallback: panel.toggleCutMarkModeCallback
            eightCountAnchorsChangedCallback: panel.eightCountAnchorsChangedCallback
            showEightCountMarkButton: true
        }
    }
    Component {
        id: extraTracksComponent
        ExtraTracksCutStudioSection {
            uiClock: panel.uiClock
            tracks: panel.team && panel.team.extraTracks ? panel.team.extraTracks : []
            disabled: panel.busy || panel.reorderMode
            activeExtraTrackId: panel.activeExtraTrackId
            playing: panel.playing
            positionMs: panel.extraTrackPositionMs
            durationMs: panel.extraTrackDurationMs
            pauseResetMode: panel.pauseResetMode
            reorderMode: panel.reorderMode
            expanded: panel.extraTracksExpanded
            expandedChangedCallback: panel.extraTracksExpandedChangedCallback
            reorderCallback: panel.reorderExtraTracksCallback
            playCallback: panel.playExtraTrackCallback
            pauseCallback: panel.pauseCallback
            resetCallback: panel.resetExtraTrackCallback
            togglePauseResetModeCallback: panel.togglePauseResetModeCallback
        }
    }
}
