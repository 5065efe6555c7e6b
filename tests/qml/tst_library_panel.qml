import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "LibraryPanel"
    when: windowShown
    visible: true
    width: 420
    height: 800

    property var calls: []
    function record(name) { return function() { calls.push([name].concat(Array.prototype.slice.call(arguments))) } }

    function team(id, name, category, programs) {
        return { id: id, name: name, category: category, programs: programs || [], activeProgramId: programs && programs.length ? programs[0].id : "" }
    }
    readonly property var threePrograms: [{ id: "p1", name: "Kür" }, { id: "p2", name: "Show" }, { id: "p3", name: "Alt" }]
    readonly property var teams: [
        team("a", "Sparks", "Junior Level 2 (J2)", threePrograms),
        team("b", "Blitz", "Senior", [{ id: "q1", name: "Kür" }, { id: "q2", name: "Show" }]),
        team("c", "Comets", "Youth", [{ id: "r1", name: "Solo" }]),
        team("d", "Dazzle", "", []),
    ]

    Component {
        id: panelComponent
        LibraryPanel {
            width: 320
            height: 760
            clockText: "18:42"
        }
    }

    function init() { calls = [] }

    function makePanel(props) {
        const base = {
            teams: teams, currentTeamId: "a", teamDataStatus: "Keine Teamdaten gefunden",
            selectTeamCallback: record("select"), selectMainProgramCallback: record("program"),
            editCategoryCallback: record("category"), toggleReorderModeCallback: record("toggle"),
            reorderTeamsCallback: record("reorder"), createTeamCallback: record("create"),
            importTeamPackageCallback: record("import"), receiveTeamsCallback: record("receive"),
            powerOffCallback: record("power")
        }
        for (const key in props)
            base[key] = props[key]
        return createTemporaryObject(panelComponent, this, base)
    }

    function test_rowTapSelectsTheTeamAndProgramRowsSelectPrograms() {
        const panel = makePanel({})
        mouseClick(Util.findByName(Util.findByName(panel, "team-row-b"), "teamRowTapArea"))
        mouseClick(Util.findByName(panel, "team-program-p2"))
        compare(calls, [["select", "b"], ["program", "a", "p2"]])
    }

    function test_programRowsOnlyForTheSelectedTeamWithTwoOrMore_data() {
        return [
            { tag: "three programs show the first two", current: "a", shown: ["p1", "p2"], hidden: ["p3"] },
            { tag: "one program shows none", current: "c", shown: [], hidden: ["r1"] },
            { tag: "not selected shows none", current: "c", shown: [], hidden: ["q1", "p1"] },
        ]
    }
    function test_programRowsOnlyForTheSelectedTeamWithTwoOrMore(data) {
        const panel = makePanel({ currentTeamId: data.current })
        for (const id of data.shown)
            verify(Util.findByName(panel, "team-program-" + id) !== null, id)
        for (const id of data.hidden)
            compare(Util.findByName(panel, "team-program-" + id), null, id)
    }

    function test_whileBusyRowsProgramsAndPillsDoNothingButPowerWorks() {
        const panel = makePanel({ busy: true })
        mouseClick(Util.findByName(Util.findByName(panel, "team-row-b"), "teamRowTapArea"))
        mouseClick(Util.findByName(panel, "team-program-p2"))
        mouseClick(Util.findByName(Util.findByName(panel, "team-row-b"), "categoryPill"))
        mouseClick(Util.findByName(panel, "libraryPowerButton"))
        compare(calls, [["power"]])
        compare(Util.findByName(panel, "libraryListArea").opacity, 0.34)
    }

    function test_categoryPillOpensTheEditor() {
        const panel = makePanel({})
        const pill = Util.findByName(Util.findByName(panel, "team-row-c"), "categoryPill")
        compare(Util.findByName(pill, "categoryPillCode").text, "Y")
        mouseClick(pill)
        compare(calls, [["category", "c"]])
    }

    function test_emptyLibraryShowsTheSetUpActions_data() {
        return [
            { tag: "idle", busy: false, expected: [["create"], ["import"], ["receive"]] },
            { tag: "busy", busy: true, expected: [] },
        ]
    }
    function test_emptyLibraryShowsTheSetUpActions(data) {
        // Also while the sort mode is still on.
        const panel = makePanel({ teams: [], currentTeamId: null, reorderMode: true, busy: data.busy })
        verify(Util.findByName(panel, "emptyTeamLibraryState") !== null)
        compare(Util.findByName(panel, "teamSortList"), null)
        compare(Util.findByName(panel, "emptyLibraryStatus").text, "Keine Teamdaten gefunden")
        for (const name of ["emptyCreateTeam", "emptyImportTeamPackage", "emptyReceiveTeams"])
            mouseClick(Util.findByName(panel, name))
        compare(calls, data.expected)
        // "Set up later" stays enabled and only shows the hint.
        mouseClick(Util.findByName(panel, "emptySetUpLater"))
        tryVerify(function() { return Util.findByName(panel, "librarySnackBar").visible })
        compare(calls, data.expected)
    }

    function test_longPressDragReportsOldAndNewIndex_data() {
        return [
            { tag: "first to third", from: "a", rows: 2.1, expected: [0, 2] },
            { tag: "last to first", from: "d", rows: -3.2, expected: [3, 0] },
            { tag: "dropped in place", from: "b", rows: 0.2, expected: null },
        ]
    }
    function test_longPressDragReportsOldAndNewIndex(data) {
        const panel = makePanel({ reorderMode: true })
        const list = Util.findByName(panel, "teamSortList")
        const row = Util.findByName(list, "reorder-" + data.from)
        const area = Util.findByName(row, "reorderPressArea")
        mousePress(area, 40, 24)
        // The long press lifts the row.
        tryVerify(function() { return list.dragIndex >= 0 }, 3000)
        tryCompare(row, "scale", 1.03)
        // The lifted row follows the pointer, so the pointer is moved in the list's coordinates.
        const startY = row.y + 24
        const step = (list.rowHeight + list.gap) * data.rows
        const steps = 6
        for (let i = 1; i <= steps; ++i)
            mouseMove(list, 40, startY + step * i / steps)
        mouseRelease(list, 40, startY + step)
        const reorders = calls.filter(function(call) { return call[0] === "reorder" })
        if (data.expected === null)
            compare(reorders, [])
        else
            compare(reorders, [["reorder"].concat(data.expected)])
    }

    function test_sortModeEndsFromTheHeaderCheck() {
        const panel = makePanel({ reorderMode: true })
        mouseClick(Util.findByName(panel, "libraryFinishSorting"))
        compare(calls, [["toggle"]])
    }

    Component {
        id: menuComponent
        LibraryMenu {}
    }

    // The chips are 96 x 86 with captions of up to two lines, in rows that are centred; no
    // caption of the menu is cut.
    function test_menuChipsAndCaptionsAreShownWhole() {
        const menu = createTemporaryObject(menuComponent, this, { switchToRemoteCallback: record("remote") })
        menu.open()
        tryCompare(menu, "opened", true)
        const chips = Util.findByName(menu.contentItem, "libraryMenuChips")
        compare(chips.children.length, 4)
        for (let i = 0; i < chips.children.length; ++i) {
            const chip = chips.children[i]
            compare(chip.width, 96, chip.caption)
            compare(chip.height, 86, chip.caption)
            const caption = Util.findByName(chip, "libraryMenuChipCaption")
            verify(!caption.truncated, chip.caption)
            verify(caption.lineCount <= 2, chip.caption)
        }
        compare(chips.width, 200)
        compare(chips.x, (menu.contentItem.width - 200) / 2)
        const welcome = Util.findByName(Util.findByName(menu.contentItem, "libraryMenuWelcome"), "libraryMenuTileCaption")
        compare(welcome.text, "Willkommensbildschirm: An")
        verify(!welcome.truncated)
        menu.close()
    }

    // In a column as narrow as at 1280 x 720 a long category gives way to the team's name, also in
    // the sort list with its drag sign.
    function test_longCategoryPillGivesWayToTheName_data() {
        return [ { tag: "list", reorder: false, row: "team-row-o" }, { tag: "sort list", reorder: true, row: "reorder-o" } ]
    }
    function test_longCategoryPillGivesWayToTheName(data) {
        const panel = makePanel({ teams: [team("o", "Open Elite", "Senior (Coed Elite 7)", [])], currentTeamId: "o",
                                  reorderMode: data.reorder, width: 240 })
        const row = Util.findByName(panel, data.row)
        verify(row !== null)
        const name = Util.findByName(row, "teamRowName")
        tryVerify(function() { return name.width > 0 })
        verify(!name.truncated, "the name is whole: " + name.width)
        const code = Util.findByName(row, "categoryPillCode")
        compare(code.text, "COED ELITE 7")
        verify(code.truncated, "the pill is cut instead")
    }

    // The names of the team rows that are built below item.
    function builtRows(item) {
        let names = []
        if (item.objectName && item.objectName.indexOf("team-row-") === 0)
            names.push(item.objectName)
        for (let i = 0; i < item.children.length; ++i)
            names = names.concat(builtRows(item.children[i]))
        return names
    }

    // A long library builds the rows near what is shown (and the selected one), not all of them;
    // scrolling builds the rows it reaches, and a current team far down is scrolled to and shown.
    function test_aLongLibraryBuildsOnlyTheRowsNearTheScreen() {
        let many = []
        for (let i = 0; i < 300; ++i)
            many.push(team("t" + i, "Team " + i, "Senior", []))
        const panel = makePanel({ teams: many, currentTeamId: "t0" })
        const list = Util.findByName(panel, "teamList")
        tryVerify(function() { return builtRows(list).indexOf("team-row-t0") >= 0 })
        const atTop = builtRows(list)
        verify(atTop.length > 5 && atTop.length < 60, atTop.length + " rows built")
        verify(atTop.indexOf("team-row-t299") < 0)
        verify(list.contentHeight > 300 * 48, "the slots of rows not built keep the list's length: " + list.contentHeight)

        list.contentY = list.contentHeight - list.height
        tryVerify(function() { return builtRows(list).indexOf("team-row-t299") >= 0 })
        verify(builtRows(list).length < 60)

        list.contentY = 0
        panel.currentTeamId = "t250"
        tryVerify(function() {
            const row = Util.findByName(list, "team-row-t250")
            if (!row)
                return false
            const y = row.mapToItem(list, 0, 0).y
            return y >= 0 && y + row.height <= list.height + 0.5
        }, 3000, "the current team far down is built and scrolled into view")
    }
}
