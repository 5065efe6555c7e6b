import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    id: testCase
    name: "TeamEditDialog"
    when: windowShown
    visible: true
    width: 1100
    height: 900

    Component {
        id: dialogComponent
        TeamCategoryDialog {}
    }
    Item {
        id: frame
        width: testCase.width
        height: testCase.height
    }

    readonly property string legacyTeam: JSON.stringify({
        id: "t1", name: "Sparkles", club: "TSV", category: "Senior", musicSetup: "compact",
        track: "teams/Sparkles/main.mp3", segments: []
    })
    readonly property string threePrograms: JSON.stringify({
        id: "t2", name: "Stars", club: "TSV", category: "Junior", musicSetup: "extended",
        track: "teams/Stars/a.mp3", segments: [],
        extraTracks: [{ id: "x1", name: "Einmarsch", track: "teams/Stars/in.mp3" }],
        mainPrograms: [
            { id: "p1", name: "Garde", track: "teams/Stars/a.mp3", segments: [] },
            { id: "p2", name: "Show", track: "teams/Stars/b.mp3", segments: [] },
            { id: "p3", name: "Third", track: "teams/Stars/c.mp3", segments: [] }
        ]
    })

    property var state: null
    property var dialog: null

    function open(teamJson, hostUrl, archiveCount, frameWidth) {
        frame.width = frameWidth || testCase.width
        state = testSupport.createTeamEditState(teamJson, hostUrl || "http://127.0.0.1:8000/", archiveCount || 0)
        dialog = createTemporaryObject(dialogComponent, frame, { dialogState: state })
        verify(dialog)
        // Taps go where the laid-out dialog shows its controls.
        waitForRendering(dialog)
    }
    function init() {
        testSupport.resetPreferences()
        testSupport.setPickedFiles([])
    }
    function find(name) {
        const item = Util.findByName(dialog, name)
        verify(item, name)
        return item
    }
    function tap(name) {
        const item = find(name)
        mouseClick(item, item.width / 2, item.height / 2)
    }
    function typeInto(fieldName, text) {
        const input = find(fieldName + "-input")
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
    function programIds() {
        const ids = []
        for (let i = 0; i < state.mainPrograms.length; ++i)
            ids.push(state.mainPrograms[i].draftId)
        return ids
    }

    function test_teamWithoutProgramsReturnsOneProgramWhenTheSecondIsUntouched() {
        open(legacyTeam)
        const ids = programIds()
        compare(ids.length, 2)
        compare(find("main-program-name-" + ids[0] + "-input").text, "Hauptlied")
        compare(find("main-program-track-" + ids[0]).subtitle, "main.mp3")
        compare(find("main-program-track-" + ids[1]).subtitle, "Kein Lied ausgewählt")
        tap("team-edit-save")
        const result = testSupport.teamEditResult(state)
        compare(result.mainPrograms.length, 1)
        compare(result.mainPrograms[0].name, "Hauptlied")
    }

    function test_snackBars() {
        const cases = [
            { what: "second named without song", edit: function(ids) { typeInto("main-program-name-" + ids[1], "Show") },
              text: "Bitte für jedes Programm Namen und Lied angeben." },
            { what: "second song without name", edit: function(ids) {
                  testSupport.setPickedFiles(["/music/show.mp3"])
                  tap("main-program-track-" + ids[1])
                  tryCompare(find("main-program-track-" + ids[1]), "subtitle", "show.mp3")
              }, text: "Bitte für jedes Programm Namen und Lied angeben." },
            { what: "name cleared", edit: function(ids) { typeInto("team-edit-name", "  ") },
              text: "Bitte einen Namen eingeben." }
        ]
        for (let i = 0; i < cases.length; ++i) {
            open(legacyTeam)
            cases[i].edit(programIds())
            tap("team-edit-save")
            compare(testSupport.teamEditResult(state), "open", cases[i].what)
            const bar = find("teamEditSnackBar")
            verify(bar.visible, cases[i].what)
            compare(bar.text, cases[i].text, cases[i].what)
        }
        KvoLocaleController.setLanguage("english")
        open(legacyTeam)
        typeInto("team-edit-name", "")
        tap("team-edit-save")
        compare(find("teamEditSnackBar").text, "Please enter a name.")
    }

    function test_bothProgramsBlankSavesWithoutPrograms() {
        // A first program without a track whose name is cleared, and an untouched second one.
        open(JSON.stringify({ id: "t3", name: "Empty", mainPrograms: [{ id: "p1", name: "A", track: "" }] }))
        typeInto("main-program-name-" + programIds()[0], "")
        tap("team-edit-save")
        const result = testSupport.teamEditResult(state)
        compare(result.name, "Empty")
        compare(result.mainPrograms.length, 0)
    }

    function test_threeStoredProgramsOfferTheFirstTwo() {
        open(threePrograms)
        compare(programIds(), ["p1", "p2"])
        tap("team-edit-save")
        const result = testSupport.teamEditResult(state)
        compare(result.mainPrograms.map(function(p) { return p.id }), ["p1", "p2"])
        compare(result.extraTrackCount, 1)
        compare(result.musicSetup, "extended")
    }

    function test_arrangementFollowsTheBodyWidth() {
        // The body is as wide as the dialog, which keeps 16 from the window edges.
        const cases = [{ body: 700, columns: 1 }, { body: 800, columns: 2 }, { body: 950, columns: 3 }]
        for (let i = 0; i < cases.length; ++i) {
            open(threePrograms, "", 0, cases[i].body + 32)
            const body = find("teamEditBody")
            compare(body.width, cases[i].body)
            compare(dialog.columnCount, cases[i].columns, "body " + cases[i].body)
            tryVerify(function() { return Util.findByName(dialog, "teamEditColumn" + (cases[i].columns - 1)) !== null })
            verify(Util.findByName(dialog, "teamEditColumn" + cases[i].columns) === null)
            // Sharing is always in the last column, under the others of that column.
            const last = find("teamEditColumn" + (cases[i].columns - 1))
            verify(Util.findByName(last, "section-share") !== null)
        }
    }

    function test_teamLinkAndSeasonTexts() {
        open(legacyTeam, "http://127.0.0.1:8000", 2)
        compare(find("team-edit-link").text, "http://127.0.0.1:8000/coach/?teamId=t1")
        open(legacyTeam, "http://127.0.0.1:8000/", 2)
        compare(find("team-edit-link").text, "http://127.0.0.1:8000/coach/?teamId=t1")
        verify(find("team-edit-qr").modules > 0)
        compare(find("team-edit-season-archive").subtitle, "2 Archive")
        compare(find("team-edit-season-label").text, "Aktuelle Saison")
        // Without the season functions both season rows take no taps.
        verify(!find("team-edit-new-season").interactive)
        verify(!find("team-edit-season-archive").interactive)
        KvoLocaleController.setLanguage("english")
        compare(find("team-edit-season-archive").subtitle, "2 archives")
    }

    function test_closeAndCancelCompleteWithNothing() {
        open(legacyTeam)
        tap("team-edit-cancel")
        compare(testSupport.teamEditResult(state), null)
        open(legacyTeam)
        tap("team-edit-close")
        compare(testSupport.teamEditResult(state), null)
    }
}
