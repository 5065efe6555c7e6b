import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "RoleSelection"
    when: windowShown
    visible: true
    width: 1280
    height: 760

    Component {
        id: appView
        KvoApp {}
    }
    Component {
        id: rolePage
        KvoRoleSelectionPage {}
    }

    function init() { testSupport.resetPreferences() }

    function openApp(state) {
        const view = createTemporaryObject(appView, this, { width: 430, height: 760, appState: state })
        verify(view !== null, appView.errorString())
        tryVerify(() => state.modeLoaded)
        return view
    }

    function home(view) { return Util.findByName(view, "kvoHome") }

    function test_choosingARole_data() {
        return [
            { tag: "player remembered", card: "role-player", remember: true, page: "korvantoDesktopPage", stored: "player" },
            { tag: "remote remembered", card: "role-remote", remember: true, page: "remotePage", stored: "remote" },
            { tag: "player not remembered", card: "role-player", remember: false, page: "korvantoDesktopPage", stored: undefined },
        ]
    }
    function test_choosingARole(data) {
        // An unknown stored text shows the role selection; with the switch off it is removed.
        testSupport.setPreference("kvo_app_mode", "Player")
        const state = testSupport.createAppState()
        const view = openApp(state)
        const page = Util.findByName(view, "roleSelectionPage")
        verify(page !== null)
        if (data.remember)
            mouseClick(Util.findByName(page, "rememberSwitch"))
        compare(page.rememberSelection, data.remember)
        mouseClick(Util.findByName(page, data.card))
        tryVerify(() => Util.findByName(view, data.page) !== null)
        compare(testSupport.preference("kvo_app_mode"), data.stored)
        compare(state.mode, data.card === "role-player" ? "player" : "remote")
    }

    function test_storedModeOpensItsPage_data() {
        return [
            { tag: "player", stored: "player", page: "korvantoDesktopPage" },
            { tag: "remote", stored: "remote", page: "remotePage" },
            { tag: "capital Player", stored: "Player", page: "roleSelectionPage" },
            { tag: "empty", stored: "", page: "roleSelectionPage" },
        ]
    }
    function test_storedModeOpensItsPage(data) {
        testSupport.setPreference("kvo_app_mode", data.stored)
        const view = openApp(testSupport.createAppState())
        verify(Util.findByName(view, data.page) !== null, data.page)
        // The placeholder pages fill the window.
        const shown = Util.findByName(view, data.page)
        compare(shown.width, 430)
        compare(shown.height, 760)
    }

    function test_remotePageSwitchesToPlayerAndRemembersIt() {
        testSupport.setPreference("kvo_app_mode", "remote")
        const view = openApp(testSupport.createAppState())
        const remote = Util.findByName(view, "remotePage")
        mouseClick(Util.findByName(remote, "remote-connect-player-mode"))
        tryVerify(() => Util.findByName(view, "korvantoDesktopPage") !== null)
        compare(testSupport.preference("kvo_app_mode"), "player")
    }

    function test_layoutShowsWhatFits_data() {
        return [
            { tag: "portrait 430x760", w: 430, h: 760, subtitle: true, description: true, hint: true, note: false },
            { tag: "large portrait", w: 800, h: 1200, subtitle: true, description: true, hint: true, note: true },
            { tag: "small landscape", w: 900, h: 420, subtitle: false, description: false, hint: false, note: false },
            { tag: "landscape 1280x720", w: 1280, h: 720, subtitle: true, description: false, hint: false, note: false },
        ]
    }
    function test_layoutShowsWhatFits(data) {
        const page = createTemporaryObject(rolePage, this, { width: data.w, height: data.h })
        compare(Util.findByName(page, "roleSubtitle").visible, data.subtitle)
        compare(Util.findByName(page, "roleDescription").visible, data.description)
        compare(Util.findByName(page, "rememberHint").visible, data.hint)
        compare(Util.findByName(page, "roleNote").visible, data.note)
        const card = Util.findByName(page, "roleSelectionCard")
        verify(card.width <= data.w - 2 * page.layout.margin + 0.01)
        // The two role cards sit side by side in landscape, one above the other otherwise.
        const player = Util.findByName(page, "role-player")
        const remote = Util.findByName(page, "role-remote")
        if (data.w > data.h)
            compare(player.y, remote.y)
        else
            verify(remote.y > player.y + player.height - 0.01)
    }

    function test_textsFollowTheLanguage() {
        const page = createTemporaryObject(rolePage, this, { width: 430, height: 760 })
        const heading = Util.findByName(page, "roleHeading")
        compare(heading.text, "Wie möchtest du dieses Gerät nutzen?")
        KvoLocaleController.setLanguage("english")
        compare(heading.text, "How would you like to use this device?")
    }
}
