/*
 * Drives the state of the startup video overlay with a clock that moves only when told, so a 450
 * ms fade is tested to the millisecond without waiting. An ending goes through the fade and is
 * then reported once, as skipped or finished; a video that fails is reported at once.
 */
#include "kvo_fake_clock.h"
#include "main/kvo_startup_intro_overlay_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

TEST(KvoStartupIntroOverlayState, SkipTwiceFadesOnceThenReportsOnce) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    // The clocks are declared before the state that uses them, so they outlive it.
    KvoStartupIntroOverlayState state;
    state.setUiClock(&uiClock);
    QSignalSpy skipped(&state, &KvoStartupIntroOverlayState::skipped);
    QSignalSpy finished(&state, &KvoStartupIntroOverlayState::finished);
    state.videoOpened();
    EXPECT_TRUE(state.started());
    state.finish(true);
    state.finish(true);
    // The end of the video during a skip must not turn the skip into a finish.
    state.videoCompleted();
    EXPECT_TRUE(state.finishing());
    clock.advance(449);
    EXPECT_EQ(skipped.count(), 0) << "the fade runs 450 ms";
    clock.advance(1);
    EXPECT_EQ(skipped.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    clock.advance(1000);
    EXPECT_EQ(skipped.count(), 1);
}

TEST(KvoStartupIntroOverlayState, AVideoThatCannotPlayEndsAtOnceWithoutAFade) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    KvoStartupIntroOverlayState state;
    state.setUiClock(&uiClock);
    QSignalSpy finished(&state, &KvoStartupIntroOverlayState::finished);
    state.videoFailed();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(state.finishing());
    state.finish(true);
    clock.advance(500);
    EXPECT_EQ(finished.count(), 1);
    state.setVolume(150);
    EXPECT_EQ(state.volume(), 100);
}

TEST(KvoStartupIntroOverlayState, AnOverlayGoneDuringTheFadeReportsNothing) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    auto state = std::make_unique<KvoStartupIntroOverlayState>();
    state->setUiClock(&uiClock);
    int reports = 0;
    QObject::connect(state.get(), &KvoStartupIntroOverlayState::finished, [&reports]() { ++reports; });
    state->videoCompleted();
    // Destroys the state in mid-fade. The clock then passes the end of the fade, where a leftover
    // timer would fire.
    state.reset();
    clock.advance(500);
    EXPECT_EQ(reports, 0);
}
