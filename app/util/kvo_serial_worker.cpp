#include "kvo_serial_worker.h"

#include <QPromise>

// A job handed over and the caller that waits for it.
struct KvoSerialWorkerJob {
    QFuture<void> done;
    std::coroutine_handle<> caller;
};

struct KvoSerialWorker::State {
    // In the order the jobs were handed over (which is the order the thread runs them).
    std::deque<std::shared_ptr<KvoSerialWorkerJob>> waiting;
};

namespace {

// Completes the callers at the front whose jobs are done, in order. A caller may hand over a new
// job or finish everything from here; each one is taken off the list before it is resumed.
void kvoResumeFinishedCallers(KvoSerialWorker::State& state) {
    while (!state.waiting.empty() && state.waiting.front()->done.isFinished()) {
        const std::shared_ptr<KvoSerialWorkerJob> job = state.waiting.front();
        state.waiting.pop_front();
        if (const std::coroutine_handle<> caller = std::exchange(job->caller, {})) {
            caller.resume();
        }
    }
}

} // namespace

struct KvoSerialWorker::Handover {
    KvoSerialWorker* worker;
    std::shared_ptr<KvoSerialWorkerJob> job;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        job->caller = caller;
        worker->m_state->waiting.push_back(job);
        // Without a context (it is gone) only finishAll() completes the caller. A job that is
        // already done may complete the caller inside then(), which ends this frame: only locals
        // are used from here on.
        QObject* const context = worker->m_context.data();
        if (!context) {
            return;
        }
        QFuture<void> done = job->done;
        const std::weak_ptr<State> state = worker->m_state;
        done.then(context, [state]() {
            if (const std::shared_ptr<State> alive = state.lock()) {
                kvoResumeFinishedCallers(*alive);
            }
        });
    }
    void await_resume() const noexcept {}
};

KvoSerialWorker::KvoSerialWorker(QObject* context, const QString& threadName)
    : m_context(context), m_state(std::make_shared<State>()) {
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(threadName);
}

KvoSerialWorker::~KvoSerialWorker() {
    m_pool.waitForDone();
}

QCoro::Task<> KvoSerialWorker::runJob(std::function<void()> job) {
    auto promise = std::make_shared<QPromise<void>>();
    auto handed = std::make_shared<KvoSerialWorkerJob>();
    handed->done = promise->future();
    promise->start();
    m_pool.start([promise, job = std::move(job)]() {
        job(); // catches its own failures
        promise->finish();
    });
    Handover handover{this, std::move(handed)};
    co_await handover;
}

bool KvoSerialWorker::idle() const {
    return m_state->waiting.empty();
}

bool KvoSerialWorker::finishAll() {
    bool completed = false;
    while (!m_state->waiting.empty()) {
        const std::shared_ptr<KvoSerialWorkerJob> job = m_state->waiting.front();
        m_state->waiting.pop_front();
        job->done.waitForFinished();
        if (const std::coroutine_handle<> caller = std::exchange(job->caller, {})) {
            completed = true;
            caller.resume();
        }
    }
    return completed;
}
