import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "MainDeck"
    when: windowShown
    visible: true
    width: 500
    height: 700

    property var seeks: []
    property int resets: 0
    property int toggles: 0

    readonly property var trackTeam: ({ id: "t1", name: "Sparks", track: "sparks.mp3", czTrack: "", hasTrack: true,
                                        trackName: "Sparks", anchorsMs: [], pauseResetMode: false })

    Component {
        id: seekField
        MainDeckSeekTimeField { x: 20; y: 20 }
    }
    Component {
        id: controls
        MainDeckControls { x: 20; y: 100; width: 400 }
    }
    Component {
        id: deckScreen
        MainDeckScreen { x: 20; y: 20; width: 440 }
    }

    function init() {
        seeks = []
        resets = 0
        toggles = 0
        testSupport.resetPreferences()
    }

    function makeField(positionMs, durationMs) {
        return createTemporaryObject(seekField, this, {
            positionMs: positionMs, durationMs: durationMs,
            seekCallback: function(target) { seeks.push(target) }
        })
    }
    function typeInto(field, text) {
        const input = Util.findByName(field, "mainDeckSeekTimeInput")
        mouseClick(input)
        verify(input.activeFocus)
        // The tap selects the whole text, so typing replaces it.
        compare(input.selectedText, input.text)
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
        return input
    }

    function test_jumpFieldSeeksAndRewritesTheText_data() {
        return [
            { tag: "m:ss", typed: "1:30", target: 90000, shown: "1:30" },
            { tag: "seconds", typed: "90", target: 90000, shown: "1:30" },
            { tag: "beyond the end", typed: "9:00", target: 180000, shown: "3:00" },
        ]
    }
    function test_jumpFieldSeeksAndRewritesTheText(data) {
        const field = makeField(0, 180000)
        const input = typeInto(field, data.typed)
        keyClick(Qt.Key_Return)
        compare(seeks, [data.target])
        compare(input.text, data.shown)
        verify(!input.activeFocus)
        verify(!field._invalid)
        // Without the focus it follows the position again.
        field.positionMs = 42000
        compare(input.text, "0:42")
    }

    function test_jumpFieldRefusesAnInvalidTimeAndStaysRedWithFocus() {
        const field = makeField(0, 180000)
        const input = typeInto(field, "1:75")
        keyClick(Qt.Key_Return)
        compare(seeks, [])
        verify(field._invalid)
        compare(input.text, "1:75")
        verify(input.activeFocus)
        compare(Qt.colorEqual(input.color, KvoTheme.red), true)
        // While it has the focus the playing position does not overwrite the text.
        field.positionMs = 5000
        compare(input.text, "1:75")
        // The next keystroke turns it back.
        keyClick(Qt.Key_Backspace)
        verify(!field._invalid)
        compare(Qt.colorEqual(input.color, "white"), true)
    }

    function test_jumpFieldDropsLettersAndKeepsEightCharacters() {
        const field = makeField(0, 180000)
        const input = typeInto(field, "1a:b3x0")
        compare(input.text, "1:30")
        typeInto(field, "12:34:567")
        compare(input.text, "12:34:56")
        // A pasted text keeps only digits and colons as well.
        input.selectAll()
        input.insert(0, "x2:0y5")
        compare(input.text.indexOf("x"), -1)
    }

    function test_jumpFieldIsDisabledWithoutADuration() {
        const field = makeField(0, 0)
        verify(!Util.findByName(field, "mainDeckSeekTimeInput").enabled)
        verify(!Util.findByName(field, "mainDeckSeekJumpButton").enabled)
    }

    function makeControls(props) {
        const base = {
            uiClock: testSupport.clock, canPlay: true, positionMs: 5000,
            resetCallback: function() { resets++ },
            togglePauseResetCallback: function() { toggles++ }
        }
        for (const key in props)
            base[key] = props[key]
        return createTemporaryObject(controls, this, base)
    }
    function tapReset(row) {
        mouseClick(Util.findByName(row, "mainDeckResetTapArea"))
    }

    function test_singleTapResetsAfter220ms() {
        const row = makeControls({})
        tapReset(row)
        testSupport.advanceClock(219)
        compare(resets, 0)
        testSupport.advanceClock(1)
        compare(resets, 1)
        compare(toggles, 0)
    }

    function test_doubleTapTogglesAndNeverResets() {
        const row = makeControls({})
        tapReset(row)
        testSupport.advanceClock(120)
        tapReset(row)
        testSupport.advanceClock(1000)
        compare(toggles, 1)
        compare(resets, 0)
    }

    function test_doubleTapWorksAtPositionZeroWhereASingleTapDoesNothing() {
        const row = makeControls({ positionMs: 0 })
        tapReset(row)
        testSupport.advanceClock(1000)
        compare(resets, 0)
        tapReset(row)
        testSupport.advanceClock(100)
        tapReset(row)
        compare(toggles, 1)
        compare(resets, 0)
    }

    function test_tapWhileTheCountTrackPlaysDoesNothing() {
        const row = makeControls({ czPlaying: true, togglePauseResetCallback: null })
        tapReset(row)
        testSupport.advanceClock(1000)
        compare(resets, 0)
        verify(!row.playEnabled)
        verify(row.pauseEnabled)
    }

    function test_disposalCancelsAPendingReset() {
        const row = makeControls({})
        let gone = false
        row.Component.destruction.connect(function() { gone = true })
        tapReset(row)
        row.destroy()
        tryVerify(function() { return gone })
        testSupport.advanceClock(1000)
        compare(resets, 0)
    }

    function test_deckWithoutTeamAsksForASelection() {
        const screen = createTemporaryObject(deckScreen, this, { team: null, durationMs: 0 })
        compare(Util.findByName(screen, "mainDeckTitle").text, "BITTE WÄHLEN")
        verify(!Util.findByName(screen, "mainDeckReadyLine").visible)
        compare(Util.findByName(screen, "mainDeckRemaining").text, "-0:00")
    }

    function test_deckShowsWhyTheTrackCannotPlayInsteadOfItsLength() {
        const screen = createTemporaryObject(deckScreen, this, { team: trackTeam, durationMs: 30000 })
        const line = Util.findByName(screen, "mainDeckReadyLine")
        compare(line.text, "Bereit · 0:30")
        screen.trackError = "Main-Track konnte nicht vorbereitet werden: leer.mp3"
        compare(line.text, "Main-Track konnte nicht vorbereitet werden: leer.mp3")
        verify(line.visible)
    }

    function test_deckShowsBadgeOrFieldOrNothing_data() {
        const twoAnchors = Object.assign({}, trackTeam, { anchorsMs: [1000, 5000] })
        return [
            { tag: "badge", team: twoAnchors, seekable: false, badge: true, field: false },
            { tag: "one anchor", team: Object.assign({}, trackTeam, { anchorsMs: [1000] }), seekable: false,
              badge: false, field: false },
            { tag: "seekable", team: twoAnchors, seekable: true, badge: false, field: true },
        ]
    }
    function test_deckShowsBadgeOrFieldOrNothing(data) {
        const screen = createTemporaryObject(deckScreen, this, {
            team: data.team, durationMs: 180000, positionMs: 2000, seekable: data.seekable,
            eightCountBadgeEnabled: true
        })
        compare(Util.findByName(screen, "mainDeckEightCountBadge") !== null, data.badge)
        compare(Util.findByName(screen, "mainDeckSeekTimeField") !== null, data.field)
        compare(Util.findByName(screen, "mainDeckScrubber").visible, data.seekable)
    }

    function test_badgeCountsFromTheAnchorsWithoutAWaveform() {
        // Anchors 4 s apart: 0.5 s per count; 2.5 s after the second anchor is its count 6.
        const team = Object.assign({}, trackTeam, { anchorsMs: [1000, 5000] })
        const screen = createTemporaryObject(deckScreen, this, {
            team: team, durationMs: 180000, positionMs: 7500, playing: true, eightCountBadgeEnabled: true
        })
        const badge = Util.findByName(screen, "mainDeckEightCountBadge")
        compare(badge.countText, "6")
        // The part before the first anchor is the grid's first block.
        compare(badge.blockText, "3.")
    }

    function test_scrubberSeeksOnlyOnRelease() {
        const screen = createTemporaryObject(deckScreen, this, {
            team: trackTeam, durationMs: 200000, positionMs: 0, seekable: true,
            seekCallback: function(target) { seeks.push(target) }
        })
        const bar = Util.findByName(screen, "mainDeckScrubber")
        const middle = 10 + (bar.width - 20) / 2
        mousePress(bar, 10, bar.height / 2)
        mouseMove(bar, middle, bar.height / 2)
        compare(seeks, [])
        compare(bar.shownValue, 0.5)
        mouseRelease(bar, middle, bar.height / 2)
        compare(seeks, [100000])
        compare(bar._dragValue, null)
    }
}
