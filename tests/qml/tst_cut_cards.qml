import QtQuick
import QtQuick.Window
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The cut card's fields as a person types into them, on a window large enough for typed times.
TestCase {
    id: testCase
    name: "CutCards"
    when: windowShown
    visible: true
    width: 900
    height: 800

    property var starts: []
    property var renames: []
    property var deletes: 0

    Component {
        id: cardComponent
        CutContainerCard {
            x: 20
            y: 20
            width: 420
            number: 2
            title: "Stunts"
            startText: "0:10"
            endText: "--:--"
            playCallback: function() {}
            pauseCallback: function() {}
            renameCallback: function(text) { testCase.renames.push(text) }
            startSubmittedCallback: function(text) { testCase.starts.push(text) }
            endSubmittedCallback: function(text) {}
            locateMode: false
            deleteCallback: function() { testCase.deletes += 1 }
        }
    }
    // Something else to give the focus to.
    Component {
        id: otherComponent
        TextInput { x: 500; y: 20; width: 100; height: 30; text: "x" }
    }
    Component {
        id: windowComponent
        Window {
            property alias field: timeField
            visible: true
            TimeField {
                id: timeField
                objectName: "end"
                x: 10
                y: 10
                width: 200
                label: "Ende"
                value: "--:--"
                inputEnabled: true
                submittedCallback: function(text) {}
                tapCallback: function() {}
            }
        }
    }

    function init() {
        starts = []
        renames = []
        deletes = 0
    }
    function find(root, name) {
        const item = Util.findByName(root, name)
        verify(item, name)
        return item
    }
    function makeCard(properties) {
        const card = createTemporaryObject(cardComponent, testCase, properties || {})
        waitForRendering(card)
        return card
    }
    function startInput(card) {
        return find(card, "cut-start-field-inline-input")
    }
    function typeInto(input, text) {
        mouseClick(input)
        verify(input.activeFocus)
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_enterThenFocusLossSubmitsOnce() {
        const card = makeCard()
        const other = createTemporaryObject(otherComponent, testCase)
        const input = startInput(card)
        typeInto(input, "0:20")
        keyClick(Qt.Key_Return)
        verify(!input.activeFocus)
        other.forceActiveFocus()
        waitForRendering(card)
        compare(starts, ["0:20"])
    }

    function test_focusAndLeaveUnchangedSubmitsNothing() {
        const card = makeCard()
        const other = createTemporaryObject(otherComponent, testCase)
        for (const name of ["cut-start-field-inline-input", "cut-name-field-input"]) {
            const input = find(card, name)
            mouseClick(input)
            verify(input.activeFocus)
            other.forceActiveFocus()
            waitForRendering(card)
        }
        compare(starts, [])
        compare(renames, [])
    }

    function test_refusedTimeSnapsBackAfterTheNextFrame() {
        const card = makeCard()
        const input = startInput(card)
        typeInto(input, "2:75")
        keyClick(Qt.Key_Return)
        compare(starts, ["2:75"])
        // The application refused it (startText stays): after a frame the field shows its value
        // again, the cursor at the end.
        tryCompare(input, "text", "0:10")
        tryCompare(input, "cursorPosition", 4)
    }

    function test_acceptedValueComesBackInTheApplicationsForm() {
        const card = makeCard()
        const input = startInput(card)
        typeInto(input, "90")
        keyClick(Qt.Key_Return)
        card.startText = "1:30"
        tryCompare(input, "text", "1:30")
    }

    function test_outsideValueDoesNotDisturbTyping() {
        const card = makeCard()
        const other = createTemporaryObject(otherComponent, testCase)
        const input = startInput(card)
        typeInto(input, "1:2")
        card.startText = "0:30"
        compare(input.text, "1:2")
        keyClick("5")
        compare(input.text, "1:25")
        // Left: the typed text is submitted; refused, the outside value wins after the frame.
        other.forceActiveFocus()
        compare(starts, ["1:25"])
        waitForRendering(card)
        tryCompare(input, "text", "0:30")
    }

    function test_tapOutsideCommitsTheName() {
        const card = makeCard()
        const input = find(card, "cut-name-field-input")
        typeInto(input, "Pyramide")
        mouseClick(testCase, 880, 780)
        compare(renames, ["Pyramide"])
        verify(!input.activeFocus)
    }

    // A name longer than the card is shown from its start, cut at its end; while it is typed in,
    // the field itself shows it.
    function test_aLongNameShowsItsStartUntilItIsEdited() {
        const name = "Anfang der langen Choreografie mit vielen Teilen und noch mehr Worten bis zum ENDE"
        const card = makeCard({ title: name })
        const shown = find(card, "cut-name-field-shown")
        const input = find(card, "cut-name-field-input")
        compare(input.text, name)
        verify(shown.visible)
        compare(shown.text, name)
        verify(shown.truncated, "the name is longer than the card")
        compare(input.color.a, 0, "the field's own scrolled text is not drawn")
        mouseClick(input)
        tryVerify(function() { return input.activeFocus })
        verify(!shown.visible)
        verify(input.color.a > 0)
    }

    function test_typedInPlaceFromAShortestSideOf700_data() {
        return [
            { tag: "699 wide", width: 699, height: 900, inPlace: false },
            { tag: "699 high", width: 1200, height: 699, inPlace: false },
            { tag: "700", width: 700, height: 700, inPlace: true }
        ]
    }
    function test_typedInPlaceFromAShortestSideOf700(data) {
        const window = createTemporaryObject(windowComponent, testCase, { width: data.width, height: data.height })
        waitForRendering(window.contentItem)
        compare(window.field.typedInPlace, data.inPlace)
        compare(find(window.field, "end-inline").visible, data.inPlace)
        compare(find(window.field, "end-box").visible, !data.inPlace)
    }

    // Typed in place an end without time is empty with the hint; the picker box says it.
    function test_endWithoutTimeShowsOhneEnde() {
        const window = createTemporaryObject(windowComponent, testCase, { width: 1000, height: 800 })
        waitForRendering(window.contentItem)
        const inline = find(window.field, "end-inline")
        compare(inline.text, "")
        compare(inline.hintText, "Ohne Ende")
        window.height = 600
        waitForRendering(window.contentItem)
        verify(!window.field.typedInPlace)
        compare(find(window.field, "end-box").children[0].text, "Ohne Ende")
    }

    function test_badgeColoursAlternate() {
        const expected = ["#2196d3", "#2dbf6c", "#2196d3"]
        for (let n = 1; n <= 3; ++n) {
            const card = makeCard({ number: n })
            const badge = find(card, "cut-number-" + n)
            compare(badge.tint.toString(), expected[n - 1])
        }
    }

    function test_dimmedCardFadesNameAndTimesButNotPlay() {
        const card = makeCard({ dimmed: true })
        compare(find(card, "cut-name-row").opacity, 0.34)
        compare(find(card, "cut-time-row").opacity, 0.34)
        compare(find(card, "cut-play-row").opacity, 1)
        const input = startInput(card)
        mouseClick(input)
        verify(!input.activeFocus)
    }

    function test_deleteDisabledWhileBusy() {
        const card = makeCard({ deleteEnabled: false })
        const action = find(card, "cut-delete-action")
        mouseClick(action)
        compare(deletes, 0)
        compare(KvoCutCardRules.deleteTooltip(false), "Während der Wiedergabe nicht verfügbar")
        card.deleteEnabled = true
        mouseClick(action)
        compare(deletes, 1)
        card.locateMode = true
        verify(Util.findByName(card, "cut-locate-action") !== null)
    }
}
