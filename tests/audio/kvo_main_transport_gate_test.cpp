/*
 * Checks the order in which the transport gate runs loads and seeks. Each step writes its start
 * into a shared log, waits for a completion the test controls and then writes its end, so the log
 * shows what the gate let through. Completing a step resumes its waiters within the call, which is
 * why the log can be compared right afterwards without an event loop.
 */
#include "audio/kvo_main_transport_gate.h"
#include "kvo_task_wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A step that records its start and finishes when the test releases it.
struct Held {
    // Shared, so completing it from the test also reaches the copies of Held captured by the
    // lambdas and kept in the coroutines.
    std::shared_ptr<KvoCompletion> release = KvoCompletion::create();
    QStringList* log = nullptr;
    QString name;
    bool fail = false;
};

QCoro::Task<bool> heldLoad(Held held) {
    held.log->append(held.name + QStringLiteral(" start"));
    auto waiting = KvoCompletion::wait(held.release);
    co_await waiting;
    held.log->append(held.name + QStringLiteral(" end"));
    if (held.fail) {
        throw std::runtime_error("load failed");
    }
    co_return true;
}

QCoro::Task<> heldSeek(Held held) {
    co_await heldLoad(held);
}

TEST(KvoMainTransportGate, LoadsRunOneAfterAnotherAndAFailingOneDoesNotBlockTheNext) {
    KvoMainTransportGate gate;
    QStringList log;
    Held first{KvoCompletion::create(), &log, QStringLiteral("first"), true};
    Held second{KvoCompletion::create(), &log, QStringLiteral("second"), false};
    QCoro::Task<bool> firstLoad = gate.runLoad([first]() { return heldLoad(first); });
    // Only the factory is queued. The gate calls it once the first load has ended, so "second
    // start" is missing from the log until then.
    QCoro::Task<bool> secondLoad = gate.runLoad([second]() { return heldLoad(second); });
    QCoro::Task<> tail = gate.loadTail();
    EXPECT_EQ(log, QStringList({"first start"}));

    second.release->complete(); // released early: still waits for the first
    EXPECT_EQ(log, QStringList({"first start"}));
    first.release->complete();
    EXPECT_EQ(log, QStringList({"first start", "first end", "second start", "second end"}));
    // The error reaches only the caller of the failed load; the second load and the tail finish
    // normally.
    EXPECT_THROW(kvoWait(std::move(firstLoad)), std::runtime_error);
    EXPECT_TRUE(kvoWait(std::move(secondLoad)));
    EXPECT_TRUE(tail.isReady());
}

TEST(KvoMainTransportGate, SeeksHaveTheirOwnChainAndTheTailWaitsForQueuedSeeks) {
    KvoMainTransportGate gate;
    QStringList log;
    Held load{KvoCompletion::create(), &log, QStringLiteral("load"), false};
    Held seek{KvoCompletion::create(), &log, QStringLiteral("seek"), false};
    QCoro::Task<bool> loading = gate.runLoad([load]() { return heldLoad(load); });
    QCoro::Task<> seeking = gate.runSeek([seek]() { return heldSeek(seek); });
    EXPECT_EQ(log, QStringList({"load start", "seek start"})); // a held load does not hold seeks

    QCoro::Task<> seekTail = gate.seekTail();
    EXPECT_FALSE(seekTail.isReady());
    seek.release->complete();
    EXPECT_TRUE(seekTail.isReady());
    // Finishing the seek must not release the load chain, whose step is still held.
    EXPECT_FALSE(gate.loadTail().isReady());
    load.release->complete();
    EXPECT_TRUE(kvoWait(std::move(loading)));
    kvoWait(std::move(seeking));
    EXPECT_TRUE(gate.loadTail().isReady());
}

} // namespace
