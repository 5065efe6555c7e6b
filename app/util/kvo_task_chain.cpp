#include "kvo_task_chain.h"

#include "kvo_event_loop_turn.h"

#include <coroutine>
#include <deque>
#include <exception>

struct KvoTaskChain::State {
    bool busy = false;
    // Resuming waiters one after another from here keeps the stack flat when steps finish
    // without suspending.
    bool handingOver = false;
    bool handOverPending = false;
    // The owner is gone: no step starts any more.
    bool ended = false;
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
// A chain that ended meanwhile has no waiters left.
void handOver(State& state) {
    if (state.handingOver) {
        state.handOverPending = true;
        return;
    }
    state.handingOver = true;
    do {
        state.handOverPending = false;
        if (state.waiters.empty()) {
            state.busy = false;
            break;
        }
        const std::coroutine_handle<> next = state.waiters.front();
        state.waiters.pop_front();
        next.resume();
    } while (state.handOverPending);
    state.handingOver = false;
}

QCoro::Task<> runOnChain(std::shared_ptr<State> state, KvoTaskChain::Step step) {
    if (state->ended) {
        throw KvoContextEnded();
    }
    if (state->busy) {
        KvoChainTurn turn{state.get()};
        co_await turn;
        if (state->ended) {
            // Resumed by the chain's end, not handed the chain: the step is never started.
            throw KvoContextEnded();
        }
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

// The steps still waiting are told at once, while their frames can still unwind: a step that
// runs may never end now (its owner's waits end with it), and they would wait for good.
KvoTaskChain::~KvoTaskChain() {
    m_state->ended = true;
    while (!m_state->waiters.empty()) {
        const std::coroutine_handle<> waiting = m_state->waiters.front();
        m_state->waiters.pop_front();
        waiting.resume();
    }
}

QCoro::Task<> KvoTaskChain::run(Step step) {
    return runOnChain(m_state, std::move(step));
}

bool KvoTaskChain::idle() const {
    return !m_state->busy;
}

int KvoTaskChain::waiting() const {
    return static_cast<int>(m_state->waiters.size());
}
