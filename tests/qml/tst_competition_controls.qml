import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "CompetitionControls"
    when: windowShown
    visible: true
    width: 700
    height: 700

    property var calls: []
    function record(name) { calls = calls.concat([name]) }

    Component {
        id: buttonComponent
        CompetitionPlayButton {
            x: 20
            y: 20
            shortestSide: 300
            canPlay: true
            animated: false
        }
    }
    Component {
        id: sectionComponent
        CompetitionExtraTracksSection {
            x: 20
            y: 20
            width: 420
        }
    }

    Component {
        id: timelineComponent
        CompetitionTimeline { x: 40; y: 600; width: 300; animated: false }
    }

    readonly property var fourTracks: [
        { id: "a", name: "Einmarsch" }, { id: "b", name: "Cheer" }, { id: "c", name: " " }, { id: "d", name: "Auszug" }
    ]

    function init() { calls = [] }
    function cleanup() { testSupport.resetPreferences() }

    function makeButton(properties) {
        const base = { uiClock: testSupport.clock,
                       playCallback: function() { record("play") },
                       cueStartCallback: function() { record("cueStart") },
                       cueEndCallback: function() { record("cueEnd") } }
        for (const key in properties)
            base[key] = properties[key]
        return createTemporaryObject(buttonComponent, this, base)
    }

    function area(button) { return Util.findByName(button, "competition-play-button-area") }

    function test_shortPressPlaysAndHoldCues() {
        const button = makeButton({})
        const a = area(button)
        mousePress(a, a.width / 2, a.height / 2)
        testSupport.advanceClock(419)
        mouseRelease(a, a.width / 2, a.height / 2)
        compare(calls, ["play"])

        mousePress(a, a.width / 2, a.height / 2)
        testSupport.advanceClock(420)
        compare(calls, ["play", "cueStart"])
        mouseRelease(a, a.width / 2, a.height / 2)
        compare(calls, ["play", "cueStart", "cueEnd"])
    }

    function test_slidingAwayAfterTheHoldEndsTheCueAfterTheFrame() {
        const button = makeButton({})
        const a = area(button)
        mousePress(a, 40, 40)
        testSupport.advanceClock(420)
        mouseMove(a, 40, 70)
        compare(calls, ["cueStart"])
        wait(0)
        compare(calls, ["cueStart", "cueEnd"])
        mouseRelease(a, 40, 70)
        wait(0)
        compare(calls, ["cueStart", "cueEnd"])
    }

    function test_removingTheButtonDuringACueEndsIt() {
        const button = makeButton({})
        const a = area(button)
        mousePress(a, a.width / 2, a.height / 2)
        testSupport.advanceClock(420)
        compare(calls, ["cueStart"])
        button.destroy()
        tryCompare(this, "calls", ["cueStart", "cueEnd"])
        wait(0)
        compare(calls, ["cueStart", "cueEnd"])
    }

    function test_ignoresPointersWithoutCallbacksUnlessACueRuns() {
        const button = makeButton({ canPlay: false, playCallback: null, cueStartCallback: null })
        const a = area(button)
        verify(!a.enabled)
        compare(button.opacity, 0.62)
        compare(button.look, "notReady")
        button.cueActive = true
        verify(a.enabled)
        compare(button.look, "cue")
        mouseClick(a)
        compare(calls, ["cueEnd"])
    }

    function test_buttonSizeAndStatus() {
        const button = makeButton({ shortestSide: 200 })
        fuzzyCompare(button.diameter, 164.25, 0.01)
        const status = Util.findByName(button, "competition-play-button-status")
        compare(status.text, "Stage ready")
        button.cueActive = true
        compare(status.text, "Cue läuft - loslassen setzt zurück")
        KvoLocaleController.setLanguage("english")
        compare(status.text, "Cue läuft - loslassen setzt zurück")
    }

    // The row of a track, once the list has made its delegates.
    function test_timelineCountsDownAndWarns() {
        const timeline = createTemporaryObject(timelineComponent, this,
                                               { positionMs: 200000, durationMs: 210000, pulse: 0.25 })
        const elapsed = Util.findByName(timeline, "competition-timeline-elapsed")
        const remaining = Util.findByName(timeline, "competition-timeline-remaining")
        compare(elapsed.text, "3:20")
        compare(remaining.text, "-0:10")
        verify(timeline.warning)
        fuzzyCompare(timeline.strength, 0.16, 1e-9)
        timeline.positionMs = 209500
        fuzzyCompare(timeline.intensity, 0.95, 1e-9)
        timeline.positionMs = 210000
        verify(!timeline.warning)
        compare(remaining.text, "-0:00")
        timeline.durationMs = 0
        compare(timeline.progress, 0)
    }

    function tile(section, id) {
        const name = "competition-extra-track-" + id
        tryVerify(function() { return Util.findByName(section, name) !== null })
        return Util.findByName(section, name)
    }

    function test_emptySectionTakesNoSpace() {
        const section = createTemporaryObject(sectionComponent, this, { extraTracks: [] })
        compare(section.height, 0)
        verify(!section.visible)
    }

    function test_sectionHeaderAndHeightInEnglish() {
        KvoLocaleController.setLanguage("english")
        const section = createTemporaryObject(sectionComponent, this, { extraTracks: fourTracks, fadeOutSeconds: 3 })
        compare(section.height, 241)
        compare(Util.findByName(section, "competition-extra-tracks-title").text, "Extra tracks")
        compare(Util.findByName(section, "competition-extra-tracks-fade").text, "Fade 3s")
        section.landscape = true
        compare(section.height, 240)
        section.shortHeight = true
        compare(section.height, 176)
    }

    function test_playButtonFiltersScrollingPresses_data() {
        return [
            { tag: "8 px down taps", dx: 0, dy: 8, taps: true },
            { tag: "9 px down scrolls", dx: 0, dy: 9, taps: false },
            { tag: "12 across and 14 down scrolls", dx: 12, dy: 14, taps: false },
            { tag: "18 across taps", dx: 18, dy: 0, taps: true },
        ]
    }

    function test_playButtonFiltersScrollingPresses(data) {
        let played = []
        const section = createTemporaryObject(sectionComponent, this, {
            extraTracks: fourTracks.slice(0, 2),
            playExtraTrackCallback: function(track) { played.push(track.id) } })
        const row = tile(section, "b")
        verify(row)
        const button = Util.findByName(row, "competition-wide-play-button")
        const x = button.width / 2 - data.dx / 2
        const y = button.height / 2 - data.dy / 2
        mousePress(button, x, y)
        mouseMove(button, x + data.dx, y + data.dy)
        mouseRelease(button, x + data.dx, y + data.dy)
        compare(played, data.taps ? ["b"] : [])
    }

    function test_rowsFollowPlayback() {
        let faded = []
        const section = createTemporaryObject(sectionComponent, this, {
            extraTracks: fourTracks, activeExtraTrackId: "b", playing: true, playedExtraTracks: ["b", "a"],
            playExtraTrackCallback: function(track) {},
            fadeOutExtraTrackCallback: function(track) { faded.push(track.id) } })
        const active = tile(section, "b")
        const played = tile(section, "a")
        verify(Util.findByName(played, "competition-played-badge").visible)
        verify(!Util.findByName(active, "competition-played-badge").visible)
        verify(!Util.findByName(active, "competition-wide-play-button").active)
        mouseClick(Util.findByName(played, "competition-fade-button"))
        mouseClick(Util.findByName(active, "competition-fade-button"))
        compare(faded, ["b"])
        compare(Util.findByName(tile(section, "c"), "competition-extra-track-name").text, "Einspieler")
    }
}
