/*
 * Drives KvoResetTaps with a fake clock, so tap timing is tested without real waiting. Each test
 * wraps a KvoFakeClock in a KvoUiClock and hands that to the taps object before the first tap.
 * Advancing the fake clock then lets pending timers fire, and the resulting signals are counted.
 * The clocks are declared before the taps object and so outlive it.
 */
#include "kvo_fake_clock.h"
#include "widgets/kvo_reset_taps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The reset button of the main deck and of an extra-track card: taps at given times (ms after the
// first), then the resets and toggles seen once everything has settled.
TEST(ResetTaps, SingleAndDoubleTapsOnTheFakeClock) {
    // With the double tap off, a second tap restarts the wait: taps at 0 and 120 give one reset at
    // 120 + 220 = 340. With it on, a gap of 120 makes a toggle, while a gap of 300 leaves two
    // single taps.
    const struct {
        const char* name;
        bool single, doubleTap;
        std::vector<int> tapsAt;
        int resets, toggles;
        int firstResetAt; // ms after the first tap, -1 without a reset
    } rows[] = {
        {"single tap resets after 220 ms", true, true, {0}, 1, 0, 220},
        {"double tap toggles and never resets", true, true, {0, 120}, 0, 1, -1},
        {"taps 300 ms apart are two single taps", true, true, {0, 300}, 2, 0, 220},
        {"without the toggle two quick taps reset once after the second", true, false, {0, 120}, 1, 0, 340},
        {"a playing card keeps the double tap", false, true, {0, 120}, 0, 1, -1},
        {"a playing card ignores a single tap", false, true, {0}, 0, 0, -1},
        {"a disabled card does nothing", false, false, {0, 120}, 0, 0, -1},
    };
    for (const auto& row : rows) {
        KvoFakeClock clock;
        KvoUiClock uiClock(clock);
        KvoResetTaps taps;
        taps.setClock(&uiClock);
        taps.setSingleTapEnabled(row.single);
        taps.setDoubleTapEnabled(row.doubleTap);
        QSignalSpy resets(&taps, &KvoResetTaps::resetRequested);
        QSignalSpy toggles(&taps, &KvoResetTaps::togglePauseResetRequested);
        int now = 0;
        int firstResetAt = -1;
        const auto advanceTo = [&](int target) {
            // Steps of 1 ms make firstResetAt exact. One large jump would show only that a reset
            // had happened somewhere within it.
            while (now < target) {
                clock.advance(1);
                ++now;
                if (firstResetAt < 0 && resets.count() > 0) {
                    firstResetAt = now;
                }
            }
        };
        for (const int at : row.tapsAt) {
            advanceTo(at);
            taps.tap();
        }
        // 1000 ms is well past the 220 ms wait, so a late or surplus reset would still be counted.
        advanceTo(now + 1000);
        EXPECT_EQ(resets.count(), row.resets) << row.name;
        EXPECT_EQ(toggles.count(), row.toggles) << row.name;
        EXPECT_EQ(firstResetAt, row.firstResetAt) << row.name;
        // A fired timer is released once its signal has returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(ResetTaps, DisposalCancelsAPendingReset) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    int resets = 0;
    {
        KvoResetTaps taps;
        taps.setClock(&uiClock);
        taps.setSingleTapEnabled(true);
        QObject::connect(&taps, &KvoResetTaps::resetRequested, [&resets] { ++resets; });
        taps.tap();
        EXPECT_TRUE(taps.resetPending());
    }
    // The reset would have been due by now. The counter lives outside the block, so a late signal
    // would be seen, and the timer count shows that nothing was left running on the clock.
    clock.advance(1000);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
