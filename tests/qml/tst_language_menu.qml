import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "LanguageMenu"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: menuButton
        KvoLanguageMenuButton { x: 300; y: 10 }
    }
    Component {
        id: setting
        KvoLanguageSetting { x: 10; y: 10; width: 300 }
    }

    function init() { testSupport.resetPreferences() }

    function choose(button, value) {
        mouseClick(button)
        tryVerify(() => button.menu.opened)
        const entry = Util.findByName(button.menu.contentItem, "language-" + value)
        verify(entry !== null, value)
        mouseClick(entry)
        tryVerify(() => !button.menu.visible)
    }

    function test_noStoredChoiceIsGermanAndMarkedCurrent() {
        const button = createTemporaryObject(menuButton, this)
        compare(KvoLocaleController.language, "german")
        compare(KvoLocaleController.localeName, "de")
        compare(button.tooltipText, "Sprache")
        mouseClick(button)
        tryVerify(() => button.menu.opened)
        verify(Util.findByName(button.menu.contentItem, "language-german").current)
        verify(!Util.findByName(button.menu.contentItem, "language-english").current)
    }

    function test_choosingAnEntryAppliesAndStoresIt_data() {
        return [
            { tag: "english", value: "english", stored: "en", locale: "en", tooltip: "Language" },
            { tag: "german", value: "german", stored: "de", locale: "de", tooltip: "Sprache" },
            // System on a German machine: German texts, and the stored text is that of system.
            { tag: "system", value: "system", stored: "system", locale: "de", tooltip: "Sprache" },
        ]
    }
    function test_choosingAnEntryAppliesAndStoresIt(data) {
        KvoLocaleController.setLanguage(data.value === "english" ? "german" : "english")
        const button = createTemporaryObject(menuButton, this)
        choose(button, data.value)
        compare(KvoLocaleController.language, data.value)
        compare(KvoLocaleController.localeName, data.locale)
        compare(testSupport.preference("kvo_language"), data.stored)
        compare(button.tooltipText, data.tooltip)
    }

    function test_choosingTheCurrentValueWritesAgainWithoutAChange() {
        const button = createTemporaryObject(menuButton, this)
        let changes = 0
        const count = () => { changes += 1 }
        KvoLocaleController.languageChanged.connect(count)
        compare(testSupport.preference("kvo_language"), undefined)
        choose(button, "german")
        KvoLocaleController.languageChanged.disconnect(count)
        compare(changes, 0)
        compare(testSupport.preference("kvo_language"), "de")
    }

    function test_systemFollowsTheMachineLanguage() {
        testSupport.setSystemLocale("en_GB")
        KvoLocaleController.setLanguage("system")
        compare(KvoLocaleController.localeName, "en")
        testSupport.setSystemLocale("fr_FR")
        compare(KvoLocaleController.localeName, "de")
    }

    function test_settingShowsAChangeMadeElsewhere() {
        const field = createTemporaryObject(setting, this)
        const combo = field.children[0]
        compare(combo.currentText, "Deutsch")
        KvoLocaleController.setLanguage("english")
        compare(combo.currentText, "English")
    }
}
