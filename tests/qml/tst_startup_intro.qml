import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "StartupIntro"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    Component {
        id: overlay
        StartupIntroOverlay {
            width: 1280
            height: 720
            file: "/nonexistent/intro.mp4"
            uiClock: testSupport.clock
        }
    }

    function init() { testSupport.resetPreferences() }

    function test_offscreenTheOverlayEndsAtOnce() {
        let finishedCalls = 0
        let skipCalls = 0
        const view = createTemporaryObject(overlay, this, {
            finishedCallback: function() { finishedCalls += 1 },
            skipCallback: function() { skipCalls += 1 }
        })
        verify(view !== null)
        tryCompare(view.overlayState, "finishing", false)
        tryVerify(() => finishedCalls === 1)
        compare(skipCalls, 0)
        compare(Util.findByName(view, "introSkip").text, "Überspringen")
    }
}
