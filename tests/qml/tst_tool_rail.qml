import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "ToolRail"
    when: windowShown
    visible: true
    width: 900
    height: 900

    property int marks: 0
    property int undos: 0
    property int clears: 0
    property int captures: 0
    property var delays: []

    Component {
        id: railComponent
        CutCaptureToolRail { x: 10; y: 10; width: 300; height: 820 }
    }
    Component {
        id: barComponent
        CutCaptureBar { x: 10; y: 10; width: 700 }
    }

    function init() {
        marks = 0
        undos = 0
        clears = 0
        captures = 0
        delays = []
        testSupport.resetPreferences()
    }

    function makeRail(props) {
        const base = {
            clockText: "18:42",
            captureEnabled: true,
            captureActionCallback: function() { captures++ },
            eightCountEnabled: true,
            markEightCountOneCallback: function() { marks++ },
            undoEightCountOneCallback: function() { undos++ },
            clearEightCountsCallback: function() { clears++ },
            analyzerDelayChangedCallback: function(value) { delays.push(value) }
        }
        for (const key in props)
            base[key] = props[key]
        const rail = createTemporaryObject(railComponent, this, base)
        verify(rail)
        return rail
    }
    function body(rail) { return Util.findByName(rail, "cutToolRailBody") }
    // Gives the body exactly the wanted size.
    function sizeBody(rail, bodyWidth, bodyHeight) {
        rail.width = bodyWidth
        rail.height += bodyHeight - body(rail).height
        compare(body(rail).height, bodyHeight)
    }

    function test_bodyIsCompactWhenNarrowOrShort_data() {
        return [
            { tag: "174 wide", width: 174, height: 500, compact: false },
            { tag: "173 wide", width: 173, height: 500, compact: true },
            { tag: "299 high", width: 400, height: 299, compact: true },
            { tag: "300 high", width: 400, height: 300, compact: false },
        ]
    }
    function test_bodyIsCompactWhenNarrowOrShort(data) {
        const rail = makeRail({})
        sizeBody(rail, data.width, data.height)
        compare(rail.compact, data.compact)
        tryVerify(function() {
            return (Util.findByName(rail, "compactCutAndEightControls") !== null) === data.compact
                && (Util.findByName(rail, "cutCaptureSideControl") !== null) === !data.compact
        })
    }

    function test_captureRunningFrom65Seconds() {
        const rail = makeRail({ captureActive: true, captureStart: 65000, captureEnabled: true })
        compare(Util.findByName(rail, "cut-capture-side-status").text, "Start 1:05 gesetzt")
        mouseClick(Util.findByName(rail, "cut-capture-side-action"))
        compare(captures, 1)
        const bar = createTemporaryObject(barComponent, this, { captureActive: true, captureStart: 65000,
                                                                 captureEnabled: true })
        compare(Util.findByName(bar, "cut-capture-bar-subtitle").text, "Startpunkt 1:05")
        compare(Util.findByName(bar, "cut-capture-bar-title").text, "Cut wird markiert")
        KvoLocaleController.setLanguage("english")
        compare(Util.findByName(rail, "cut-capture-side-status").text, "Start 1:05 set")
        compare(Util.findByName(bar, "cut-capture-bar-subtitle").text, "Start point 1:05")
    }

    function test_disabledCaptureDoesNothing() {
        const rail = makeRail({ captureEnabled: false })
        mouseClick(Util.findByName(rail, "cut-capture-side-action"))
        compare(captures, 0)
    }

    function test_markTileMarksAtThePressOnly() {
        const rail = makeRail({})
        const area = Util.findByName(rail, "eight-count-mark-area")
        mousePress(area)
        compare(marks, 1)
        mouseRelease(area)
        compare(marks, 1)
        // A press that slides off the tile marked once, at the press.
        mousePress(area, 10, 10)
        mouseMove(area, -200, -200, -1, Qt.LeftButton)
        mouseRelease(area, -200, -200)
        compare(marks, 2)
        // The press after it marks again.
        mouseClick(area)
        compare(marks, 3)
    }

    function test_keyboardActivationMarks() {
        const rail = makeRail({})
        const tile = Util.findByName(rail, "eight-count-side-mark")
        tile.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(marks, 1)
    }

    function test_withoutTeamTheMarkTileIsGreyAndInert() {
        const rail = makeRail({ eightCountEnabled: false, captureEnabled: false })
        const tile = Util.findByName(rail, "eight-count-side-mark")
        verify(!tile.markTap.enabled)
        mouseClick(Util.findByName(rail, "eight-count-mark-area"))
        tile.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(marks, 0)
        const label = Util.findByName(tile, "eight-count-mark-label")
        verify(Qt.colorEqual(label.color, KvoTheme.grey))
    }

    function test_expandedUntilFinishedAndAgainWhenCleared() {
        const rail = makeRail({ eightCountAnchors: [4000] })
        const done = Util.findByName(rail, "eight-count-side-done")
        compare(Util.findByName(rail, "eight-count-mark-label").text, "NÄCHSTE 1")
        compare(Util.findByName(rail, "eight-count-mark-status").text, "1 gespeichert")
        verify(Util.findByName(rail, "eight-count-side-undo").visible)
        verify(!done.finishEnabled)
        rail.eightCountAnchors = [4000, 7520]
        verify(Util.findByName(rail, "eight-count-side-mark").visible, "a second anchor does not collapse")
        mouseClick(done)
        const summary = Util.findByName(rail, "eight-count-side-expand")
        verify(summary.visible)
        compare(Util.findByName(rail, "eight-count-side-summary").text, "2 Einsen · 3,52 s")
        // Undo and clear reach their callbacks from the expanded form.
        mouseClick(summary)
        mouseClick(Util.findByName(rail, "eight-count-side-undo"))
        mouseClick(Util.findByName(rail, "eight-count-side-clear"))
        compare(undos, 1)
        compare(clears, 1)
        mouseClick(done)
        verify(summary.visible)
        // All anchors cleared while the summary shows: the expanded form, empty.
        rail.eightCountAnchors = []
        verify(!summary.visible)
        compare(Util.findByName(rail, "eight-count-mark-label").text, "SETZEN")
        compare(Util.findByName(rail, "eight-count-mark-status").text, "Noch kein Raster")
    }

    function test_compactControlCollapsesWithFertig() {
        const rail = makeRail({ eightCountAnchors: [4000, 7520, 11040] })
        sizeBody(rail, 160, 500)
        tryVerify(function() { return Util.findByName(rail, "compactCutAndEightControls") !== null })
        const compact = Util.findByName(rail, "compactCutAndEightControls")
        // Created with three anchors: the summary.
        verify(Util.findByName(compact, "eight-count-side-expand").visible)
        compare(Util.findByName(compact, "eight-count-compact-summary").text, "3× 1 · 3,52 s")
        mouseClick(Util.findByName(compact, "eight-count-side-expand"))
        const mark = Util.findByName(compact, "eight-count-mark-area")
        mousePress(mark)
        mouseRelease(mark)
        compare(marks, 1)
        mouseClick(Util.findByName(compact, "eight-count-side-done"))
        verify(Util.findByName(compact, "eight-count-side-expand").visible)
    }

    // Taps in rhythm land on the same spot: the "1" tile stays put while marks appear, in the
    // full and in the compact body.
    function test_markTileKeepsItsPlaceAcrossTheFirstMarks_data() {
        return [
            { tag: "full", width: 300, height: 560, compact: false },
            { tag: "compact", width: 160, height: 500, compact: true },
        ]
    }
    function test_markTileKeepsItsPlaceAcrossTheFirstMarks(data) {
        const rail = makeRail({})
        sizeBody(rail, data.width, data.height)
        tryVerify(function() { return rail.compact === data.compact
                                      && Util.findByName(rail, "eight-count-mark-area") !== null })
        waitForRendering(rail)
        const tile = Util.findByName(rail, "eight-count-side-mark")
        const before = tile.mapToItem(null, 0, 0)
        const anchors = [4000, 7520, 11040]
        for (let count = 1; count <= anchors.length; ++count) {
            rail.eightCountAnchors = anchors.slice(0, count)
            waitForRendering(rail)
            const after = Util.findByName(rail, "eight-count-side-mark").mapToItem(null, 0, 0)
            compare(after.y, before.y, count + " marks")
            compare(after.x, before.x, count + " marks")
        }
    }

    function test_menuButtonShowsTheDelay_data() {
        return [
            { tag: "0 ms", delay: 0, tooltip: "Audio-Synchronisierung · 0 ms", active: false },
            { tag: "150 ms", delay: 150, tooltip: "Audio-Synchronisierung · 150 ms", active: true },
        ]
    }
    function test_menuButtonShowsTheDelay(data) {
        const rail = makeRail({ analyzerDelayMs: data.delay })
        compare(rail.menuTooltip, data.tooltip)
        compare(Util.findByName(rail, "cut-tools-menu").active, data.active)
    }

    function openDialog(rail) {
        mouseClick(Util.findByName(rail, "cut-tools-menu"))
        const dialog = rail._audioSyncDialog
        verify(dialog)
        tryVerify(function() { return dialog.opened })
        return dialog
    }

    function test_everyDialogChangeReachesTheSetterAtOnce() {
        const rail = makeRail({ analyzerDelayMs: 150 })
        const dialog = openDialog(rail)
        const content = dialog.contentItem
        verify(Util.findByName(content, "audio-sync-preset-150").selected)
        compare(Util.findByName(content, "audio-sync-preset-0").modelData.label, "0 ms · Direkt")
        mouseClick(Util.findByName(content, "audio-sync-preset-250"))
        compare(delays, [250])
        verify(Util.findByName(content, "audio-sync-preset-250").selected)
        mouseClick(Util.findByName(content, "analyzer-delay-plus-10"))
        mouseClick(Util.findByName(content, "analyzer-delay-plus-100"))
        mouseClick(Util.findByName(content, "analyzer-delay-minus-10"))
        mouseClick(Util.findByName(content, "analyzer-delay-minus-100"))
        compare(delays, [250, 260, 360, 350, 250])
        mouseClick(Util.findByName(content, "audio-sync-preset-0"))
        compare(delays[delays.length - 1], 0)
        // At 0 both minus buttons are off.
        verify(!Util.findByName(content, "analyzer-delay-minus-10").allowed)
        verify(!Util.findByName(content, "analyzer-delay-minus-100").allowed)
        mouseClick(Util.findByName(content, "audio-sync-done"))
        tryVerify(function() { return rail._audioSyncDialog === null })
    }

    function test_aRailThatGoesWhileItsDialogIsOpenTakesItAlong() {
        failOnWarning(/TypeError/)
        const rail = createTemporaryObject(railComponent, this, { analyzerDelayMs: 150 })
        const dialog = openDialog(rail)
        rail.destroy()
        tryVerify(function() { return !dialog || !dialog.visible })
        wait(50)
    }

    function test_typedLettersKeepTheDelayAndDigitsAreClamped() {
        const rail = makeRail({ analyzerDelayMs: 150 })
        const dialog = openDialog(rail)
        const field = Util.findByName(dialog.contentItem, "analyzer-delay-field")
        mouseClick(field)
        field.selectAll()
        keyClick(Qt.Key_Backspace)
        keyClick("a"); keyClick("b"); keyClick("c")
        keyClick(Qt.Key_Return)
        compare(delays, [150])
        compare(field.text, "150")
        field.selectAll()
        keyClick(Qt.Key_Backspace)
        keyClick("2"); keyClick("5"); keyClick("0"); keyClick("0")
        keyClick(Qt.Key_Return)
        compare(delays[delays.length - 1], 2000)
        compare(field.text, "2000")
        verify(!Util.findByName(dialog.contentItem, "analyzer-delay-plus-10").allowed)
        // A tap outside the field commits what was typed.
        mouseClick(field)
        field.selectAll()
        keyClick(Qt.Key_Backspace)
        keyClick("3"); keyClick("0")
        mouseClick(dialog.contentItem, 4, 4)
        compare(delays[delays.length - 1], 30)
        dialog.close()
        tryVerify(function() { return rail._audioSyncDialog === null })
    }
}
