/*
 * Drives a chain that runs coroutine steps one after another, on a fake clock, so delays end only
 * through advance(). The tests hand step factories to run() and wrap the returned task in
 * awaitAndRecord, which yields two logs: events shows when steps ran, results shows what their
 * callers were told. The last test destroys the chain in the middle of a step.
 */
#include "kvo_fake_clock.h"
#include "util/kvo_task_chain.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// One step: notes its start, waits on the fake clock, notes its end, and fails when asked.
QCoro::Task<> step(KvoClock* clock, QStringList* events, QString name, int delayMs, bool fail) {
    events->append(name + QStringLiteral(" start"));
    // With a delay of 0 nothing is awaited, so the step runs to its end inside the call that
    // starts it.
    if (delayMs > 0) {
        co_await clock->delay(delayMs);
    }
    events->append(name + QStringLiteral(" end"));
    if (fail) {
        throw std::runtime_error(name.toStdString() + " failed");
    }
}

// Logs "a ok" on success, or the exception's text such as "a failed". Taking the task by value
// keeps it in this coroutine's frame until its result is in; the tests drop the returned task and
// the coroutine goes on without it.
QCoro::Task<> awaitAndRecord(QCoro::Task<> task, QStringList* results, QString name) {
    try {
        co_await task;
        results->append(name + QStringLiteral(" ok"));
    } catch (const std::exception& error) {
        results->append(QString::fromUtf8(error.what()));
    }
}

} // namespace

TEST(KvoTaskChain, StepsRunStrictlyInOrderAndAFailureStopsNothing) {
    KvoFakeClock clock;
    KvoTaskChain chain;
    QStringList events;
    QStringList results;
    struct Plan {
        const char* name;
        int delayMs;
        bool fail;
    };
    // The slow first step fails; the later ones are queued while it runs.
    const Plan plans[] = {
        {"a", 300, true}, {"b", 0, false}, {"c", 100, false}, {"d", 0, true}, {"e", 0, false}};
    for (const Plan& plan : plans) {
        const QString name = QString::fromLatin1(plan.name);
        // The lambda is no coroutine itself: it passes name and the plan's values into step's
        // by-value parameters, so a waiting step does not depend on the lambda's captures.
        awaitAndRecord(chain.run([&clock, &events, name, plan]() {
            return step(&clock, &events, name, plan.delayMs, plan.fail);
        }),
                       &results, name);
    }
    EXPECT_EQ(events, QStringList({"a start"})) << "nothing else starts while the first step runs";
    EXPECT_EQ(chain.waiting(), 4);
    // One advance does all of this: "a" ends with its failure, "b" runs straight through, and "c"
    // starts and waits for its own 100 ms.
    clock.advance(300);
    EXPECT_EQ(events, QStringList({"a start", "a end", "b start", "b end", "c start"}));
    clock.advance(100);
    EXPECT_EQ(events, QStringList({"a start", "a end", "b start", "b end", "c start", "c end", "d start",
                                   "d end", "e start", "e end"}));
    // Sorting leaves open in which order the callers resume; the check is that each name has its
    // one outcome.
    results.sort();
    EXPECT_EQ(results, QStringList({"a failed", "b ok", "c ok", "d failed", "e ok"}))
        << "each failure reaches only its own caller";
    EXPECT_TRUE(chain.idle());

    awaitAndRecord(
        chain.run([&clock, &events]() { return step(&clock, &events, QStringLiteral("f"), 0, false); }),
        &results, QStringLiteral("f"));
    EXPECT_EQ(results.last(), QStringLiteral("f ok")) << "an idle chain runs a new step at once";
}

// A 10 ms step holds the chain while 20000 instant steps queue behind it. Starting each successor
// from inside the end of its predecessor would deepen the stack every time; here all 20001 results
// must arrive within the single advance(10).
TEST(KvoTaskChain, ManyStepsThatFinishAtOnceDoNotNestOnTheStack) {
    KvoFakeClock clock;
    KvoTaskChain chain;
    QStringList events;
    QStringList results;
    awaitAndRecord(
        chain.run([&clock, &events]() { return step(&clock, &events, QStringLiteral("first"), 10, false); }),
        &results, QStringLiteral("first"));
    for (int i = 0; i < 20000; ++i) {
        awaitAndRecord(
            chain.run([&clock, &events]() { return step(&clock, &events, QStringLiteral("n"), 0, false); }),
            &results, QStringLiteral("n"));
    }
    clock.advance(10);
    EXPECT_EQ(results.size(), 20001);
    EXPECT_TRUE(chain.idle());
}

TEST(KvoTaskChain, StepsStillWaitingWhenTheChainEndsNeverRunAndTheirCallersAreToldAtOnce) {
    KvoFakeClock clock;
    auto chain = std::make_unique<KvoTaskChain>();
    QStringList events;
    QStringList results;
    for (const char* plain : {"a", "b", "c"}) {
        const QString name = QString::fromLatin1(plain);
        const int delayMs = name == QLatin1String("a") ? 100 : 0;
        awaitAndRecord(
            chain->run([&clock, &events, name, delayMs]() { return step(&clock, &events, name, delayMs, false); }),
            &results, name);
    }
    // The running "a" does not count as waiting, so three steps handed over leave two.
    ASSERT_EQ(chain->waiting(), 2);
    // The owner goes, and its chain with it, while "a" runs and "b" and "c" wait.
    chain.reset();
    EXPECT_EQ(results, QStringList({"beendet", "beendet"}))
        << "the waiting steps' callers are told at once, so no frame waits for good";
    // The clock still holds the delay of "a" after the chain is gone. The step must end without
    // touching the destroyed chain, and its caller is told last.
    clock.advance(100);
    EXPECT_EQ(events, QStringList({"a start", "a end"}))
        << "the running step ends by itself and hands over to nothing";
    EXPECT_EQ(results, QStringList({"beendet", "beendet", "a ok"}));
}
