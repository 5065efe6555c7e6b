import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The cut delete question: "Löschen" true, "Abbrechen" false, outside or Escape no answer.
TestCase {
    id: testCase
    name: "CutDeleteDialog"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: dialogComponent
        CutDeleteConfirmDialog {}
    }
    property var state: null
    property var dialog: null

    function open() {
        state = testSupport.createCutDeleteState()
        dialog = createTemporaryObject(dialogComponent, testCase, { dialogState: state })
        waitForRendering(dialog)
    }
    function find(name) {
        const item = Util.findByName(dialog, name)
        verify(item, name)
        return item
    }

    function test_texts() {
        open()
        compare(find("cut-delete-title").text, "Cut löschen?")
        compare(find("cut-delete-text").text, "Dieser Cut wird aus der aktuellen Liste entfernt.")
        compare(find("cut-delete-confirm").label, "Löschen")
        compare(find("cut-delete-confirm").fillColor, "#dd5648")
        compare(find("cut-delete-cancel").label, "Abbrechen")
    }

    function test_answers_data() {
        return [
            { tag: "Löschen", button: "cut-delete-confirm", answer: true },
            { tag: "Abbrechen", button: "cut-delete-cancel", answer: false },
            { tag: "outside", button: "cut-delete-outside", answer: null },
            { tag: "Escape", button: "", answer: null }
        ]
    }
    function test_answers(data) {
        open()
        compare(testSupport.cutDeleteAnswer(state), "open")
        if (data.button.length === 0) {
            keyClick(Qt.Key_Escape)
        } else {
            const item = find(data.button)
            const outside = data.button === "cut-delete-outside"
            mouseClick(item, outside ? 5 : item.width / 2, outside ? 5 : item.height / 2)
        }
        compare(testSupport.cutDeleteAnswer(state), data.answer)
    }
}
