/*
 * Pins the byte-share arithmetic at its edges, then runs the progress object across threads: bytes
 * are added on a pool thread and the callback is delivered through this thread's event loop.
 */
#include "control_center/kvo_worker_task.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

TEST(ByteFraction, IsTheShareOfTheExpectedBytesWithinZeroAndOne) {
    struct Case {
        std::int64_t done;
        std::int64_t expected;
        double fraction;
    };
    const Case cases[] = {
        {0, 0, 1.0}, {7, 0, 1.0}, {3, -5, 1.0}, {0, 10, 0.0}, {5, 10, 0.5}, {10, 10, 1.0}, {15, 10, 1.0},
        {-2, 10, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(kvoByteFraction(c.done, c.expected), c.fraction) << c.done << "/" << c.expected;
    }
}

// A worker's bytes reach the UI thread as shares, once per step, and only while the receiver lives.
TEST(ByteProgress, ReportsSharesPerStepWhileItsContextLives) {
    auto context = std::make_unique<QObject>();
    QList<double> reported;
    KvoByteProgress progress(100, context.get(), [&reported](double fraction) { reported.append(fraction); }, 20);
    // Waiting for the pool before processing events means the worker's queued report exists by
    // then, so the next expectation sees it.
    const auto addOnWorker = [&progress](std::int64_t bytes) {
        QThreadPool::globalInstance()->start([&progress, bytes]() { progress.add(bytes); });
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    addOnWorker(10);
    EXPECT_TRUE(reported.isEmpty()) << "less than one step";
    addOnWorker(15);
    // The running sum is 125 of 100 here, reported as 1.0 after 25 gave 0.25.
    addOnWorker(100);
    EXPECT_EQ(reported, (QList<double>{0.25, 1.0}));
    context.reset();
    addOnWorker(50);
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(progress.total(), 175);
}
