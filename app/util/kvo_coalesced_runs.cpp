#include "kvo_coalesced_runs.h"

#include <QTimer>

#include <utility>

struct KvoCoalescedRuns::NextTurn {
    KvoCoalescedRuns* runs;

    bool await_ready() const noexcept { return runs->m_context.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        *runs->m_waitingTurn = handle;
        // The timer dies with the context; the owner's flush then resumes the run instead.
        QTimer::singleShot(0, runs->m_context.data(),
                           [turn = std::weak_ptr<std::coroutine_handle<>>(runs->m_waitingTurn)]() {
                               const auto waitingTurn = turn.lock();
                               if (!waitingTurn) {
                                   return;
                               }
                               if (const std::coroutine_handle<> waiting = std::exchange(*waitingTurn, {})) {
                                   waiting.resume();
                               }
                           });
    }
    void await_resume() const noexcept {}
};

KvoCoalescedRuns::KvoCoalescedRuns(QObject* context) : m_context(context) {}

// A run still waiting for its turn is not started here: it would reach into an owner whose
// members are going away. Owners flush first.
KvoCoalescedRuns::~KvoCoalescedRuns() = default;

// The tasks are held in locals before they are awaited: the compiler destroys a temporary that
// owns resources (a closure, a std::function) inside a co_await expression twice.
QCoro::Task<> KvoCoalescedRuns::request(Step step) {
    if (m_pending) {
        // The waiting run starts later than this request: finishing behind it is enough.
        QCoro::Task<> behind = m_chain.run([]() -> QCoro::Task<> { co_return; });
        co_await behind;
        co_return;
    }
    m_pending = true;
    QCoro::Task<> run = m_chain.run([this, step = std::move(step)]() -> QCoro::Task<> {
        co_await NextTurn{this};
        m_pending = false;
        QCoro::Task<> running = step();
        co_await running;
    });
    co_await run;
}

void KvoCoalescedRuns::flush() {
    if (const std::coroutine_handle<> waiting = std::exchange(*m_waitingTurn, {})) {
        waiting.resume();
    }
}
