/*
 * Plays taps, hover and passing time against the state of a collapsible pill. A tap is pointerDown
 * with the pointer's kind followed by handleTap, whose result says whether the pill's action is to
 * run. A fake clock sits behind the UI clock, so the moment of collapse is hit to the millisecond
 * and leftover timers can be counted.
 */
#include "kvo_fake_clock.h"
#include "widgets/kvo_collapsible_pill_state.h"

#include <QInputDevice>
#include <QPointingDevice>

#include <gtest/gtest.h>

namespace {

// Member order matters: uiClock is built on clock and state holds a pointer to uiClock, so state
// is destroyed first, while both clocks still exist.
struct Pill {
    KvoFakeClock clock;
    KvoUiClock uiClock{clock};
    KvoCollapsiblePillState state;

    Pill(bool collapsible, bool hasAction) {
        state.setClock(&uiClock);
        state.setCollapsible(collapsible);
        state.setHasAction(hasAction);
    }
    bool tap(KvoPointerKind kind) {
        // handleTap takes no kind, so the pointer has to be announced before it.
        state.pointerDown(kind);
        return state.handleTap();
    }
};

TEST(CollapsiblePill, PointerKinds) {
    using T = QInputDevice::DeviceType;
    using P = QPointingDevice::PointerType;
    // Neither enum decides alone: Finger means touch on a touch screen but trackpad on a touch
    // pad, and a stylus splits into Pen and Eraser.
    EXPECT_EQ(kvoPointerKindOf(int(T::Mouse), int(P::Generic)), KvoPointerKind::mouse);
    EXPECT_EQ(kvoPointerKindOf(int(T::TouchScreen), int(P::Finger)), KvoPointerKind::touch);
    EXPECT_EQ(kvoPointerKindOf(int(T::TouchPad), int(P::Finger)), KvoPointerKind::trackpad);
    EXPECT_EQ(kvoPointerKindOf(int(T::Stylus), int(P::Pen)), KvoPointerKind::stylus);
    EXPECT_EQ(kvoPointerKindOf(int(T::Stylus), int(P::Eraser)), KvoPointerKind::invertedStylus);
    EXPECT_EQ(kvoPointerKindOf(int(T::Puck), int(P::Cursor)), KvoPointerKind::other);
}

TEST(CollapsiblePill, FingerRevealsThenCollapsesAfterFourSeconds) {
    for (const KvoPointerKind kind :
         {KvoPointerKind::touch, KvoPointerKind::stylus, KvoPointerKind::invertedStylus}) {
        Pill pill(true, false);
        EXPECT_FALSE(pill.state.detailsVisible());
        EXPECT_FALSE(pill.tap(kind));
        EXPECT_TRUE(pill.state.detailsVisible());
        // 3999 ms is the last moment inside the four seconds; one more millisecond collapses the
        // pill.
        pill.clock.advance(3999);
        EXPECT_TRUE(pill.state.detailsVisible());
        pill.clock.advance(1);
        EXPECT_FALSE(pill.state.detailsVisible());
    }
}

TEST(CollapsiblePill, SecondFingerTapRunsTheActionAndStaysExpanded) {
    Pill pill(true, true);
    EXPECT_FALSE(pill.tap(KvoPointerKind::touch));
    EXPECT_TRUE(pill.tap(KvoPointerKind::touch));
    // The second tap stops the timer the first one started, which is why a full minute changes
    // nothing.
    EXPECT_FALSE(pill.state.collapseTimerActive());
    pill.clock.advance(60000);
    EXPECT_TRUE(pill.state.touchExpanded());
    // Every further finger tap runs the action again.
    EXPECT_TRUE(pill.tap(KvoPointerKind::touch));
}

TEST(CollapsiblePill, MouseAndTrackpadRunTheActionAtOnce) {
    for (const KvoPointerKind kind : {KvoPointerKind::mouse, KvoPointerKind::trackpad}) {
        Pill pill(true, true);
        EXPECT_TRUE(pill.tap(kind));
        EXPECT_FALSE(pill.state.touchExpanded());
    }
    // With nothing to reveal, even the first finger tap runs the action.
    Pill notCollapsible(false, true);
    EXPECT_TRUE(notCollapsible.tap(KvoPointerKind::touch));
}

TEST(CollapsiblePill, HoverCountsOnlyWhenCollapsible) {
    Pill pill(false, false);
    EXPECT_FALSE(pill.state.interactive());
    pill.state.setHovered(true);
    EXPECT_FALSE(pill.state.hovered());
    // The hover was refused, yet the details show, since a pill that cannot collapse does not hide
    // them.
    EXPECT_TRUE(pill.state.detailsVisible());
    pill.state.setCollapsible(true);
    EXPECT_TRUE(pill.state.interactive());
    pill.state.setHovered(true);
    EXPECT_TRUE(pill.state.detailsVisible());
}

TEST(CollapsiblePill, NoLongerCollapsibleCancelsTheTimer) {
    Pill pill(true, false);
    pill.tap(KvoPointerKind::touch);
    pill.state.setCollapsible(false);
    EXPECT_FALSE(pill.state.touchExpanded());
    EXPECT_FALSE(pill.state.collapseTimerActive());
    // Asks the clock rather than the state, so a timer the state had merely forgotten would still
    // be counted.
    EXPECT_EQ(pill.clock.activeTimerCount(), 0);
}

TEST(CollapsiblePill, ATimerOfAGonePillChangesNothing) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    {
        KvoCollapsiblePillState state;
        state.setClock(&uiClock);
        state.setCollapsible(true);
        state.pointerDown(KvoPointerKind::touch);
        state.handleTap();
        EXPECT_EQ(clock.activeTimerCount(), 1);
    }
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // Goes past the four seconds: a callback left behind would reach into the destroyed state
    // here.
    clock.advance(5000);
}

} // namespace
