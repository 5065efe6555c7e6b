import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    id: testCase
    name: "CadenzoPicker"
    when: windowShown
    visible: true
    width: 600
    height: 700

    Component {
        id: dialogComponent
        CadenzoPickerDialog {}
    }
    readonly property var entries: [
        { relativePath: "Cadenzo/Beat 120.mp3", name: "Beat 120", path: "/rt/library/Cadenzo/Beat 120.mp3" },
        { relativePath: "Cadenzo/Slow.mp3", name: "Slow", path: "/rt/library/Cadenzo/Slow.mp3" },
        { relativePath: "Cadenzo/offbeat-mix.mp3", name: "Mix", path: "/rt/library/Cadenzo/offbeat-mix.mp3" }
    ]
    property var state: null
    property var dialog: null

    function open(list) {
        state = testSupport.createCadenzoState(list)
        dialog = createTemporaryObject(dialogComponent, testCase, { dialogState: state })
        waitForRendering(dialog)
    }
    function find(name) {
        const item = Util.findByName(dialog, name)
        verify(item, name)
        return item
    }
    function tile(name) { return find("cadenzo-tile-" + name) }
    function visibleNames() {
        return state.visibleEntries.map(function(entry) { return entry.name })
    }
    function search(text) {
        const input = find("cadenzo-search-input")
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_searchMatchesNameOrReference() {
        open(entries)
        search("beat")
        compare(visibleNames(), ["Beat 120", "Mix"])
        search("   ")
        compare(visibleNames(), ["Beat 120", "Slow", "Mix"])
        search("zzz")
        tryCompare(find("cadenzo-list"), "count", 0)
        verify(find("cadenzo-empty").visible)
    }

    function test_previewToggleMovesTheHighlight() {
        open(entries)
        mouseClick(Util.findByName(tile("Beat 120"), "cadenzo-preview"))
        tryVerify(function() { return tile("Beat 120").previewing })
        compare(testSupport.previewLog(), ["stop", "source /rt/library/Cadenzo/Beat 120.mp3", "resume"])
        mouseClick(Util.findByName(tile("Slow"), "cadenzo-preview"))
        tryVerify(function() { return tile("Slow").previewing })
        verify(!tile("Beat 120").previewing)
        compare(Util.findByName(tile("Slow"), "cadenzo-preview").icon, "stop")
        compare(testSupport.previewLog().slice(3), ["stop", "source /rt/library/Cadenzo/Slow.mp3", "resume"])
        // The same button again stops it.
        mouseClick(Util.findByName(tile("Slow"), "cadenzo-preview"))
        tryVerify(function() { return !tile("Slow").previewing })
        compare(testSupport.previewLog().slice(6), ["stop"])
        compare(Util.findByName(tile("Slow"), "cadenzo-preview").icon, "play")
    }

    function test_choosingWhilePreviewingStopsFirst() {
        open(entries)
        mouseClick(Util.findByName(tile("Slow"), "cadenzo-preview"))
        tryVerify(function() { return tile("Slow").previewing })
        mouseClick(tile("Slow"), 40, tile("Slow").height / 2)
        compare(testSupport.cadenzoAnswer(state), { czTrack: "Cadenzo/Slow.mp3", importRequested: false })
        compare(testSupport.previewLog().slice(3), ["stop", "release"])
    }

    function test_noEntriesStillImports() {
        open([])
        verify(find("cadenzo-empty").visible)
        mouseClick(find("cadenzo-import"))
        compare(testSupport.cadenzoAnswer(state), { czTrack: null, importRequested: true })
        compare(testSupport.previewLog(), ["release"])
    }

    function test_closeAndCancelGiveNoAnswer() {
        open(entries)
        mouseClick(find("cadenzo-cancel"))
        compare(testSupport.cadenzoAnswer(state), null)
        open(entries)
        mouseClick(find("cadenzo-close"))
        compare(testSupport.cadenzoAnswer(state), null)
    }
}
