import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    id: testCase
    name: "TeamDeleteDialog"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: dialogComponent
        TeamDeleteConfirmDialog {}
    }
    property var state: null
    property var dialog: null

    function open() {
        state = testSupport.createTeamDeleteState("Sparkles")
        dialog = createTemporaryObject(dialogComponent, testCase, { dialogState: state })
        waitForRendering(dialog)
    }
    function init() { testSupport.resetPreferences() }
    function find(name) {
        const item = Util.findByName(dialog, name)
        verify(item, name)
        return item
    }
    function type(text) {
        const input = find("team-delete-confirmation-input")
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        // As an input method would: the word may hold letters outside ASCII.
        input.insert(0, text)
    }

    function test_typedWordEnablesTheDeleteButton_data() {
        return [
            { tag: "German capitals with blanks", english: false, typed: " LÖSCHEN ", enabled: true },
            { tag: "German lower case", english: false, typed: "löschen", enabled: true },
            { tag: "English word under German", english: false, typed: "delete", enabled: false },
            { tag: "empty", english: false, typed: "", enabled: false },
            { tag: "English any case", english: true, typed: "DeLeTe", enabled: true },
            { tag: "German word under English", english: true, typed: "Löschen", enabled: false }
        ]
    }
    function test_typedWordEnablesTheDeleteButton(data) {
        if (data.english)
            KvoLocaleController.setLanguage("english")
        open()
        type(data.typed)
        compare(find("team-delete-confirm").enabled, data.enabled)
        // Enter completes with true only when the word confirms.
        keyClick(Qt.Key_Return)
        compare(testSupport.teamDeleteAnswer(state), data.enabled ? true : "open")
    }

    function test_focusIsInTheFieldWhenOpened() {
        open()
        tryVerify(function() { return find("team-delete-confirmation-input").activeFocus })
        compare(find("team-delete-name").text, "Sparkles")
    }

    function test_answers() {
        const cases = [
            { button: "team-delete-close", answer: false },
            { button: "team-delete-cancel", answer: false },
            { button: "team-delete-outside", answer: null }
        ]
        for (let i = 0; i < cases.length; ++i) {
            open()
            const item = find(cases[i].button)
            mouseClick(item, cases[i].button === "team-delete-outside" ? 5 : item.width / 2,
                       cases[i].button === "team-delete-outside" ? 5 : item.height / 2)
            compare(testSupport.teamDeleteAnswer(state), cases[i].answer, cases[i].button)
        }
        open()
        type("Löschen")
        mouseClick(find("team-delete-confirm"))
        compare(testSupport.teamDeleteAnswer(state), true)
    }

    Component {
        id: cardComponent
        BackupStatusCard { width: 400 }
    }
    function test_backupCard() {
        const none = createTemporaryObject(cardComponent, testCase, { info: null })
        compare(Util.findByName(none, "backup-last").label, "Letzte Sicherung: Noch keine Sicherung")
        verify(!Util.findByName(none, "backup-last").active)
        compare(Util.findByName(none, "backup-count").label, "0 Backup-Dateien")
        verify(!Util.findByName(none, "backup-count").active)
        compare(Util.findByName(none, "backup-path").text, "Wird nach dem ersten Speichern angelegt")

        const last = new Date(2026, 2, 5, 9, 7, 30).getTime()
        const three = createTemporaryObject(cardComponent, testCase,
                                            { info: { backupsPath: "/data/backups", backupCount: 3, lastBackupAt: last } })
        compare(Util.findByName(three, "backup-last").label, "Letzte Sicherung: 05.03.2026 09:07")
        verify(Util.findByName(three, "backup-last").active)
        compare(Util.findByName(three, "backup-count").label, "3 Backup-Dateien")
        verify(Util.findByName(three, "backup-count").active)
        compare(Util.findByName(three, "backup-path").text, "/data/backups")
    }

    Component {
        id: folderRowComponent
        TrainingFolderRow { width: 500; label: "Power Intervall" }
    }
    function test_specialFolderRow() {
        let picks = 0
        const builtIn = createTemporaryObject(folderRowComponent, testCase,
                                              { path: "  ", pickCallback: function() { picks += 1 } })
        compare(Util.findByName(builtIn, "special-folder-path").text, "Standardordner")
        verify(!Util.findByName(builtIn, "special-folder-reset").interactive)
        mouseClick(Util.findByName(builtIn, "special-folder-pick"))
        compare(picks, 1)
        let resets = 0
        const own = createTemporaryObject(folderRowComponent, testCase,
                                          { path: "/music/tabata", resetCallback: function() { resets += 1 } })
        compare(Util.findByName(own, "special-folder-path").text, "/music/tabata")
        mouseClick(Util.findByName(own, "special-folder-reset"))
        compare(resets, 1)
    }
}
