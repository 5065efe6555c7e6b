/*
 * Drives the shutdown countdown with a fake clock, so thirty seconds pass at once and each moment
 * is exact. A run ends in one of two ways, by expiring or by the first takeAction(), and each
 * shuts out the other until stop() and start() begin a new run.
 */
#include "kvo_fake_clock.h"
#include "server/kvo_power_countdown.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PowerCountdown, CountsDownThirtySecondsAndPowersOffOnce) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    KvoPowerCountdown countdown;
    countdown.setClock(&uiClock);
    QSignalSpy expired(&countdown, &KvoPowerCountdown::expired);
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 30);
    clock.advance(29'250);
    // The remaining 750 ms still show as 1.
    EXPECT_EQ(countdown.secondsLeft(), 1);
    EXPECT_EQ(expired.count(), 0);
    clock.advance(750);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_EQ(expired.count(), 1);
    clock.advance(5'000); // later ticks do nothing more
    EXPECT_EQ(expired.count(), 1);
    // Expiry uses up the single action, so a late click cannot start a second one.
    EXPECT_FALSE(countdown.takeAction());
}

TEST(PowerCountdown, OnlyTheFirstActionGoesThroughAndANewOverlayStartsAgain) {
    KvoFakeClock clock;
    KvoUiClock uiClock(clock);
    KvoPowerCountdown countdown;
    countdown.setClock(&uiClock);
    QSignalSpy expired(&countdown, &KvoPowerCountdown::expired);
    countdown.start();
    clock.advance(10'000);
    EXPECT_TRUE(countdown.takeAction());
    EXPECT_FALSE(countdown.takeAction());
    clock.advance(30'000);
    EXPECT_EQ(expired.count(), 0) << "an action was taken before the end";

    countdown.stop();
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 30);
    EXPECT_FALSE(countdown.done());
    // One active timer after the restart shows that the earlier run left none behind.
    EXPECT_EQ(clock.activeTimerCount(), 1);
    countdown.stop();
    EXPECT_EQ(clock.activeTimerCount(), 0);
}
