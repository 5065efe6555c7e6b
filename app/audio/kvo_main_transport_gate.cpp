/*
 * Keeps loads in order among themselves, and seeks likewise, by linking each step to the
 * completion of the one queued before it. Queueing a step swaps a fresh completion in as the
 * chain's tail and hands the old tail to a helper coroutine, which waits for it, runs the step and
 * then completes its own link.
 */
#include "kvo_main_transport_gate.h"

#include <exception>
#include <utility>

namespace {

using Completion = std::shared_ptr<KvoCompletion>;

QCoro::Task<> awaitCompletion(Completion completion) {
    auto waiting = KvoCompletion::wait(std::move(completion));
    co_await waiting;
}

// The step is held by value in the coroutine frame, so whatever its callable captured lives until
// the step has finished. A step must not await another step queued on its own chain, because that
// one waits for this link to complete.
QCoro::Task<bool> runLoadAfter(Completion previous, Completion mine, KvoMainTransportGate::LoadStep step) {
    auto waiting = KvoCompletion::wait(std::move(previous));
    co_await waiting;
    bool result = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> running = step();
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // Completed on success and failure alike, and before the rethrow; otherwise one failing step
    // would leave the rest of the chain waiting for good.
    mine->complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<> runSeekAfter(Completion previous, Completion mine, KvoMainTransportGate::SeekStep step) {
    auto waiting = KvoCompletion::wait(std::move(previous));
    co_await waiting;
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    mine->complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

QCoro::Task<bool> KvoMainTransportGate::runLoad(LoadStep step) {
    // The tail is replaced before the helper starts, so a load queued while this one waits or runs
    // lines up behind it.
    Completion previous = std::exchange(m_loadTail, KvoCompletion::create());
    return runLoadAfter(std::move(previous), m_loadTail, std::move(step));
}

QCoro::Task<> KvoMainTransportGate::runSeek(SeekStep step) {
    Completion previous = std::exchange(m_seekTail, KvoCompletion::create());
    return runSeekAfter(std::move(previous), m_seekTail, std::move(step));
}

QCoro::Task<> KvoMainTransportGate::seekTail() const {
    // Waits on the tail as it is at the call; seeks queued later put in a new tail and are not
    // waited for.
    return awaitCompletion(m_seekTail);
}

QCoro::Task<> KvoMainTransportGate::loadTail() const {
    return awaitCompletion(m_loadTail);
}
