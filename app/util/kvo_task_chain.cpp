#include "kvo_task_chain.h"

#include <coroutine>
#include <deque>
#include <exception>

struct KvoTaskChain::State {
    bool busy = false;
    // Resuming waiters one after another from here keeps the stack flat when steps finish
    // without suspending.
    bool handingOver = false;
    bool handOverPending = false;
    std::deque<std::coroutine_handle<>> waiters;
};

namespace {

using State = KvoTaskChain::State;

struct KvoChainTurn {
    State* state;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

// The step that just finished gives the chain to the next waiter, or frees it.
void handOver(State& state) {
    if (state.waiters.empty()) {
        state.busy = false;
        return;
    }
    if (state.handingOver) {
        state.handOverPending = true;
        return;
    }
    state.handingOver = true;
    do {
        state.handOverPending = false;
        const std::coroutine_handle<> next = state.waiters.front();
        state.waiters.pop_front();
        next.resume();
    } while (state.handOverPending);
    state.handingOver = false;
}

QCoro::Task<> runOnChain(std::shared_ptr<State> state, KvoTaskChain::Step step) {
    if (state->busy) {
        KvoChainTurn turn{state.get()};
        co_await turn;
    } else {
        state->busy = true;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    handOver(*state);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

KvoTaskChain::KvoTaskChain() : m_state(std::make_shared<State>()) {}

KvoTaskChain::~KvoTaskChain() = default;

QCoro::Task<> KvoTaskChain::run(Step step) {
    return runOnChain(m_state, std::move(step));
}

bool KvoTaskChain::idle() const {
    return !m_state->busy;
}

int KvoTaskChain::waiting() const {
    return static_cast<int>(m_state->waiters.size());
}
