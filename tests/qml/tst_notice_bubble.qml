import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "NoticeBubble"
    when: windowShown
    visible: true
    width: 800
    height: 300

    Component {
        id: bubbleComponent
        KvoNoticeBubble {}
    }
    Component {
        id: layerComponent
        Item {
            property alias noticeLayer: noticeLayer
            width: 800
            height: 300
            KvoNoticeLayer { id: noticeLayer }
        }
    }

    function test_successSparksAgainOnlyForANewText() {
        const bubble = createTemporaryObject(bubbleComponent, this, { message: "Gespeichert", success: true })
        compare(bubble.sparkRuns, 1)
        verify(bubble.sparking)
        bubble.message = "Gespeichert"
        compare(bubble.sparkRuns, 1)
        bubble.message = "Exportiert"
        compare(bubble.sparkRuns, 2)
    }

    function test_plainNoticeNeverSparks() {
        const bubble = createTemporaryObject(bubbleComponent, this, { message: "Hinweis" })
        bubble.message = "Anderer Hinweis"
        compare(bubble.sparkRuns, 0)
        verify(!Util.findByName(bubble, "noticeSparks").visible)
    }

    function test_progressFormShowsRoundedPercentAndKeepsItsWidths_data() {
        return [
            { tag: "0.004", progress: 0.004, percent: "0 %" },
            { tag: "0.42", progress: 0.42, percent: "42 %" },
            { tag: "0.996", progress: 0.996, percent: "100 %" },
        ]
    }
    function test_progressFormShowsRoundedPercentAndKeepsItsWidths(data) {
        const bubble = createTemporaryObject(bubbleComponent, this, { message: "Export", progress: data.progress })
        compare(Util.findByName(bubble, "noticePercent").text, data.percent)
        verify(bubble.width >= 280)
        bubble.message = "Ein sehr langer Text, der nicht in eine Zeile passt und am Ende abgeschnitten wird"
        compare(bubble.width, 360)
    }

    function test_aLongPlainNoticeWrapsInsteadOfBeingCut() {
        const bubble = createTemporaryObject(bubbleComponent, this, { message: "Kurz" })
        const text = Util.findByName(bubble, "noticeMessage")
        const oneLine = bubble.height
        compare(text.lineCount, 1)
        bubble.message = "Lied wird einmalig vorbereitet und startet danach automatisch, sobald es fertig ist"
        compare(bubble.width, 360)
        verify(text.lineCount > 1)
        verify(!text.truncated)
        verify(bubble.height >= oneLine + (text.lineCount - 1) * 14, bubble.height)
    }

    function test_everySerialIsANewBubbleThatSparksAnew() {
        const host = createTemporaryObject(layerComponent, this)
        const layer = host.noticeLayer
        compare(layer.bubble, null)
        layer.success = true
        layer.text = "Team gespeichert"
        layer.serial = 1
        const first = layer.bubble
        verify(first !== null)
        compare(first.sparkRuns, 1)
        compare(first.y, 18)
        compare(first.x, (800 - first.width) / 2)
        // The same text again under a new serial: a fresh bubble with fresh sparks.
        layer.serial = 2
        const second = layer.bubble
        verify(second !== null)
        verify(second !== first)
        compare(second.sparkRuns, 1)
        layer.text = ""
        compare(layer.bubble, null)
    }
}
