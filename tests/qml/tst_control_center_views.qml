import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The device-name editor's rules, the diagnostics section's action by width, and the intro volume
// block while the intro is off.
TestCase {
    name: "ControlCenterViews"
    when: windowShown
    visible: true
    width: 800
    height: 1400

    property var submitted: []

    Component {
        id: editorComponent
        HostNameEditor {
            name: "Korvanto-Halle-AB12"
            submitCallback: function(name) { submitted.push(name) }
        }
    }
    Component {
        id: diagnosticsComponent
        ControlCenterDiagnostics {
            logLines: ["Server gestartet"]
            copyCallback: function() {}
        }
    }
    Component {
        id: sheetComponent
        ControlCenterSheet {
            windowWidth: 1000
            windowHeight: 1300
        }
    }
    Component {
        id: settingsComponent
        ControlCenterSettingsTab {
            width: 700
            height: 1300
        }
    }

    function init() { submitted = [] }

    function fieldInput(editor) { return Util.findByName(editor, "host-name-field-input") }

    function test_hostNameEditorRowAndColumn() {
        const wide = createTemporaryObject(editorComponent, this, { width: 520 })
        verify(wide.oneRow)
        const field = Util.findByName(wide, "host-name-field")
        const button = Util.findByName(wide, "host-name-save")
        compare(field.width, 280)
        compare(field.y + 46 > button.y, true, "field and button in one row")
        const narrow = createTemporaryObject(editorComponent, this, { width: 519 })
        verify(!narrow.oneRow)
        const narrowField = Util.findByName(narrow, "host-name-field")
        const narrowButton = Util.findByName(narrow, "host-name-save")
        verify(narrowButton.y >= narrowField.y + 46, "the button under the field")
    }

    function test_hostNameEditorSubmitsTrimmedAndRestoresAnEmptyField() {
        const editor = createTemporaryObject(editorComponent, this, { width: 600 })
        compare(editor.fieldText, "Korvanto-Halle-AB12")
        editor.setFieldText("  Blaue Matte  ")
        mouseClick(Util.findByName(editor, "host-name-save"))
        compare(submitted, ["Blaue Matte"])
        editor.setFieldText("   ")
        mouseClick(Util.findByName(editor, "host-name-save"))
        compare(submitted, ["Blaue Matte"], "an empty name is not submitted")
        compare(editor.fieldText, "Korvanto-Halle-AB12", "the field shows the name again")
    }

    function test_hostNameEditorTakesARenameOnlyWhileUntouched() {
        const editor = createTemporaryObject(editorComponent, this, { width: 600 })
        editor.name = "Rote Matte"
        compare(editor.fieldText, "Rote Matte", "an untouched field follows")
        editor.setFieldText("Grüne Ma")
        editor.name = "Gelbe Matte"
        compare(editor.fieldText, "Grüne Ma", "a text being edited stays")
    }

    function test_diagnosticsActionInTheHeaderFrom430() {
        const narrow = createTemporaryObject(diagnosticsComponent, this, { width: 429 })
        verify(Util.findByName(narrow, "expandable-action-below").item === null, "collapsed: no action")
        narrow.expanded = true
        verify(Util.findByName(narrow, "expandable-action-below").item !== null)
        verify(Util.findByName(narrow, "expandable-action-in-header").item === null)
        const wide = createTemporaryObject(diagnosticsComponent, this, { width: 430 })
        wide.expanded = true
        verify(Util.findByName(wide, "expandable-action-in-header").item !== null)
        verify(Util.findByName(wide, "expandable-action-below").item === null)
    }

    function test_emptyLogAndMissingRuntime() {
        const section = createTemporaryObject(diagnosticsComponent, this, { width: 500, logLines: [], runtimeDir: null })
        section.expanded = true
        const copy = Util.findByName(section, "expandable-action-in-header").item
        verify(!copy.enabled)
        verify(Util.findByName(section, "control-center-no-logs").visible)
        compare(Util.findByName(section, "control-center-runtime").text, "Runtime: nicht gefunden")
    }

    function settingsModel(introOn) {
        return {
            appMode: "player", serverStarting: false, serverRunning: true, startupBrimlo: false,
            startupFullscreenEnabled: true, startupIntroEnabled: introOn, startupIntroVolume: 30,
            desktopAutostartEnabled: false, brimloForceMaxVolume: false, hostName: "Korvanto",
            pellarStatus: "", backupInfo: null, analyzerDelayMs: 0, tabataFolder: "", sallyFolder: "",
            runtimeDir: null, logLines: [], volumeReports: [],
            statusText: function(english) { return "Server läuft" },
            onStartupIntroVolumeChanged: function(volume) { this.volumeReports.push(volume) }
        }
    }

    function test_introVolumeBlockIsDimmedAndInertWhileTheIntroIsOff() {
        const off = createTemporaryObject(settingsComponent, this, { model: settingsModel(false) })
        const block = Util.findByName(off, "control-center-intro-volume")
        tryCompare(block, "opacity", 0.45)
        verify(!block.enabled)
        const slider = Util.findByName(off, "control-center-intro-volume-slider")
        compare(slider.value, 30, "the shown value stays")
        mouseClick(slider, slider.width * 0.9, slider.height / 2)
        compare(off.model.volumeReports, [], "no report while the intro is off")

        const on = createTemporaryObject(settingsComponent, this, { model: settingsModel(true) })
        const onBlock = Util.findByName(on, "control-center-intro-volume")
        compare(onBlock.opacity, 1)
        verify(onBlock.enabled)
        const onSlider = Util.findByName(on, "control-center-intro-volume-slider")
        mouseClick(onSlider, onSlider.width * 0.9, onSlider.height / 2)
        compare(on.model.volumeReports.length, 1)
        compare(on.model.volumeReports[0] % 5, 0, "steps of 5")
    }

    // The remote shows its host's Pellar, set up only on the host: none of the section's controls
    // takes input there. The host's own section keeps them.
    function test_pellarControlsTakeInputOnlyOutsideTheRemote_data() {
        return [
            { tag: "remote", appMode: "remote", offered: false },
            { tag: "player", appMode: "player", offered: true }
        ]
    }
    function test_pellarControlsTakeInputOnlyOutsideTheRemote(data) {
        const model = settingsModel(true)
        model.appMode = data.appMode
        model.pellarStatus = data.offered ? "Bereit" : "Nur am Server einstellbar"
        model.teams = [{ id: "a", name: "Sparks", category: "" }, { id: "b", name: "Blitz", category: "" }]
        model.pellarReports = []
        model.onPellarPeerAddressChanged = function(text) { this.pellarReports.push("address:" + text) }
        model.onShowNextPellarNotice = function() { this.pellarReports.push("notice") }
        const tab = createTemporaryObject(settingsComponent, this, { model: model, height: 800 })
        const editor = Util.findByName(tab, "pellarPeerEditor")
        verify(editor !== null)
        // The section's buttons in the window.
        tab.contentY = Math.min(editor.y, tab.contentHeight - tab.height)
        waitForRendering(tab)
        for (const name of ["pellar-add-device", "pellar-select-teams", "pellar-show-notice"])
            compare(Util.findByName(editor, name).enabled, data.offered, name)
        for (const name of ["pellar-sync-now", "pellar-disconnect-all"])
            verify(!Util.findByName(editor, name).enabled, name + ": no partner yet")
        compare(Util.findByName(editor, "pellar-peer-field-input").enabled, data.offered, "the address field")
        mouseClick(Util.findByName(editor, "pellar-add-device"))
        mouseClick(Util.findByName(editor, "pellar-show-notice"))
        compare(tab.model.pellarReports, data.offered ? ["address:", "notice"] : [])
    }

    function test_theAccountCardClosesTheSheetBeforeTheAccountOpens() {
        const steps = []
        const model = settingsModel(true)
        model.selectedTab = 1
        model.close = function() { steps.push("close") }
        const sheet = createTemporaryObject(sheetComponent, this, {
            model: model,
            openAccountCallback: function() { steps.push("account") }
        })
        const card = Util.findByName(sheet, "account-card")
        verify(card !== null)
        mouseClick(card)
        compare(steps, ["close", "account"])
    }
}
