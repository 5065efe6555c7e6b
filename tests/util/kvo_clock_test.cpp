/*
 * Checks a fake clock, whose time stands still until a test moves it, and in the last test the
 * real one. Timers, single shots and coroutine delays on the fake clock come due inside advance,
 * which steps to each due time in turn before it fires. The tests can therefore compare results
 * right after the call, without turning an event loop. Clock readings are in microseconds, while
 * advance and the timers take milliseconds.
 */
#include "kvo_fake_clock.h"
#include "util/kvo_event_loop_turn.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

TEST(KvoFakeClock, TimeMovesOnlyWhenAdvanced) {
    KvoFakeClock clock(5'000'000);
    const auto mono = clock.monotonicMicros();
    EXPECT_EQ(clock.nowMicros(), 5'000'000);
    // 250 ms are 250,000 microseconds, so the wall clock goes from 5,000,000 to 5,250,000, or 5.25
    // seconds.
    clock.advance(250);
    EXPECT_EQ(clock.nowMicros(), 5'250'000);
    EXPECT_EQ(clock.monotonicMicros() - mono, 250'000);
    EXPECT_DOUBLE_EQ(clock.nowSeconds(), 5.25);
    clock.setWallMicros(1'000);
    EXPECT_EQ(clock.monotonicMicros() - mono, 250'000) << "a wall clock jump leaves the monotonic time";
}

TEST(KvoFakeClock, FiresDueTimersInOrderAtTheirDueTime) {
    KvoFakeClock clock;
    const auto start = clock.monotonicMicros();
    QStringList fired;
    auto slow = clock.createTimer();
    auto fast = clock.createTimer();
    auto tie = clock.createTimer();
    auto repeating = clock.createTimer();
    slow->setSingleShot(true);
    fast->setSingleShot(true);
    tie->setSingleShot(true);
    // Makes a handler that notes its name and the milliseconds since the start. The name is
    // captured by value because it is a parameter of this lambda and gone when the handler runs.
    const auto record = [&](const char* name) {
        return [&, name]() {
            fired << QStringLiteral("%1@%2")
                         .arg(QLatin1String(name))
                         .arg((clock.monotonicMicros() - start) / 1000);
        };
    };
    QObject::connect(slow.get(), &KvoTimer::timeout, record("slow"));
    QObject::connect(fast.get(), &KvoTimer::timeout, record("fast"));
    QObject::connect(tie.get(), &KvoTimer::timeout, record("tie"));
    QObject::connect(repeating.get(), &KvoTimer::timeout, record("rep"));
    slow->start(300);
    fast->start(100);
    tie->start(300);
    repeating->start(120);

    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // 99 + 301 = 400 ms, so the repeating timer fires at 120, 240 and 360 and stays due at 480. At
    // 300 slow comes before tie, which was created and started after it.
    clock.advance(301);
    EXPECT_EQ(fired, QStringList({"fast@100", "rep@120", "rep@240", "slow@300", "tie@300", "rep@360"}));
    EXPECT_FALSE(slow->isActive());
    EXPECT_TRUE(repeating->isActive());
    EXPECT_EQ(clock.activeTimerCount(), 1);
}

TEST(KvoFakeClock, StopRestartAndTimersStartedWhileFiring) {
    KvoFakeClock clock;
    int first = 0;
    int second = 0;
    auto a = clock.createTimer();
    auto b = clock.createTimer();
    a->setSingleShot(true);
    b->setSingleShot(true);
    QObject::connect(a.get(), &KvoTimer::timeout, [&]() {
        ++first;
        b->start(50); // due within the same advance
    });
    QObject::connect(b.get(), &KvoTimer::timeout, [&]() { ++second; });
    a->start(100);
    // The first timer fires at 100 and starts the second, due at 150. That is still within the 200
    // of this one call, so both have fired when it returns.
    clock.advance(200);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    a->start(100);
    clock.advance(60);
    a->start(100); // restart: due 100 ms from now
    // 120 ms have passed since the first start, beyond its due time of 100. The restart at 60
    // moved that to 160, so nothing fires, and the stop below comes before it would.
    clock.advance(60);
    EXPECT_EQ(first, 1);
    a->stop();
    clock.advance(500);
    EXPECT_EQ(first, 1);
}

TEST(KvoFakeClock, SingleShotIsDroppedWithItsContext) {
    KvoFakeClock clock;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    clock.singleShot(100, context.get(), [&]() { ++calls; });
    // The added 10 tells the two calls apart: 10 means only this one ran, 11 would mean the one
    // with the destroyed context ran too.
    clock.singleShot(100, nullptr, [&]() { calls += 10; });
    context.reset();
    clock.advance(100);
    EXPECT_EQ(calls, 10);
}

TEST(KvoFakeClock, DelayResumesACoroutineWhenTimeArrives) {
    KvoFakeClock clock;
    bool resumed = false;
    // Coroutine lambdas take what they use as parameters: captures die with the lambda object.
    auto task = [](KvoClock& c, bool& flag) -> QCoro::Task<> {
        // The task has already reached this point when the lambda call returns. It goes on inside
        // the second advance, at 179 + 1 = 180 ms.
        co_await c.delay(180);
        flag = true;
    }(clock, resumed);
    clock.advance(179);
    EXPECT_FALSE(resumed);
    clock.advance(1);
    EXPECT_TRUE(resumed);
}

TEST(KvoFakeClock, ADelayOfAContextEndsWhenTheContextGoesFirstWithoutGoingOn) {
    KvoFakeClock clock;
    QStringList events;
    // Coroutine lambdas take what they use as parameters: captures die with the lambda object.
    const auto wait = [](KvoClock& c, QObject& context, QStringList& out, QString name) -> QCoro::Task<> {
        try {
            co_await c.delay(100, context);
            out.append(name + QStringLiteral(" went on"));
        } catch (const KvoContextEnded&) {
            // Uses only the list and the name here, as the context behind the reference is already
            // going away.
            out.append(name + QStringLiteral(" ended"));
        }
    };
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QCoro::Task<> keptWait = wait(clock, *kept, events, QStringLiteral("kept"));
    QCoro::Task<> goneWait = wait(clock, *gone, events, QStringLiteral("gone"));
    gone.reset();
    EXPECT_EQ(events, QStringList({"gone ended"})) << "resumed at the context's end, not later";
    // The other delay keeps its own context and is not disturbed; it goes on at its 100 ms as
    // usual.
    clock.advance(100);
    EXPECT_EQ(events, QStringList({"gone ended", "kept went on"}));
    EXPECT_TRUE(goneWait.isReady());
    EXPECT_TRUE(keptWait.isReady());
}

TEST(KvoRealClock, WallClockIsNearTheSystemTimeAndMonotonicNeverGoesBack) {
    KvoRealClock clock;
    const auto wall = clock.nowMicros();
    // Seconds times a million give microseconds. The bound also catches a wrong unit, since a time
    // in milliseconds would be far below it.
    EXPECT_GT(wall, std::int64_t{1'700'000'000} * 1'000'000);
    const auto a = clock.monotonicMicros();
    const auto b = clock.monotonicMicros();
    // Equal values are allowed because both readings can fall into the same microsecond.
    EXPECT_LE(a, b);
}
