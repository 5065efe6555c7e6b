// The Brimlo quick guide on the fake clock: how the user's actions on the demo stage move the
// steps, the simulated 20 s track, and restarting.
#include "kvo_fake_clock.h"

#include "stage/kvo_brimlo_guide_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Declaration order matters: uiClock refers to clock and the guide gets a pointer to uiClock, so
// the guide is destroyed first and the clocks it works with last.
struct KvoGuideFixture {
    KvoFakeClock clock;
    KvoUiClock uiClock{clock};
    KvoBrimloGuideState guide;
    KvoGuideFixture() { guide.setClock(&uiClock); }
};

} // namespace

// Each row gets a fresh guide, so the row's own action accounts for the final step. An action
// moves the steps forward or leaves them alone; a tap on step 5 stays at 5 instead of dropping
// back to 4.
TEST(KvoBrimloGuideState, TheUsersActionsMoveTheSteps) {
    struct Case {
        const char* name;
        int from;
        std::function<void(KvoBrimloGuideState&)> act;
        int to;
    };
    const auto hold = [](KvoBrimloGuideState& g) { g.startLoop(true); };
    const auto tap = [](KvoBrimloGuideState& g) { g.startLoop(false); };
    const auto holdAndRelease = [](KvoBrimloGuideState& g) {
        g.startLoop(true);
        g.endCue();
    };
    // The hold-and-release row needs both halves: the hold takes step 1 to 2 and the release takes
    // 2 to 3, while a release on step 2 with no hold before it stays at 2.
    const Case cases[] = {
        {"team chosen on step 0", 0, [](KvoBrimloGuideState& g) { g.chooseTeam(QStringLiteral("Storm")); },
         1},
        {"team chosen later", 3, [](KvoBrimloGuideState& g) { g.chooseTeam(QStringLiteral("Storm")); }, 3},
        {"hold on step 0", 0, hold, 0},
        {"hold on step 1", 1, hold, 2},
        {"hold and release on step 1", 1, holdAndRelease, 3},
        {"release without a hold", 2, [](KvoBrimloGuideState& g) { g.endCue(); }, 2},
        {"tap on step 0", 0, tap, 4},
        {"tap on step 2", 2, tap, 4},
        {"tap on step 3", 3, tap, 4},
        {"tap on step 5", 5, tap, 5},
        {"pause on step 4", 4, [](KvoBrimloGuideState& g) { g.pause(); }, 5},
        {"pause on step 3", 3, [](KvoBrimloGuideState& g) { g.pause(); }, 3},
        {"reset keeps the step", 5, [](KvoBrimloGuideState& g) { g.resetDemoPlayback(); }, 5},
        {"next", 2, [](KvoBrimloGuideState& g) { g.advance(); }, 3},
        {"to a step, clamped", 2, [](KvoBrimloGuideState& g) { g.advanceTo(9); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvoGuideFixture f;
        f.guide.advanceTo(c.from);
        c.act(f.guide);
        EXPECT_EQ(f.guide.stepIndex(), c.to);
    }
}

// 20 s in 250 ticks makes a tick 80 ms. After 249 ticks the position is 249 × 80 ms = 19,920 ms,
// one tick short of the end, and the track still plays.
TEST(KvoBrimloGuideState, ThePerformanceRunsExactly20SecondsIn250Ticks) {
    KvoGuideFixture f;
    f.guide.startLoop(false);
    f.clock.advance(249 * KvoBrimloGuideState::tickMs);
    EXPECT_TRUE(f.guide.demoPlaying());
    EXPECT_EQ(f.guide.demoPositionMicros(), 19'920'000);
    f.clock.advance(KvoBrimloGuideState::tickMs);
    EXPECT_FALSE(f.guide.demoPlaying());
    EXPECT_EQ(f.guide.demoPositionMicros(), 20'000'000);
    EXPECT_FALSE(f.guide.loopRunning());
    // A new play at the end stops again at the next tick; the position is not reset by a play.
    f.guide.startLoop(false);
    // The stop comes with a tick, so the clock has to move once more; the position stays capped at
    // 20,000,000 instead of reaching 20,080,000.
    f.clock.advance(KvoBrimloGuideState::tickMs);
    EXPECT_FALSE(f.guide.demoPlaying());
    EXPECT_EQ(f.guide.demoPositionMicros(), 20'000'000);
}

TEST(KvoBrimloGuideState, ASoundCheckStopsAtTheEndAndALateReleaseChangesNothing) {
    KvoGuideFixture f;
    f.guide.advanceTo(1);
    f.guide.startLoop(true);
    EXPECT_EQ(f.guide.stepIndex(), 2);
    // 21 s runs past the 20 s end, where the cue flag clears without a release. The release that
    // follows finds no active cue, so the step stays at 2 instead of moving to 3.
    f.clock.advance(21'000);
    EXPECT_FALSE(f.guide.demoPlaying());
    EXPECT_FALSE(f.guide.demoCueActive());
    f.guide.endCue();
    EXPECT_EQ(f.guide.stepIndex(), 2);
    EXPECT_EQ(f.guide.demoPositionMicros(), 20'000'000);
}

TEST(KvoBrimloGuideState, PauseKeepsThePositionResetAndRestartReturnToZero) {
    KvoGuideFixture f;
    f.guide.chooseTeam(QStringLiteral("Storm"));
    f.guide.startLoop(false);
    // 800 ms is ten ticks of 80 ms, hence 800,000 microseconds.
    f.clock.advance(800);
    f.guide.pause();
    EXPECT_EQ(f.guide.demoPositionMicros(), 800'000);
    f.clock.advance(800);
    EXPECT_EQ(f.guide.demoPositionMicros(), 800'000) << "the clock is stopped";
    f.guide.resetDemoPlayback();
    EXPECT_EQ(f.guide.demoPositionMicros(), 0);
    f.guide.startLoop(false);
    // Restarting in mid-play shows that the loop is stopped as well as the position cleared; a
    // loop left running would move the position again at the next tick.
    f.clock.advance(400);
    f.guide.restartGuide();
    EXPECT_EQ(f.guide.stepIndex(), 0);
    EXPECT_EQ(f.guide.demoPositionMicros(), 0);
    EXPECT_FALSE(f.guide.demoPlaying());
    EXPECT_FALSE(f.guide.loopRunning());
    EXPECT_EQ(f.guide.demoTeamName(), QStringLiteral("Storm")) << "restart keeps the name";
    EXPECT_EQ(f.guide.demoTeam().toMap().value(QStringLiteral("name")), QStringLiteral("Storm"));
}

TEST(KvoBrimloGuideState, CounterLabelsAndTheLastStepCloses) {
    KvoGuideFixture f;
    QSignalSpy closes(&f.guide, &KvoBrimloGuideState::closeRequested);
    EXPECT_EQ(f.guide.counterText(), QStringLiteral("1/6"));
    EXPECT_EQ(f.guide.nextLabel(), QStringLiteral("Weiter"));
    EXPECT_FALSE(f.guide.cardAtTop());
    EXPECT_EQ(f.guide.stepText(), QStringLiteral("Tippe auf den Teamnamen und wähle ein Team."));
    // Five advances take the zero-based step from 0 to 5, shown one-based as 6/6. The sixth emits
    // the close request and leaves the step at 5.
    for (int i = 0; i < 5; ++i) {
        f.guide.advance();
    }
    EXPECT_EQ(f.guide.counterText(), QStringLiteral("6/6"));
    EXPECT_EQ(f.guide.nextLabel(), QStringLiteral("Fertig"));
    EXPECT_TRUE(f.guide.cardAtTop());
    EXPECT_EQ(closes.count(), 0);
    f.guide.advance();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(f.guide.stepIndex(), 5);
    f.guide.setEnglish(true);
    EXPECT_EQ(f.guide.nextLabel(), QStringLiteral("Finish"));
    EXPECT_EQ(f.guide.stepText(), QStringLiteral("Reset returns to 0."));
}
