import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "RootView"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    Component {
        id: rootView
        Main {}
    }

    function init() { testSupport.resetPreferences() }

    function test_loadingPageThenRoleSelectionWithoutStoredMode() {
        const view = createTemporaryObject(rootView, this, { width: 1280, height: 720,
                                                             appState: testSupport.createAppState() })
        verify(view !== null, rootView.errorString())
        // The stored mode is read on the next turn of the loop: first the loading page.
        verify(Util.findByName(view, "loadingPage") !== null)
        tryVerify(() => Util.findByName(view, "roleSelectionPage") !== null)
        verify(Util.findByName(view, "loadingPage") === null)
    }
}
