import QtQuick
import QtQuick.Controls
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The Pellar section of the control center on screen, in German and English: its pills, buttons
// and note for the edge cases of its inputs, the address field following a new primary address,
// what each button hands out, and the team checklist it opens.
TestCase {
    id: testCase
    name: "PellarPeerEditor"
    when: windowShown
    visible: true
    width: 1000
    height: 900

    property var calls: []

    readonly property var fiveTeams: [
        { id: "a", name: "Black Diamonds", category: "Senior Elite" },
        { id: "b", name: "Blue Stars", category: "" },
        { id: "c", name: "Red Flames", category: "Junior" },
        { id: "d", name: "Silver Wings", category: "" },
        { id: "e", name: "Gold Cats", category: "Peewee" }
    ]

    Component {
        id: editorComponent
        PellarPeerEditor {
            width: 760
            submitCallback: function(text) { testCase.calls.push("submit:" + text) }
            teamsSelectedCallback: function(ids) { testCase.calls.push("teams:" + String(ids)) }
            syncNowCallback: function() { testCase.calls.push("sync") }
            showNoticeCallback: function() { testCase.calls.push("notice") }
        }
    }

    function init() {
        calls = []
        KvoLocaleController.setLanguage("german")
    }
    function cleanupTestCase() { KvoLocaleController.setLanguage("system") }

    function find(item, name) {
        const found = Util.findByName(item, name)
        verify(found !== null, name)
        return found
    }
    function pill(editor, name) { return find(editor, "pellar-pill-" + name) }
    function pillLabel(editor, name) { return find(pill(editor, name), "status-pill-label").text }
    function field(editor) { return find(editor, "pellar-peer-field-input") }

    function test_pillsButtonsAndTexts_data() {
        const syncAt = new Date(2026, 2, 14, 7, 5, 3).getTime()
        const cases = [
            { tag: "nothing yet", inputs: { status: "Nicht verbunden" },
              de: { status: "Nicht verbunden", sync: "Noch kein Abgleich", teams: "Keine Teams ausgewählt",
                    devices: "0 Geräte", notice: "Letzte Meldung anzeigen" },
              en: { status: "Disconnected", sync: "Not synced yet", teams: "No teams selected",
                    devices: "0 devices", notice: "Show last notice" },
              active: { status: false, sync: false, teams: false, devices: false },
              decisions: null, enabled: { sync: false, teams: false, disconnect: false } },
            { tag: "queue with a primary", inputs: { status: "Warteschlange", peerAddress: "http://127.0.0.2:8000",
              lastSyncAt: syncAt, teams: fiveTeams, selectedTeamIds: ["e", "d", "c", "b", "a"], peerCount: 1 },
              de: { status: "Warteschlange", sync: "07:05:03", teams: "Black Diamonds, Blue Stars +3",
                    devices: "1 Gerät", notice: "Letzte Meldung anzeigen" },
              en: { status: "Warteschlange", sync: "07:05:03", teams: "Black Diamonds, Blue Stars +3",
                    devices: "1 device", notice: "Show last notice" },
              active: { status: false, sync: true, teams: true, devices: true },
              decisions: null, enabled: { sync: true, teams: true, disconnect: true } },
            { tag: "peers without a primary, decisions", inputs: { status: "Entscheidung offen", teams: fiveTeams,
              selectedTeamIds: ["gone", "c"], peerCount: 3, pendingDecisionCount: 1 },
              de: { status: "Entscheidung offen", sync: "Noch kein Abgleich", teams: "Red Flames",
                    devices: "3 Geräte", notice: "Offene Meldung anzeigen", decisions: "1 Entscheidung offen" },
              en: { status: "Decision pending", sync: "Not synced yet", teams: "Red Flames",
                    devices: "3 devices", notice: "Show pending notice", decisions: "1 decision pending" },
              active: { status: true, sync: false, teams: true, devices: true },
              decisions: true, enabled: { sync: false, teams: true, disconnect: false } },
            { tag: "remembered hosts only, deleted teams selected", inputs: { status: "Suche...", teams: fiveTeams,
              selectedTeamIds: ["gone", "deleted"], autoConnectCount: 2, pendingDecisionCount: 4 },
              de: { status: "Suche...", sync: "Noch kein Abgleich", teams: "Keine Teams ausgewählt",
                    devices: "0 Geräte", notice: "Offene Meldung anzeigen", decisions: "4 Entscheidungen offen" },
              en: { status: "Suche...", sync: "Not synced yet", teams: "No teams selected",
                    devices: "0 devices", notice: "Show pending notice", decisions: "4 decisions pending" },
              active: { status: false, sync: false, teams: false, devices: false },
              decisions: true, enabled: { sync: false, teams: true, disconnect: true } },
            { tag: "partially reachable", inputs: { status: "Teilweise erreichbar", peerAddress: " http://127.0.0.3:8000 ",
              teams: fiveTeams, selectedTeamIds: ["b", "a"], peerCount: 2 },
              de: { status: "Teilweise erreichbar", sync: "Noch kein Abgleich", teams: "Black Diamonds, Blue Stars",
                    devices: "2 Geräte", notice: "Letzte Meldung anzeigen" },
              en: { status: "Partially reachable", sync: "Not synced yet", teams: "Black Diamonds, Blue Stars",
                    devices: "2 devices", notice: "Show last notice" },
              active: { status: true, sync: false, teams: true, devices: true },
              decisions: null, enabled: { sync: true, teams: true, disconnect: true } }
        ]
        const rows = []
        for (let i = 0; i < cases.length; ++i) {
            for (const language of ["german", "english"]) {
                const row = Object.assign({}, cases[i])
                row.tag = cases[i].tag + " / " + language
                row.language = language
                row.texts = language === "english" ? cases[i].en : cases[i].de
                rows.push(row)
            }
        }
        return rows
    }

    function test_pillsButtonsAndTexts(data) {
        KvoLocaleController.setLanguage(data.language)
        const english = data.language === "english"
        const editor = createTemporaryObject(editorComponent, testCase, data.inputs)
        verify(editor !== null)
        compare(pillLabel(editor, "status"), data.texts.status)
        compare(pillLabel(editor, "sync"), data.texts.sync)
        compare(pillLabel(editor, "teams"), data.texts.teams)
        compare(pillLabel(editor, "devices"), data.texts.devices)
        for (const name of ["status", "sync", "teams", "devices"])
            compare(pill(editor, name).active, data.active[name], name)
        compare(pill(editor, "decisions").visible, data.decisions === true)
        if (data.decisions) {
            compare(pillLabel(editor, "decisions"), data.texts.decisions)
            verify(pill(editor, "decisions").active)
        }

        verify(find(editor, "pellar-add-device").enabled)
        verify(find(editor, "pellar-show-notice").enabled)
        compare(find(editor, "pellar-sync-now").enabled, data.enabled.sync)
        compare(find(editor, "pellar-select-teams").enabled, data.enabled.teams)
        compare(find(editor, "pellar-disconnect-all").enabled, data.enabled.disconnect)
        compare(find(editor, "pellar-show-notice").label, data.texts.notice)
        compare(find(editor, "pellar-add-device").label, english ? "Add device" : "Gerät hinzufügen")
        compare(find(editor, "pellar-sync-now").label, english ? "Sync now" : "Jetzt synchronisieren")
        compare(find(editor, "pellar-select-teams").label, english ? "Select teams" : "Teams auswählen")
        compare(find(editor, "pellar-disconnect-all").label, english ? "Disconnect all" : "Alle trennen")
        compare(editor.title, "Pellar")
        compare(editor.subtitle, english ? "Synchronize existing teams between native devices"
                                         : "Abgleich vorhandener Teams zwischen nativen Geräten")
        compare(find(editor, "pellar-peer-field").label, english ? "Partner server" : "Partner-Server")
        compare(field(editor).placeholderText, "192.168.178.42:8000")
        verify(find(editor, "pellar-note").text.indexOf(english ? "New teams are never transferred automatically."
                                                                : "Neue Teams werden nie automatisch übertragen.") === 0)

        // A disabled button hands nothing out.
        mouseClick(find(editor, "pellar-sync-now"))
        mouseClick(find(editor, "pellar-disconnect-all"))
        const expected = []
        if (data.enabled.sync)
            expected.push("sync")
        if (data.enabled.disconnect)
            expected.push("submit:")
        compare(calls, expected)
    }

    function test_languageSwitchRelabelsAnOpenEditor() {
        const editor = createTemporaryObject(editorComponent, testCase, { status: "Synchron", peerCount: 1 })
        compare(pillLabel(editor, "status"), "Synchron")
        KvoLocaleController.setLanguage("english")
        compare(pillLabel(editor, "status"), "Synced")
        compare(pillLabel(editor, "devices"), "1 device")
        verify(pill(editor, "status").active)
    }

    function test_fieldFollowsANewPrimaryUntilTheUserTypes() {
        const editor = createTemporaryObject(editorComponent, testCase, { peerAddress: "http://127.0.0.2:8000" })
        compare(field(editor).text, "http://127.0.0.2:8000")
        editor.peerAddress = "http://127.0.0.3:8000"
        compare(field(editor).text, "http://127.0.0.3:8000", "a discovery moves the untouched field")
        field(editor).forceActiveFocus()
        field(editor).selectAll()
        keyClick(Qt.Key_Backspace)
        keyClick("1")
        keyClick("0")
        keyClick(".")
        compare(field(editor).text, "10.")
        editor.peerAddress = "http://127.0.0.4:8000"
        compare(field(editor).text, "10.", "typed text stays")
        editor.peerAddress = ""
        compare(field(editor).text, "10.")
    }

    function test_enterAndAddSubmitTheFieldAsTyped() {
        const editor = createTemporaryObject(editorComponent, testCase, {})
        field(editor).forceActiveFocus()
        keyClick("1")
        keyClick("2")
        keyClick("7")
        keyClick(".")
        keyClick("0")
        keyClick(".")
        keyClick("0")
        keyClick(".")
        keyClick("2")
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(calls, ["submit:127.0.0.2 "])
        mouseClick(find(editor, "pellar-add-device"))
        compare(calls, ["submit:127.0.0.2 ", "submit:127.0.0.2 "])
        // An empty field disconnects everything, like "Alle trennen".
        field(editor).selectAll()
        keyClick(Qt.Key_Backspace)
        mouseClick(find(editor, "pellar-add-device"))
        compare(calls[2], "submit:")
    }

    function test_disconnectAllClearsTheFieldThenSubmitsEmpty() {
        const editor = createTemporaryObject(editorComponent, testCase, { autoConnectCount: 1 })
        field(editor).forceActiveFocus()
        keyClick("9")
        mouseClick(find(editor, "pellar-disconnect-all"))
        compare(field(editor).text, "")
        compare(calls, ["submit:"])
        mouseClick(find(editor, "pellar-show-notice"))
        compare(calls, ["submit:", "notice"])
    }

    function openChecklist(editor) {
        mouseClick(find(editor, "pellar-select-teams"))
        const popup = editor.teamsPopup
        verify(popup.opened)
        waitForRendering(popup.contentItem)
        return popup
    }

    function test_checklist_data() {
        return [
            { tag: "german", language: "german", title: "Teams für Pellar", confirm: "Auswahl speichern",
              message: "Wähle nur die bereits auf diesem Gerät vorhandenen Teams" },
            { tag: "english", language: "english", title: "Teams for Pellar", confirm: "Save selection",
              message: "Select only teams already on this device" }
        ]
    }

    function test_checklist(data) {
        KvoLocaleController.setLanguage(data.language)
        const editor = createTemporaryObject(editorComponent, testCase,
                                             { teams: fiveTeams, selectedTeamIds: ["gone", "c", "a"] })
        const popup = openChecklist(editor)
        const dialog = popup.contentItem
        compare(find(dialog, "standalone-teams-title").text, data.title)
        verify(find(dialog, "standalone-teams-message").text.indexOf(data.message) === 0)
        compare(find(dialog, "standalone-teams-confirm").label, data.confirm)
        compare(find(dialog, "standalone-teams-count").text, "2 von 5 ausgewählt")
        compare(find(dialog, "standalone-teams-toggle-all").label, "Alle")
        // The window is wider than high: two columns, 10 apart.
        const first = find(dialog, "standalone-team-a")
        const second = find(dialog, "standalone-team-b")
        const firstPos = first.mapToItem(dialog, 0, 0)
        const secondPos = second.mapToItem(dialog, 0, 0)
        compare(secondPos.y, firstPos.y)
        fuzzyCompare(secondPos.x - (firstPos.x + first.width), 10, 0.5)
        compare(first.height, 58)
        verify(find(dialog, "standalone-team-c").checked)
        verify(!find(dialog, "standalone-team-b").checked)

        mouseClick(find(dialog, "standalone-team-e"))
        mouseClick(find(dialog, "standalone-team-c"))
        compare(find(dialog, "standalone-teams-count").text, "2 von 5 ausgewählt")
        mouseClick(find(dialog, "standalone-teams-confirm"))
        verify(!popup.opened)
        compare(calls, ["teams:a,e"])

        // Closing without a choice keeps the stored selection.
        const again = openChecklist(editor)
        mouseClick(find(again.contentItem, "standalone-teams-later"))
        verify(!again.opened)
        const third = openChecklist(editor)
        mouseClick(testCase, 5, 5)
        verify(!third.opened, "a tap outside closes")
        compare(calls, ["teams:a,e"])
    }

    function test_checklistCannotBeConfirmedEmpty() {
        const editor = createTemporaryObject(editorComponent, testCase,
                                             { teams: fiveTeams.slice(0, 2), selectedTeamIds: ["a", "b"] })
        const popup = openChecklist(editor)
        const dialog = popup.contentItem
        compare(find(dialog, "standalone-teams-toggle-all").label, "Leeren")
        mouseClick(find(dialog, "standalone-teams-toggle-all"))
        compare(find(dialog, "standalone-teams-count").text, "Noch nichts ausgewählt")
        verify(!find(dialog, "standalone-teams-confirm").enabled)
        mouseClick(find(dialog, "standalone-teams-confirm"))
        verify(popup.opened)
        keyClick(Qt.Key_Escape)
        verify(!popup.opened)
        compare(calls, [])
    }
}
