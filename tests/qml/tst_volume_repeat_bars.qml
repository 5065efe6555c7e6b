import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "VolumeAndRepeatBars"
    when: windowShown
    visible: true
    width: 600
    height: 300

    property var reports: []
    function record(value) { reports.push(value) }

    Component {
        id: volumeBar
        VolumeBar { x: 20; y: 20; width: 400; label: "Musik" }
    }
    Component {
        id: repeatBar
        RepeatBar { x: 20; y: 120; width: 300 }
    }

    function init() { reports = [] }

    function test_volumeShowsTheClampedValue_data() {
        return [
            { tag: "above", value: 130, shown: "100%", fill: 394 },
            { tag: "below", value: -5, shown: "0%", fill: 0 },
            { tag: "half", value: 50, shown: "50%", fill: 197 },
        ]
    }
    function test_volumeShowsTheClampedValue(data) {
        const bar = createTemporaryObject(volumeBar, this, { value: data.value })
        compare(Util.findByName(bar, "volumeBarReadout").text, data.shown)
        tryCompare(Util.findByName(bar, "volumeBarFill"), "width", data.fill)
    }

    function test_volumeTapsReportTheirPosition_data() {
        return [
            { tag: "left edge", x: 0, value: 0 },
            { tag: "49.5 %", x: 198, value: 50 },
            { tag: "right edge", x: 399, value: 100 },
        ]
    }
    function test_volumeTapsReportTheirPosition(data) {
        const bar = createTemporaryObject(volumeBar, this, { value: 10, changedCallback: record })
        mouseClick(bar, data.x, bar.height / 2)
        compare(reports, [data.value])
        // The bar keeps no value of its own.
        compare(bar.value, 10)
    }

    function test_volumeDragBeyondTheRightEdgeReports100() {
        const bar = createTemporaryObject(volumeBar, this, { value: 10, changedCallback: record })
        mouseDrag(bar, 100, bar.height / 2, 450, 0)
        verify(reports.length >= 2, JSON.stringify(reports))
        compare(reports[reports.length - 1], 100)
        // Each report follows the pointer: never decreasing while dragging right.
        for (let i = 1; i < reports.length; ++i)
            verify(reports[i] >= reports[i - 1])
    }

    function test_volumeWithoutCallbackTakesNoGestures() {
        const bar = createTemporaryObject(volumeBar, this, { value: 10 })
        mouseClick(bar, 200, bar.height / 2)
        mouseDrag(bar, 100, bar.height / 2, 200, 0)
        compare(Util.findByName(bar, "volumeBarReadout").text, "10%")
        verify(!bar.interactive)
    }

    function test_compactVolumeHidesItsLabelBelow130() {
        const bar = createTemporaryObject(volumeBar, this, { compact: true, width: 120 })
        verify(!Util.findByName(bar, "volumeBarLabel").visible)
        bar.width = 130
        verify(Util.findByName(bar, "volumeBarLabel").visible)
        compare(Util.findByName(bar, "volumeBarLabel").text, "MUSIK")
    }

    // A compact bar leaves its label out instead of cutting it.
    function test_compactVolumeShowsItsLabelWholeOrNotAtAll() {
        const bar = createTemporaryObject(volumeBar, this, { compact: true, width: 150, label: "Lautstärke" })
        const label = Util.findByName(bar, "volumeBarLabel")
        verify(!label.visible)
        bar.width = 220
        verify(label.visible)
        verify(!label.truncated)
        compare(label.text, "LAUTSTÄRKE")
    }

    function test_repeatBarSelectsAndReports_data() {
        return [
            { tag: "infinity sign", value: "∞", selected: "Infinity", tap: "Infinity" },
            { tag: "selected digit", value: "3", selected: "3", tap: "3" },
            { tag: "unknown", value: "7", selected: "", tap: "1" },
        ]
    }
    function test_repeatBarSelectsAndReports(data) {
        const bar = createTemporaryObject(repeatBar, this, { value: data.value, changedCallback: record })
        const values = ["1", "2", "3", "4", "5", "Infinity"]
        for (const v of values)
            compare(Util.findByName(bar, "repeatSegment-" + v).selected, v === data.selected, v)
        mouseClick(Util.findByName(bar, "repeatSegment-" + data.tap))
        compare(reports, [data.tap])
    }

    function test_repeatBarWithoutCallbackIgnoresTaps() {
        const bar = createTemporaryObject(repeatBar, this, { value: "2" })
        mouseClick(Util.findByName(bar, "repeatSegment-4"))
        compare(bar.value, "2")
        compare(reports, [])
    }
}
