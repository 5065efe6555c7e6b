import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    id: testCase
    name: "CompetitionPlayerView"
    when: windowShown
    visible: true
    width: 1000
    height: 900

    property var calls: []
    function record(entry) { calls = calls.concat([entry]) }

    readonly property var twoProgramTeam: ({
        id: "t1", name: "Sparkles", track: "teams/t1/show.mp3", activeProgramId: "p2",
        programs: [{ id: "t1:main", name: "Regionals" }, { id: "p2", name: "Finals" }],
        extraTracks: [{ id: "x1", name: "Einmarsch", track: "a.mp3" }, { id: "x2", name: "Auszug", track: "b.mp3" }]
    })

    Component {
        id: hostComponent
        Item {
            id: host
            property alias view: view
            CompetitionPlayerView {
                id: view
                anchors.fill: parent
                dialogLayer: host
                animated: false
                uiClock: testSupport.clock
            }
        }
    }

    function init() { calls = [] }
    function cleanup() { testSupport.resetPreferences() }

    function makeView(width, height, properties) {
        const host = createTemporaryObject(hostComponent, testCase, { width: width, height: height })
        const base = {
            team: twoProgramTeam, mainPrograms: twoProgramTeam.programs, trackReady: true, durationMs: 180000,
            playCallback: function() { record("play") },
            cueStartCallback: function() { record("cueStart") },
            cueEndCallback: function() { record("cueEnd") },
            pauseCallback: function() { record("pause") },
            resetCallback: function() { record("reset") },
            openTeamsCallback: function() { record("teams:" + sheetOpen(host)) },
            openGuideCallback: function() { record("guide:" + sheetOpen(host)) },
            exitCallback: function() { record("exit:" + sheetOpen(host)) },
            selectProgramCallback: function(id) { record("program " + id) },
            fadeOutSecondsChangedCallback: function(value) { record("fade " + value) },
            playedThresholdPercentChangedCallback: function(value) { record("percent " + value) },
            startupBrimloChangedCallback: function(value) { record("startup " + value) }
        }
        for (const key in properties)
            base[key] = properties[key]
        for (const key in base)
            host.view[key] = base[key]
        waitForRendering(host)
        return host
    }
    function find(root, name) {
        const item = Util.findByName(root, name)
        verify(item, name)
        return item
    }
    // Whether a menu sheet is shown on the layer.
    function sheetOpen(host) {
        for (let i = 0; i < host.children.length; ++i) {
            const child = host.children[i]
            if (child.objectName === "competition-menu-sheet" && child.visible)
                return "open"
        }
        return "closed"
    }
    function openMenu(host) {
        const sheet = host.view._openMenu()
        verify(sheet)
        waitForRendering(sheet)
        return sheet
    }

    function test_lockedBadgeAboveThePanelInEveryLayout_data() {
        return [
            { tag: "portrait", width: 600, height: 900, layout: "portrait" },
            { tag: "landscape", width: 1000, height: 520, layout: "landscape" },
            { tag: "short landscape", width: 1000, height: 500, layout: "shortLandscape" }
        ]
    }
    function test_lockedBadgeAboveThePanelInEveryLayout(data) {
        const host = makeView(data.width, data.height, { locked: true })
        compare(host.view.layoutName, data.layout)
        const badge = find(host, "stage-locked-badge")
        verify(badge.visible)
        compare(badge.label, "Gesperrt")
        const panel = find(host, "stage-panel")
        verify(badge.mapToItem(host, 0, badge.height).y <= panel.mapToItem(host, 0, 0).y)
        KvoLocaleController.setLanguage("english")
        compare(badge.label, "Locked")
        host.view.locked = false
        verify(!badge.visible)
    }

    function test_programPopupSelectsAndIsDisabledWhilePlayingOrLocked() {
        const host = makeView(600, 900, {})
        const select = find(host, "stage-program-select")
        compare(find(select, "stage-program-select-name").text, "Finals")
        mouseClick(select)
        tryVerify(function() { return select.popup.opened })
        waitForRendering(select.popup.contentItem)
        const entry = find(select.popup.contentItem, "stage-program-entry-t1:main")
        mouseClick(entry)
        compare(calls, ["program t1:main"])
        tryVerify(function() { return !select.popup.visible })

        const states = [{ playing: true }, { locked: true }]
        for (let i = 0; i < states.length; ++i) {
            host.view.playing = !!states[i].playing
            host.view.locked = !!states[i].locked
            verify(!select.active, JSON.stringify(states[i]))
            verify(!find(select, "stage-program-select-area").enabled)
            mouseClick(select)
            verify(!select.popup.opened)
        }
        compare(calls, ["program t1:main"])
    }

    function test_oneProgramShowsOnlyTheTeamCardCentred() {
        const host = makeView(600, 900, { mainPrograms: [{ id: "t1:main", name: "Regionals" }] })
        verify(!find(host, "stage-program-select").visible)
        const team = find(host, "stage-team-select")
        fuzzyCompare(team.x + team.width / 2, team.parent.width / 2, 0.5)
    }

    function test_menuCardsCloseTheSheetBeforeTheirCallback_data() {
        return [
            { tag: "teams", card: "competition-menu-teams", call: "teams:closed" },
            { tag: "guide", card: "competition-menu-guide", call: "guide:closed" },
            { tag: "exit", card: "competition-menu-exit", call: "exit:closed" }
        ]
    }
    function test_menuCardsCloseTheSheetBeforeTheirCallback(data) {
        const host = makeView(600, 900, {})
        const sheet = openMenu(host)
        compare(sheetOpen(host), "open")
        mouseClick(find(sheet, data.card))
        compare(calls, [data.call])
    }

    function test_menuDismissesOnEscapeAndOutside() {
        const host = makeView(600, 900, {})
        openMenu(host)
        keyClick(Qt.Key_Escape)
        compare(sheetOpen(host), "closed")
        const sheet = openMenu(host)
        mouseClick(find(sheet, "competition-sheet-outside"), 20, 20)
        compare(sheetOpen(host), "closed")
        compare(calls, [])
    }

    // The open menu keeps the values of its opening. A change between its landscape and its
    // one-column layout builds the steppers again with those values; the stepped value stays.
    function test_aRebuiltMenuKeepsTheSteppedValue() {
        const host = makeView(600, 900, { fadeOutSeconds: 3 })
        const sheet = openMenu(host)
        verify(!sheet.compact)
        mouseClick(find(sheet, "competition-menu-fade-plus"))
        mouseClick(find(sheet, "competition-menu-fade-plus"))
        compare(find(sheet, "competition-menu-fade-value").text, "5s")
        compare(calls, ["fade 4", "fade 5"])

        host.width = 1000
        host.height = 600
        tryVerify(function() { return sheet.compact })
        waitForRendering(sheet)
        compare(find(sheet, "competition-menu-fade-value").text, "5s")
        mouseClick(find(sheet, "competition-menu-fade-plus"))
        compare(calls, ["fade 4", "fade 5", "fade 6"])
    }

    function test_steppersAndSwitchesReport() {
        const host = makeView(600, 900, { playedThresholdPercent: 47, startupBrimlo: false })
        const sheet = openMenu(host)
        compare(find(sheet, "competition-menu-played-percent-value").text, "45%")
        mouseClick(find(sheet, "competition-menu-played-percent-plus"))
        compare(find(sheet, "competition-menu-played-percent-value").text, "50%")
        verify(!find(sheet, "competition-menu-played-percent-plus").active)
        mouseClick(find(sheet, "competition-menu-played-percent-plus"))
        compare(find(sheet, "competition-menu-played-minutes-value").text, "20m")
        // A switch reports every toggle.
        mouseClick(find(sheet, "competition-menu-startup"))
        mouseClick(find(sheet, "competition-menu-startup"))
        compare(calls, ["percent 50", "startup true", "startup false"])
    }

    function test_withoutHostSettingsOnlyTheThreeSteppers() {
        const names = ["competition-menu-startup", "competition-menu-volume", "competition-menu-fade",
                       "competition-menu-played-percent", "competition-menu-played-minutes"]
        const cases = [{ host: true, shown: [true, true, true, true, true] },
                       { host: false, shown: [false, false, true, true, true] }]
        for (let c = 0; c < cases.length; ++c) {
            const host = makeView(600, 900, { showHostSettings: cases[c].host })
            const sheet = openMenu(host)
            for (let i = 0; i < names.length; ++i)
                compare(find(sheet, names[i]).visible, cases[c].shown[i], names[i] + " host " + cases[c].host)
            sheet.close()
        }
    }

    function test_controlRowAndPlayButtonFollowThePlayState_data() {
        return [
            { tag: "ready at 0", props: {}, pause: false, reset: false, play: true },
            { tag: "paused at 0.301 s", props: { positionMs: 301 }, pause: false, reset: true, play: true },
            { tag: "paused at 0.3 s", props: { positionMs: 300 }, pause: false, reset: false, play: true },
            { tag: "main plays", props: { playing: true, positionMs: 5000 }, pause: true, reset: false, play: false },
            { tag: "extra track plays", props: { playing: true, activeExtraTrackId: "x1", positionMs: 5000 },
              pause: false, reset: false, play: false },
            { tag: "not prepared", props: { trackReady: false, preparing: true }, pause: false, reset: false, play: false },
            { tag: "no team", props: { team: null, mainPrograms: [] }, pause: false, reset: false, play: false }
        ]
    }
    function test_controlRowAndPlayButtonFollowThePlayState(data) {
        const host = makeView(1280, 720, data.props)
        const pause = find(host, "stage-pause")
        const reset = find(host, "stage-reset")
        compare(pause.active, data.pause)
        compare(pause.highlighted, data.pause)
        compare(reset.active, data.reset)
        compare(reset.highlighted, false)
        const button = find(host, "stage-play-button")
        compare(button.canPlay, data.play)
        compare(typeof button.playCallback === "function", data.play)
        compare(typeof button.cueStartCallback === "function", data.play)
        compare(typeof button.cueEndCallback === "function", true)
        mouseClick(pause)
        mouseClick(reset)
        const expected = []
        if (data.pause) expected.push("pause")
        if (data.reset) expected.push("reset")
        compare(calls, expected)
    }

    function test_teamSelectAlwaysOpensTheTeams() {
        const host = makeView(600, 900, { playing: true, locked: true })
        mouseClick(find(host, "stage-team-select"))
        compare(calls, ["teams:closed"])
        host.view.team = null
        compare(find(host, "stage-team-select").label, "Kein Team ausgewählt")
        verify(!find(host, "stage-program-select").visible)
        verify(!find(host, "competition-extra-tracks").visible)
    }

    function test_teamNameSizeInPortraitAndLandscape() {
        const team = Object.assign({}, twoProgramTeam, { name: "Sparkling Stars Senior Elite X" })
        const portrait = makeView(600, 900, { team: team })
        compare(find(portrait, "stage-team-select").fontSize, 24)
        const landscape = makeView(1280, 720, { team: team })
        compare(find(landscape, "stage-team-select").fontSize, 27)
    }
}
