/*
 * Checks how KvoCoalescedRuns merges requests: those of one event loop turn share a run, and those
 * made during a run share the next one. The step notes the value it sees, which shows whose
 * changes a run contains, and coalescedRecord notes when each request ends and with what error.
 * Turns of the loop and the fake clock are moved by hand, so the state can be checked between
 * them.
 */
#include "kvo_fake_clock.h"
#include "util/kvo_coalesced_runs.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A run: counts itself, notes what it saw of the shared value, waits on the fake clock.
QCoro::Task<> coalescedRunStep(KvoClock* clock, QStringList* runs, const int* value, int delayMs, bool fail) {
    // The value is read once, at the start of the run, so a change made during the delay is not in
    // it.
    runs->append(QStringLiteral("saw ") + QString::number(*value));
    // Without a delay the step never suspends and ends in the turn that started it.
    if (delayMs > 0) {
        co_await clock->delay(delayMs);
    }
    if (fail) {
        throw std::runtime_error("run failed");
    }
}

// Takes the task over, so the request lives on in this coroutine although the tests drop what it
// returns.
QCoro::Task<> coalescedRecord(QCoro::Task<> task, QStringList* done, QString name) {
    try {
        co_await task;
        done->append(name);
    } catch (const std::exception& error) {
        done->append(name + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void coalescedNextTurn() {
    QCoreApplication::processEvents();
}

} // namespace

TEST(KvoCoalescedRuns, RequestsOfOneTurnShareOneRunThatSeesAllTheirChanges) {
    KvoFakeClock clock;
    QObject owner;
    KvoCoalescedRuns runs(&owner);
    QStringList ran;
    QStringList done;
    int value = 0;
    // A plain lambda that starts the coroutine and hands it pointers, so the run does not depend
    // on the lambda's captures.
    const auto step = [&]() { return coalescedRunStep(&clock, &ran, &value, 0, false); };
    for (const char* name : {"a", "b", "c"}) {
        ++value;
        coalescedRecord(runs.request(step), &done, QString::fromLatin1(name));
    }
    EXPECT_TRUE(ran.isEmpty()) << "no request runs the step in its caller's turn";
    EXPECT_TRUE(runs.pending());
    coalescedNextTurn();
    EXPECT_EQ(ran, QStringList({"saw 3"}));
    EXPECT_EQ(done, QStringList({"a", "b", "c"}));
    EXPECT_FALSE(runs.pending());
}

TEST(KvoCoalescedRuns, RequestsDuringARunShareTheNextRunAndFinishOnlyAfterIt) {
    KvoFakeClock clock;
    QObject owner;
    KvoCoalescedRuns runs(&owner);
    QStringList ran;
    QStringList done;
    int value = 1;
    const auto slowStep = [&]() { return coalescedRunStep(&clock, &ran, &value, 100, false); };
    coalescedRecord(runs.request(slowStep), &done, QStringLiteral("first"));
    coalescedNextTurn();
    ASSERT_EQ(ran, QStringList({"saw 1"}));
    // Changed after the first run read the value: only a later run contains these.
    value = 2;
    coalescedRecord(runs.request(slowStep), &done, QStringLiteral("second"));
    value = 3;
    coalescedRecord(runs.request(slowStep), &done, QStringLiteral("third"));
    coalescedNextTurn();
    EXPECT_EQ(ran, QStringList({"saw 1"})) << "the next run waits for the running one";
    // Ends the first run, and its request goes on within this call. The next run still needs a
    // turn of the loop to start.
    clock.advance(100);
    EXPECT_EQ(done, QStringList({"first"}));
    // The second run starts here and sees 3. The value 2 is never seen, because both requests
    // waited for the same run.
    coalescedNextTurn();
    EXPECT_EQ(ran, QStringList({"saw 1", "saw 3"}));
    EXPECT_EQ(done, QStringList({"first"})) << "the second run has not finished yet";
    clock.advance(100);
    EXPECT_EQ(done, QStringList({"first", "second", "third"}));
}

TEST(KvoCoalescedRuns, FlushRunsAWaitingRunAtOnceAndAFailureReachesOnlyItsStarter) {
    KvoFakeClock clock;
    QObject owner;
    KvoCoalescedRuns runs(&owner);
    QStringList ran;
    QStringList done;
    int value = 7;
    const auto failingStep = [&]() { return coalescedRunStep(&clock, &ran, &value, 0, true); };
    coalescedRecord(runs.request(failingStep), &done, QStringLiteral("starter"));
    coalescedRecord(runs.request(failingStep), &done, QStringLiteral("joiner"));
    // Starts the run in this turn. The step fails without suspending, so both requests have ended
    // when the call returns: the one that started the run with the error, the one that joined it
    // normally.
    runs.flush();
    EXPECT_EQ(ran, QStringList({"saw 7"}));
    EXPECT_EQ(done, QStringList({"starter: run failed", "joiner"}));
    // The timer of the flushed turn finds nothing left to start.
    coalescedNextTurn();
    EXPECT_EQ(ran, QStringList({"saw 7"}));
}

TEST(KvoCoalescedRuns, ARunThatWaitsForItsTurnWhenItsOwnerGoesNeverStartsAndEndsItsRequests) {
    KvoFakeClock clock;
    QStringList ran;
    QStringList done;
    int value = 1;
    {
        // The lists and the value live outside this block because they are read after it. At its
        // end runs is destroyed before owner, in reverse order of declaration.
        QObject owner;
        KvoCoalescedRuns runs(&owner);
        const auto step = [&]() { return coalescedRunStep(&clock, &ran, &value, 0, false); };
        coalescedRecord(runs.request(step), &done, QStringLiteral("starter"));
        coalescedRecord(runs.request(step), &done, QStringLiteral("joiner"));
        EXPECT_TRUE(runs.pending());
        // The owner goes without a flush.
    }
    // Unlike a failed run, which gives its error to the starter alone, this end reaches both
    // requests as an exception.
    EXPECT_EQ(done, QStringList({"starter: beendet", "joiner: beendet"}))
        << "the requests are told at once, so nothing waits for good";
    coalescedNextTurn();
    EXPECT_TRUE(ran.isEmpty()) << "the step of a run whose owner went never starts";
}
