import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "TimeRangeWheelPicker"
    when: windowShown
    visible: true
    width: 430
    height: 800

    Component {
        id: pickerComponent
        KvoTimeRangeWheelPicker {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    function openPicker(start, end, durationMs) {
        const picker = createTemporaryObject(pickerComponent, this)
        const spy = createTemporaryObject(spyComponent, this, { target: picker, signalName: "finished" })
        picker.show("  Stunts  ", start, end, durationMs)
        tryVerify(() => picker.opened)
        return { picker: picker, spy: spy }
    }
    function wheel(picker, name) { return Util.findByName(picker.contentItem, name) }

    function test_applyClampsToTheTrack_data() {
        return [
            // 150 s track: the start is kept below the end of the track and the end after it.
            { tag: "150 s track", start: "0:20", end: "1:00", duration: 150000,
              pick: [2, 59, 0, 10], result: ["2:29", "2:30"] },
            // No track length: the wheels reach 59 minutes, the maximum is 3599 s.
            { tag: "no track", start: "0:00", end: "--:--", duration: null,
              pick: [59, 59, 59, 59], result: ["59:58", "59:59"] },
            { tag: "unchanged", start: "1:05", end: "2:10", duration: 180000,
              pick: null, result: ["1:05", "2:10"] },
        ]
    }
    function test_applyClampsToTheTrack(data) {
        const opened = openPicker(data.start, data.end, data.duration)
        const picker = opened.picker
        if (data.pick) {
            wheel(picker, "startMinuteWheel").currentIndex = data.pick[0]
            wheel(picker, "startSecondWheel").currentIndex = data.pick[1]
            wheel(picker, "endMinuteWheel").currentIndex = data.pick[2]
            wheel(picker, "endSecondWheel").currentIndex = data.pick[3]
        }
        // Turning the wheels applies nothing.
        compare(opened.spy.count, 0)
        mouseClick(Util.findByName(picker.contentItem, "timeRangeApply"))
        compare(opened.spy.count, 1)
        const result = opened.spy.signalArguments[0][0]
        compare(result.startText, data.result[0])
        compare(result.endText, data.result[1])
        tryVerify(() => !picker.visible)
    }

    function test_wheelsStartOnTheCutsTimes() {
        const picker = openPicker("2:05", "--:--", 150000).picker
        compare(wheel(picker, "startMinuteWheel").count, 3)
        compare(wheel(picker, "startMinuteWheel").currentIndex, 2)
        compare(wheel(picker, "startSecondWheel").currentIndex, 5)
        // A cut without an end puts the end wheels on the start.
        compare(wheel(picker, "endMinuteWheel").currentIndex, 2)
        compare(wheel(picker, "endSecondWheel").currentIndex, 5)
        compare(picker.cutName, "Stunts")
    }

    function test_cancelAndCloseGiveNoResult_data() {
        return [ { tag: "cancel", button: "timeRangeCancel" }, { tag: "close", button: "timeRangeClose" } ]
    }
    function test_cancelAndCloseGiveNoResult(data) {
        const opened = openPicker("0:10", "0:20", 60000)
        mouseClick(Util.findByName(opened.picker.contentItem, data.button))
        compare(opened.spy.count, 1)
        compare(opened.spy.signalArguments[0][0], null)
    }

    function test_portraitIsASheetAndAPhoneInLandscapeADialog() {
        const picker = openPicker("0:10", "0:20", 60000).picker
        verify(!picker.asDialog)
        compare(picker.y + picker.height, height)
        width = 800
        height = 400
        verify(picker.asDialog)
        width = 430
        height = 800
    }
}
