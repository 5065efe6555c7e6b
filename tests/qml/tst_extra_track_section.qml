import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "ReorderTilesAndExtraTracks"
    when: windowShown
    visible: true
    width: 1000
    height: 800

    property var log: []
    property int resets: 0
    property int toggles: 0
    property var played: []

    // Three cut tiles in a column and one extra-track tile beside them.
    Component {
        id: tilesComponent
        Item {
            id: board
            anchors.fill: parent
            property alias cutTiles: cutRepeater
            property alias extraTile: extra
            function logged(entry) { return function(a, b) { log.push(entry(a, b)) } }
            Column {
                x: 20
                y: 20
                spacing: 12
                Repeater {
                    id: cutRepeater
                    model: 3
                    delegate: ReorderableCutTile {
                        index: model.index
                        width: 360
                        dragKey: "cut"
                        card: Component {
                            CutContainerCard {
                                number: model.index + 1
                                title: "Cut " + (model.index + 1)
                                startText: "0:10"
                                endText: "0:20"
                                dimmed: true
                                showDragHandle: true
                                locateMode: false
                                deleteEnabled: false
                            }
                        }
                        reorderCallback: board.logged(function(a, b) { return "reorder " + a + " " + b })
                        dragUpdateCallback: board.logged(function() { return "update" })
                        dragMissedCallback: board.logged(function(a) { return "missed " + a })
                        dragFinishedCallback: board.logged(function() { return "finished" })
                        stopAutoScrollCallback: board.logged(function() { return "stop" })
                    }
                }
            }
            ReorderableCutTile {
                id: extra
                x: 600
                y: 20
                width: 260
                height: 80
                index: 0
                dragKey: "extra-track"
                card: Component { Rectangle { color: "#553344"; radius: 16 } }
                reorderCallback: board.logged(function(a, b) { return "extra reorder " + a + " " + b })
            }
        }
    }
    Component {
        id: sectionComponent
        ExtraTracksCutStudioSection { x: 10; y: 10; width: 572 }
    }
    Component {
        id: cardComponent
        ExtraTrackCutStudioCard { x: 10; y: 10; width: 300 }
    }

    function init() {
        log = []
        resets = 0
        toggles = 0
        played = []
        testSupport.resetPreferences()
    }

    // Presses the source, moves onto the target point (in the source's coordinates), waits until
    // the drag reached it and releases there.
    function dragTo(source, targetX, targetY, waitFor) {
        mousePress(source, 20, 20)
        mouseMove(source, 24, 24, -1, Qt.LeftButton)
        mouseMove(source, targetX, targetY, -1, Qt.LeftButton)
        if (waitFor)
            tryVerify(waitFor)
        else
            wait(0)
        mouseRelease(source, targetX, targetY)
    }
    function withoutUpdates() {
        verify(log.indexOf("update") === 0, "moves report first")
        return log.filter(function(entry) { return entry !== "update" })
    }

    function test_acceptedDropReordersThenFinishes() {
        const board = createTemporaryObject(tilesComponent, this)
        const first = board.cutTiles.itemAt(0)
        const third = board.cutTiles.itemAt(2)
        const target = third.mapToItem(first, 40, 30)
        dragTo(first, target.x, target.y, function() { return third.dropHovered })
        compare(withoutUpdates(), ["reorder 0 2", "finished", "stop", "stop"])
        verify(!first.dragging)
    }

    function test_dropOutsideEveryTileIsMissed() {
        const board = createTemporaryObject(tilesComponent, this)
        const second = board.cutTiles.itemAt(1)
        dragTo(second, 450, 20, null)
        compare(withoutUpdates(), ["missed 1", "stop", "stop"])
    }

    function test_dropOnItsOwnTileIsMissed() {
        const board = createTemporaryObject(tilesComponent, this)
        const first = board.cutTiles.itemAt(0)
        dragTo(first, 60, 40, null)
        verify(!first.dropHovered)
        compare(withoutUpdates(), ["missed 0", "stop", "stop"])
    }

    function test_extraTrackOverACutTileIsNotTaken() {
        const board = createTemporaryObject(tilesComponent, this)
        const second = board.cutTiles.itemAt(1)
        const target = second.mapToItem(board.extraTile, 40, 30)
        dragTo(board.extraTile, target.x, target.y, null)
        verify(!second.dropHovered)
        compare(log, [])
        // And a cut over the extra-track tile counts as missed.
        log = []
        const first = board.cutTiles.itemAt(0)
        const onExtra = board.extraTile.mapToItem(first, 40, 30)
        dragTo(first, onExtra.x, onExtra.y, null)
        verify(!board.extraTile.dropHovered)
        compare(withoutUpdates(), ["missed 0", "stop", "stop"])
    }

    readonly property var fourTracks: [
        { id: "x1", name: "Intro" }, { id: "x2", name: "  " }, { id: "x3", name: "Jubel" }, { id: "x4", name: "Outro" }
    ]

    function test_sectionLaysTilesOutAndShowsTheActiveTrack() {
        // 572 wide leaves 544 for the tiles: two of 266 per row.
        const section = createTemporaryObject(sectionComponent, this, {
            tracks: fourTracks, expanded: true, activeExtraTrackId: "x3", playing: true,
            positionMs: 30000, durationMs: 120000, uiClock: testSupport.clock
        })
        compare(section.row.perRow, 2)
        const card = Util.findByName(section, "extra-track-cut-card-x3")
        verify(card)
        compare(card.width, 266)
        compare(card.progress, 0.25)
        verify(card.playing)
        verify(!Util.findByName(section, "extra-track-cut-card-x1").active)
        compare(Util.findByName(Util.findByName(section, "extra-track-cut-card-x2"), "extraTrackCardTitle").text,
                "Einspieler")
        // Reorder mode: no progress, drag handles shown.
        section.reorderMode = true
        compare(card.progress, 0)
        verify(Util.findByName(section, "extraTrackDragHandle").visible)
    }

    function test_oneTrackInReorderModeHasNoHandleAndEmptyShowsTheHint() {
        const section = createTemporaryObject(sectionComponent, this, {
            tracks: [{ id: "x1", name: "Intro" }], expanded: true, reorderMode: true
        })
        verify(!Util.findByName(section, "extraTrackDragHandle").visible)
        section.tracks = []
        tryVerify(function() { return Util.findByName(section, "extraTracksEmpty").visible })
        compare(Util.findByName(section, "extraTracksEmpty").text,
                "Noch keine Einspieler angelegt. In den Team-Einstellungen hinzufügen.")
    }

    function test_extraTracksReorderAmongThemselves() {
        const section = createTemporaryObject(sectionComponent, this, {
            tracks: fourTracks, expanded: true, reorderMode: true, disabled: true,
            reorderCallback: function(from, to) { log.push("reorder " + from + " " + to) }
        })
        const first = Util.findByName(section, "extra-track-cut-card-x1").parent.parent.parent.parent
        const last = Util.findByName(section, "extra-track-cut-card-x4").parent.parent.parent.parent
        verify(first.dragKey === "extra-track" && last.dragKey === "extra-track")
        const target = last.mapToItem(first, 40, 30)
        dragTo(first, target.x, target.y, function() { return last.dropHovered })
        compare(log, ["reorder 0 3"])
    }

    function makeCard(props) {
        const base = {
            track: { id: "x1", name: "Intro" }, uiClock: testSupport.clock,
            resetCallback: function() { resets++ },
            togglePauseResetModeCallback: function() { toggles++ },
            playCallback: function() { played.push("x1") }
        }
        for (const key in props)
            base[key] = props[key]
        return createTemporaryObject(cardComponent, this, base)
    }
    function tapReset(card) { mouseClick(Util.findByName(card, "extraTrackResetTapArea")) }

    function test_resetTapsOnTheFakeClock_data() {
        return [
            { tag: "single tap", props: {}, gaps: [], resets: 1, toggles: 0 },
            { tag: "double tap with the toggle", props: {}, gaps: [120], resets: 0, toggles: 1 },
            { tag: "two taps without the toggle", props: { togglePauseResetModeCallback: null }, gaps: [120],
              resets: 1, toggles: 0 },
            { tag: "playing card, double tap", props: { playing: true, active: true }, gaps: [120], resets: 0,
              toggles: 1 },
            { tag: "playing card, single tap", props: { playing: true, active: true }, gaps: [], resets: 0,
              toggles: 0 },
            { tag: "disabled card", props: { disabled: true }, gaps: [120], resets: 0, toggles: 0 },
        ]
    }
    function test_resetTapsOnTheFakeClock(data) {
        const card = makeCard(data.props)
        tapReset(card)
        for (let i = 0; i < data.gaps.length; ++i) {
            testSupport.advanceClock(data.gaps[i])
            tapReset(card)
        }
        testSupport.advanceClock(219)
        compare(resets, 0, "never before 220 ms after the last tap")
        testSupport.advanceClock(1000)
        compare(resets, data.resets)
        compare(toggles, data.toggles)
    }

    function test_playingCardPausesButDoesNotPlay() {
        let paused = 0
        const card = makeCard({ playing: true, active: true, pauseCallback: function() { paused++ } })
        mouseClick(Util.findByName(card, "extraTrackPlayButton"))
        mouseClick(Util.findByName(card, "extraTrackPauseButton"))
        compare(played, [])
        compare(paused, 1)
    }
}
