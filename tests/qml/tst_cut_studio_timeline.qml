import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "CutStudioTimeline"
    when: windowShown
    visible: true
    width: 1000
    height: 300

    property var seeks: []
    property var anchorEdits: []
    property int plays: 0
    property int resets: 0
    property int dones: 0

    Component {
        id: timelineComponent
        CutStudioTimeline {
            width: 960
            height: 250
            uiClock: testSupport.clock
        }
    }

    function init() {
        seeks = []
        anchorEdits = []
        plays = 0
        resets = 0
        dones = 0
    }

    function make(props) {
        const base = {
            positionMs: 60000, durationMs: 180000, playing: false,
            cuts: [{ name: "Intro", start: 50, end: 70 }],
            seekCallback: function(ms) { seeks.push(ms) },
            eightCountAnchorsMs: [10000, 13600],
            togglePlayCallback: function() { plays += 1 },
            volume: 70,
            volumeChangedCallback: function(v) {},
            resetCallback: function() { resets += 1 },
            doneCallback: function() { dones += 1 },
            eightCountAnchorsChangedCallback: function(list) { anchorEdits.push(list) },
            showEightCountMarkButton: true
        }
        for (const key in props)
            base[key] = props[key]
        const timeline = createTemporaryObject(timelineComponent, this, base)
        verify(timeline)
        waitForRendering(timeline)
        return timeline
    }
    function named(timeline, name) {
        const item = Util.findByName(timeline, name)
        verify(item, name)
        return item
    }

    function test_everyKeyIsAnObjectName() {
        const timeline = make({})
        const keys = ["cut-studio-timeline", "cut-studio-current-position", "cut-studio-return-main-player",
                      "cut-studio-timeline-scrubber", "cut-studio-volume", "cut-studio-reset",
                      "cut-studio-play-pause", "cut-studio-zoom-out", "cut-studio-zoom-window", "cut-studio-zoom-in",
                      "cut-studio-eight-count-control", "cut-studio-eight-count-mark",
                      "cut-studio-eight-count-undo", "cut-studio-eight-count-clear", "cut-studio-cue-set"]
        for (const key of keys)
            named(timeline, key)
        const box = named(timeline, "cut-studio-timeline")
        compare(box.Accessible.role, Accessible.Slider)
        compare(box.Accessible.name, "Cut-Studio-Zeitleiste")
        compare(box.Accessible.description, "1:00")
        compare(named(timeline, "cut-studio-zoom-window").text, "40 s")
        timeline.timelineState._setOrJumpCue()
        for (const key of ["cut-studio-cue-active", "cut-studio-cue-jump", "cut-studio-cue-clear"])
            verify(named(timeline, key).visible, key)
        verify(!named(timeline, "cut-studio-cue-set").visible)
    }

    function test_unknownDurationDisablesMarkCueResetAndPlayButNotUndoAndClear() {
        const timeline = make({ durationMs: 0 })
        mousePress(named(timeline, "cut-studio-eight-count-mark"))
        mouseRelease(named(timeline, "cut-studio-eight-count-mark"))
        mouseClick(named(timeline, "cut-studio-cue-set"))
        mouseClick(named(timeline, "cut-studio-reset"))
        mouseClick(named(timeline, "cut-studio-play-pause"))
        mouseClick(named(timeline, "cut-studio-timeline-scrubber"), 800, 40)
        compare(anchorEdits.length, 0)
        compare(timeline.timelineState.cueMs, null)
        compare(resets, 0)
        compare(plays, 0)
        compare(seeks.length, 0)
        verify(Qt.colorEqual(named(timeline, "cut-studio-eight-count-mark-digit").color, KvoTheme.grey))

        mouseClick(named(timeline, "cut-studio-eight-count-undo"))
        compare(anchorEdits, [[10000]])
        mouseClick(named(timeline, "cut-studio-eight-count-clear"))
        compare(anchorEdits, [[10000], []])
    }

    function test_knownDurationControlsCallBack() {
        const timeline = make({ positionMs: 15000 })
        mousePress(named(timeline, "cut-studio-eight-count-mark"))
        mouseRelease(named(timeline, "cut-studio-eight-count-mark"))
        compare(anchorEdits, [[10000, 13600, 15000]])
        mouseClick(named(timeline, "cut-studio-reset"))
        mouseClick(named(timeline, "cut-studio-play-pause"))
        mouseClick(named(timeline, "cut-studio-return-main-player"))
        compare([resets, plays, dones], [1, 1, 1])
        mouseClick(named(timeline, "cut-studio-zoom-in"))
        compare(named(timeline, "cut-studio-zoom-window").text, "27 s")
    }

    function test_tapSeeksUnderTheFingerAndDragShowsTheHint() {
        const timeline = make({})
        const scrubber = named(timeline, "cut-studio-timeline-scrubber")
        // The centre seeks to the shown position.
        mouseClick(scrubber, scrubber.width / 2, scrubber.height / 2)
        compare(seeks, [60000])
        testSupport.advanceClock(900)

        const startX = Math.round(scrubber.width / 2)
        mousePress(scrubber, startX, 20)
        mouseMove(scrubber, startX + 30, 20, -1, Qt.LeftButton)
        mouseMove(scrubber, startX + 100, 20, -1, Qt.LeftButton)
        verify(named(timeline, "cut-studio-drag-hint").visible)
        verify(!named(timeline, "cut-studio-control-row").visible)
        // Dragging right goes back in time by the window's share of the distance.
        const target = 60000 - Math.round(40000 * 100 / scrubber.width)
        compare(timeline.timelineState.visiblePositionMs, target)
        mouseRelease(scrubber, startX + 100, 20)
        compare(seeks, [60000, target])
        verify(!named(timeline, "cut-studio-drag-hint").visible)
        verify(named(timeline, "cut-studio-control-row").visible)
        testSupport.advanceClock(900)
    }

    function test_optionalControlsAreLeftOut() {
        const timeline = make({ togglePlayCallback: null, volume: null, resetCallback: null,
                                showEightCountMarkButton: false, compact: true, width: 600, height: 168 })
        verify(!named(timeline, "cut-studio-play-pause").visible)
        verify(!named(timeline, "cut-studio-volume").visible)
        verify(!named(timeline, "cut-studio-reset").visible)
        verify(!named(timeline, "cut-studio-eight-count-mark").visible)
        verify(!named(timeline, "cut-studio-zoom-window").visible)
        compare(named(timeline, "cut-studio-eight-count-caption").text, "2× 1 · 3,60 s")
    }

    function test_volumeBarWidthFollowsTheRow() {
        const wide = make({ width: 1600 })
        const row = named(wide, "cut-studio-control-row")
        compare(named(wide, "cut-studio-volume").width,
                Math.max(190, Math.min(280, row.width * 0.24)))
        const narrow = make({ width: 560 })
        compare(named(narrow, "cut-studio-volume").width, 76)
    }

    TextMetrics { id: ones; font.family: KvoTheme.fontFamily; font.pixelSize: 13; font.weight: Font.Black; text: "1:11" }
    TextMetrics { id: eights; font.family: KvoTheme.fontFamily; font.pixelSize: 13; font.weight: Font.Black; text: "8:88" }

    function test_theThemeFontHasDigitsOfOneWidth() {
        // Qt 6.4 has no font features: times keep their width only because the font's digits do.
        compare(ones.advanceWidth, eights.advanceWidth)
    }
}
