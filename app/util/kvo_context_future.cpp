#include "kvo_context_future.h"

#include "kvo_event_loop_turn.h"

#include <QFutureWatcher>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

// Resumed by the future's end or by the end of the context, whichever comes first.
struct KvoFinishedAwaiter {
    QPointer<QObject> context;
    QFuture<void> future;
    QFutureWatcher<void>* watcher;
    std::shared_ptr<KvoContextResume> resume{};

    bool await_ready() const noexcept { return context.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        resume = KvoContextResume::arm(*context, handle);
        // Queued to the watcher: the coroutine goes on in a call of its own, where its frame may
        // go with the watcher. A resume by the context's end makes this call a no-op.
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, watcher,
            [waiting = resume]() { waiting->resume(); }, Qt::QueuedConnection);
        watcher->setFuture(future);
    }
    void await_resume() const {
        if (!resume || resume->contextEnded()) {
            throw KvoContextEnded();
        }
    }
};

} // namespace

QCoro::Task<> kvoAwaitFinished(QObject& context, QFuture<void> future) {
    // Owned by this frame: it goes with the coroutine, however it was resumed.
    QFutureWatcher<void> watcher;
    KvoFinishedAwaiter awaiter{QPointer<QObject>(&context), std::move(future), &watcher};
    co_await awaiter;
}
