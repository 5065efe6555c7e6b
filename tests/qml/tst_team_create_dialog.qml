import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    id: testCase
    name: "TeamCreateDialog"
    when: windowShown
    visible: true
    width: 1000
    height: 900

    Component {
        id: dialogComponent
        KvoTeamCreateDialog {}
    }

    property var state: null
    property var dialog: null

    function init() {
        testSupport.resetPreferences()
        testSupport.setPickedFiles([])
        state = testSupport.createTeamCreateState()
        dialog = createTemporaryObject(dialogComponent, testCase, { dialogState: state })
        verify(dialog)
        // Taps go where the laid-out dialog shows its controls.
        waitForRendering(dialog)
    }
    function cleanup() {
        dialog = null
        state = null
    }

    function find(name) {
        const item = Util.findByName(dialog, name)
        verify(item, name)
        return item
    }
    function typeInto(fieldName, text) {
        const input = find(fieldName + "-input")
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
    function tap(name) {
        const item = find(name)
        mouseClick(item, item.width / 2, item.height / 2)
    }
    function fillForm() {
        typeInto("team-create-club", "TSV Nord")
        typeInto("team-create-name", " Sparkles ")
        typeInto("team-create-category", "Senior")
    }
    function pick(path, rowName) {
        testSupport.setPickedFiles([path])
        tap(rowName)
        tryVerify(function() { return testSupport.picksOpened() > 0 })
    }
    // The rows of the drafts, in the drafts' order.
    function extraRows() {
        const editor = find("team-create-extra-tracks")
        const rows = []
        for (let d = 0; d < state.extraTracks.length; ++d) {
            for (let i = 0; i < editor.children.length; ++i) {
                const child = editor.children[i]
                if (child.objectName.indexOf("extra-track-row-") === 0 && child.draft === state.extraTracks[d])
                    rows.push(child)
            }
        }
        return rows
    }
    // New drafts take the time as their id.
    function addExtraTrack() {
        tap("extra-track-add")
        testSupport.advanceClock(1)
        // The new row is laid out below the others before anything is tapped.
        tryVerify(function() {
            const rows = extraRows()
            return rows.length < 2 || rows[rows.length - 1].y > rows[rows.length - 2].y
        })
    }

    function test_saveFollowsTheFieldsAndThePickedTrack() {
        const save = find("team-create-save")
        fillForm()
        verify(!save.enabled, "no track yet")
        pick("/music/Sparkles Mix.mp3", "team-create-pick-track")
        tryVerify(function() { return save.enabled })
        compare(find("team-create-pick-track").subtitle, "Sparkles Mix.mp3")
        typeInto("team-create-name", "   ")
        verify(!save.enabled, "a name of blanks")
    }

    function test_enterInCategoryCreatesOnlyWhenComplete() {
        fillForm()
        find("team-create-category-input").forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(testSupport.teamCreateResult(state), "open")
        pick("/music/a.mp3", "team-create-pick-track")
        tryVerify(function() { return state.canSave })
        find("team-create-category-input").forceActiveFocus()
        keyClick(Qt.Key_Return)
        const result = testSupport.teamCreateResult(state)
        compare(result.name, "Sparkles")
        compare(result.club, "TSV Nord")
        compare(result.category, "Senior")
        compare(result.trackPath, "/music/a.mp3")
        compare(result.musicSetup, "compact")
    }

    function test_secondPickReplacesTheFirst() {
        pick("/music/first.mp3", "team-create-pick-track")
        tryCompare(find("team-create-pick-track"), "subtitle", "first.mp3")
        testSupport.setPickedFiles(["/music/second.mp3"])
        tap("team-create-pick-track")
        tryCompare(find("team-create-pick-track"), "subtitle", "second.mp3")
        compare(state.trackPath, "/music/second.mp3")
    }

    function test_closedPickerChangesNothing() {
        compare(find("team-create-pick-track").subtitle, "Noch kein Lied ausgewählt")
        testSupport.setPickedFiles([])
        tap("team-create-pick-track")
        tryVerify(function() { return testSupport.picksOpened() > 0 })
        compare(state.trackPath, "")
        compare(find("team-create-pick-track").subtitle, "Noch kein Lied ausgewählt")
    }

    function test_addRemoveAndRowsKeepTheirDraftsNames() {
        tap("music-setup-extended")
        compare(state.musicSetup, "extended")
        verify(find("extraTrackHint").visible)
        addExtraTrack()
        addExtraTrack()
        let rows = extraRows()
        compare(rows.length, 2)
        compare(Util.findByName(rows[0], "extra-track-pick").label, "Noch kein Lied gewählt")
        verify(!find("extraTrackHint").visible)

        let input = Util.findByName(rows[0], "extra-track-name-input")
        input.forceActiveFocus(); keyClick("A")
        input = Util.findByName(rows[1], "extra-track-name-input")
        input.forceActiveFocus(); keyClick("B")
        mouseClick(Util.findByName(rows[0], "extra-track-remove"))
        rows = extraRows()
        compare(rows.length, 1)
        compare(Util.findByName(rows[0], "extra-track-name-input").text, "B")
        mouseClick(Util.findByName(rows[0], "extra-track-remove"))
        tryCompare(find("extraTrackHint"), "visible", true)
    }

    function test_compactHidesTheEditorButKeepsTheDrafts() {
        tap("music-setup-extended")
        addExtraTrack()
        addExtraTrack()
        testSupport.setPickedFiles(["/music/in.mp3"])
        const pickButton = Util.findByName(extraRows()[0], "extra-track-pick")
        mouseClick(pickButton)
        tryCompare(Util.findByName(extraRows()[0], "extra-track-pick"), "label", "in.mp3")
        tap("music-setup-compact")
        verify(!find("team-create-extra-tracks").visible)
        fillForm()
        pick("/music/main.mp3", "team-create-pick-track")
        tryVerify(function() { return state.canSave })
        tap("team-create-save")
        const result = testSupport.teamCreateResult(state)
        compare(result.musicSetup, "compact")
        compare(result.extraTracks.length, 2)
        compare(result.extraTracks[0].pickedPath, "/music/in.mp3")
        compare(result.extraTracks[1].pickedPath, "")
    }

    function test_closeAndCancelCompleteWithNothing() {
        fillForm()
        tap("team-create-cancel")
        compare(testSupport.teamCreateResult(state), null)
        const other = testSupport.createTeamCreateState()
        dialog.dialogState = other
        tap("team-create-close")
        compare(testSupport.teamCreateResult(other), null)
    }

    function test_englishTexts() {
        KvoLocaleController.setLanguage("english")
        compare(find("team-create-save").label, "Create team")
        compare(find("team-create-pick-track").subtitle, "No track selected yet")
        tryCompare(find("musicSetupDescription"), "text", "One main track with optional cuts.")
    }
}
