#include "kvo_coalesced_runs.h"

#include "kvo_event_loop_turn.h"

#include <QTimer>

#include <exception>
#include <utility>
#include <vector>

struct KvoCoalescedRuns::NextTurn {
    KvoCoalescedRuns* runs;

    std::shared_ptr<WaitingTurn> turn = runs->m_waitingTurn;

    bool await_ready() const noexcept { return runs->m_context.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        turn->handle = handle;
        // The timer dies with the context; the owner's flush then resumes the run instead, or
        // this object's end.
        QTimer::singleShot(0, runs->m_context.data(), [waitingTurn = std::weak_ptr<WaitingTurn>(turn)]() {
            const auto waiting = waitingTurn.lock();
            if (!waiting) {
                return;
            }
            if (const std::coroutine_handle<> handle = std::exchange(waiting->handle, {})) {
                handle.resume();
            }
        });
    }
    void await_resume() const {
        if (turn->ended) {
            throw KvoContextEnded();
        }
    }
};

KvoCoalescedRuns::KvoCoalescedRuns(QObject* context) : m_context(context) {}

// A run still waiting for its turn is not started here: it would reach into an owner whose
// members are going away (owners flush first). It ends instead, and so do its requests.
KvoCoalescedRuns::~KvoCoalescedRuns() {
    m_waitingTurn->ended = true;
    if (const std::coroutine_handle<> waiting = std::exchange(m_waitingTurn->handle, {})) {
        waiting.resume();
    }
}

// The requests of one run and what became of it.
struct KvoCoalescedRuns::Burst {
    bool finished = false;
    // The run never started: its owner went first.
    bool ended = false;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiting; // in the order the requests came
};

struct KvoCoalescedRuns::BurstDone {
    std::shared_ptr<Burst> burst;

    bool await_ready() const noexcept { return burst->finished; }
    void await_suspend(std::coroutine_handle<> handle) { burst->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};

// What is awaited is held in a local first: the compiler destroys a temporary that owns
// resources (a closure, a std::function, a shared pointer) inside a co_await expression twice.
QCoro::Task<> KvoCoalescedRuns::request(Step step) {
    std::shared_ptr<Burst> burst = m_waitingBurst;
    const bool starter = !burst;
    if (starter) {
        burst = std::make_shared<Burst>();
        m_waitingBurst = burst;
        runBurst(burst, std::move(step));
    }
    BurstDone done{burst};
    co_await done;
    if (burst->ended) {
        throw KvoContextEnded();
    }
    if (starter && burst->failure) {
        std::rethrow_exception(burst->failure);
    }
}

// Unawaited: the requests of the burst wait on it instead. Every request is resumed after the
// run, the starter first, so they complete in the order they came.
QCoro::Task<> KvoCoalescedRuns::runBurst(std::shared_ptr<Burst> burst, Step step) {
    try {
        QCoro::Task<> run = m_chain.run([this, burst, step = std::move(step)]() -> QCoro::Task<> {
            NextTurn next{this};
            co_await next;
            if (m_waitingBurst == burst) {
                m_waitingBurst.reset();
            }
            QCoro::Task<> running = step();
            co_await running;
        });
        co_await run;
    } catch (const KvoContextEnded&) {
        burst->ended = true;
    } catch (...) {
        burst->failure = std::current_exception();
    }
    burst->finished = true;
    for (const std::coroutine_handle<> waiting : std::exchange(burst->waiting, {})) {
        waiting.resume();
    }
}

void KvoCoalescedRuns::flush() {
    if (const std::coroutine_handle<> waiting = std::exchange(m_waitingTurn->handle, {})) {
        waiting.resume();
    }
}
