import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

TestCase {
    name: "BrimloGuidePage"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    property int closes: 0

    Component {
        id: guidePageComponent
        BrimloGuidePage {
            width: 1280
            height: 720
        }
    }

    function init() { closes = 0 }

    function makeGuide(w, h) {
        return createTemporaryObject(guidePageComponent, this, {
            width: w, height: h, uiClock: testSupport.clock,
            closeCallback: function() { closes += 1 } })
    }

    function test_cardMovesUpAfterTheFirstStepAndFinishCloses() {
        const page = makeGuide(1280, 720)
        const card = Util.findByName(page, "brimlo-guide-card")
        waitForRendering(page)
        // Landscape: at most 360 wide; on step 0 at the bottom left, clear of the stage's
        // countdown and "Pause"/"Reset" in its right column.
        compare(card.width, 360)
        compare(card.x, 14)
        tryCompare(card, "y", 720 - 14 - card.height)
        const reset = Util.findByName(page, "stage-reset")
        const resetArea = reset.mapToItem(page, 0, 0, reset.width, reset.height)
        verify(resetArea.x > card.x + card.width, "the card covers Reset")
        compare(Util.findByName(page, "brimlo-guide-counter").text, "1/6")
        verify(Util.findByName(page, "brimlo-guide-demo").active)
        page.guide.chooseTeam("Storm")
        // From step 1 on at the right, 10 under the close button.
        const close = Util.findByName(page, "brimlo-guide-close")
        compare(card.x, 1280 - 14 - 360)
        tryCompare(card, "y", close.y + close.height + 10)
        compare(Util.findByName(page, "brimlo-guide-stage").team.name, "Storm")
        const next = Util.findByName(page, "brimlo-guide-next")
        for (let i = 0; i < 4; ++i)
            mouseClick(next)
        compare(Util.findByName(page, "brimlo-guide-counter").text, "6/6")
        compare(next.label, "Fertig")
        compare(closes, 0)
        mouseClick(next)
        compare(closes, 1)
    }

    function test_shortLandscapeKeepsTheFirstStepClearOfTeamChoiceAndControls() {
        // 900 x 500: the team choice at the bottom left, the controls at the bottom right; the
        // card waits at the top right, under the close button.
        const page = makeGuide(900, 500)
        const card = Util.findByName(page, "brimlo-guide-card")
        const close = Util.findByName(page, "brimlo-guide-close")
        waitForRendering(page)
        compare(card.x, 900 - 14 - 360)
        tryCompare(card, "y", close.y + close.height + 10)
        const reset = Util.findByName(page, "stage-reset")
        const resetArea = reset.mapToItem(page, 0, 0, reset.width, reset.height)
        verify(resetArea.y > card.y + card.height, "the card covers Reset")
    }

    function test_restartKeepsTheNameAndUprightCentresTheCard() {
        const page = makeGuide(600, 900)
        const card = Util.findByName(page, "brimlo-guide-card")
        waitForRendering(page)
        compare(card.width, 520)
        compare(card.x, 40)
        page.guide.chooseTeam("Fireflies")
        page.guide.startLoop(false)
        testSupport.advanceClock(800)
        mouseClick(Util.findByName(page, "brimlo-guide-restart"))
        compare(page.guide.stepIndex, 0)
        compare(page.guide.demoPositionMs, 0)
        compare(page.guide.demoTeamName, "Fireflies")
        mouseClick(Util.findByName(page, "brimlo-guide-exit"))
        compare(closes, 1)
    }

    function test_theDemoTeamSheetRenamesTheDemoTeamAndMovesOn() {
        const page = makeGuide(1280, 720)
        waitForRendering(page)
        page.openTeams()
        waitForRendering(page)
        const storm = Util.findByName(page, "competition-team-card-Storm")
        verify(storm !== null)
        verify(Util.findByName(page, "competition-team-card-Blizzard").selected)
        mouseClick(storm)
        compare(page.guide.demoTeamName, "Storm")
        compare(page.guide.stepIndex, 1)
        tryVerify(function() { return Util.findByName(page, "brimlo-guide-team-sheet") === null })
        compare(Util.findByName(page, "brimlo-guide-stage").team.name, "Storm")
    }

    function test_escapeClosesTheGuideAndAnOpenTeamSheetFirst() {
        const page = makeGuide(1280, 720)
        waitForRendering(page)
        page.openTeams()
        waitForRendering(page)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return Util.findByName(page, "brimlo-guide-team-sheet") === null })
        compare(closes, 0)
        keyClick(Qt.Key_Escape)
        compare(closes, 1)
    }
}
