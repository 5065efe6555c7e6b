import QtQuick
import QtTest
import Korvanto

TestCase {
    name: "CollapsibleStatusPill"
    when: windowShown
    visible: true
    width: 400
    height: 200

    property int actions: 0
    function action() { actions += 1 }

    Component {
        id: pillComponent
        KvoCollapsibleStatusPill {
            x: 40
            y: 40
            label: "Server bereit"
            tooltip: "Server bereit"
            leading: Component { StaticStatusDot { dotColor: "#2DBF6C" } }
        }
    }

    function init() { actions = 0 }

    function touchTap(pill) {
        const touch = touchEvent(pill)
        touch.press(0, pill, pill.width / 2, pill.height / 2).commit()
        touch.release(0, pill, pill.width / 2, pill.height / 2).commit()
    }

    function test_touchRevealsTheLabelAndCollapsesAfter4s() {
        const pill = createTemporaryObject(pillComponent, this, { collapsible: true, clock: testSupport.clock })
        verify(!pill.detailsVisible)
        touchTap(pill)
        verify(pill.detailsVisible)
        testSupport.advanceClock(3999)
        verify(pill.detailsVisible)
        testSupport.advanceClock(1)
        verify(!pill.detailsVisible)
    }

    function test_secondTouchTapWithoutActionCollapses() {
        const pill = createTemporaryObject(pillComponent, this, { collapsible: true, clock: testSupport.clock })
        touchTap(pill)
        verify(pill.detailsVisible)
        touchTap(pill)
        verify(!pill.detailsVisible)
        verify(!pill.logic.collapseTimerActive)
    }

    function test_touchRevealsFirstThenRunsTheAction() {
        const pill = createTemporaryObject(pillComponent, this, { collapsible: true, clock: testSupport.clock,
                                                                  tapCallback: action })
        touchTap(pill)
        compare(actions, 0)
        touchTap(pill)
        compare(actions, 1)
        // Stays expanded with no timer.
        testSupport.advanceClock(10000)
        verify(pill.detailsVisible)
    }

    function test_mouseClickRunsTheActionAtOnce() {
        const pill = createTemporaryObject(pillComponent, this, { collapsible: true, clock: testSupport.clock,
                                                                  tapCallback: action })
        mouseClick(pill)
        compare(actions, 1)
        verify(!pill.logic.touchExpanded)
    }

    function test_nonCollapsiblePillShowsItsLabelAndTakesNoTapsWithoutAction() {
        const pill = createTemporaryObject(pillComponent, this, { collapsible: false })
        verify(pill.detailsVisible)
        verify(!pill.logic.interactive)
        mouseClick(pill)
        touchTap(pill)
        verify(pill.detailsVisible)
        compare(actions, 0)
    }
}
