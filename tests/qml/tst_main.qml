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

    // A page pushed on the root view takes taps as soon as it shows: the quick guide's close button,
    // tapped while the guide is still fading in, closes it (the coach's tap is not swallowed).
    function test_aPushedPageTakesTapsWhileItFadesIn() {
        testSupport.setPreference("kvo_app_mode", "remote")
        const state = testSupport.createAppState()
        const view = createTemporaryObject(rootView, this, { width: 1280, height: 720, appState: state })
        verify(view !== null, rootView.errorString())
        tryVerify(() => Util.findByName(view, "remotePage") !== null)
        Util.findByName(view, "remotePage").openBrimloGuideCallback()
        const close = Util.findByName(view, "brimlo-guide-close")
        verify(close !== null)
        mouseClick(close)
        tryVerify(() => Util.findByName(view, "brimlo-guide-page") === null, 5000, "the guide stayed open")
        verify(Util.findByName(view, "remotePage") !== null)
    }
}
