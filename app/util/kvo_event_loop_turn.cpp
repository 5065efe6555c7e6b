#include "kvo_event_loop_turn.h"

#include <QPointer>

#include <utility>

std::shared_ptr<KvoContextResume> KvoContextResume::arm(QObject& context, std::coroutine_handle<> handle) {
    std::shared_ptr<KvoContextResume> resume(new KvoContextResume(handle));
    // The connection holds a share until it fires or the event has come.
    resume->m_ended = QObject::connect(&context, &QObject::destroyed, [resume]() {
        resume->m_contextEnded = true;
        resume->resumeOnce();
    });
    return resume;
}

KvoContextResume::~KvoContextResume() = default;

void KvoContextResume::resume() {
    resumeOnce();
}

void KvoContextResume::resumeOnce() {
    if (const std::coroutine_handle<> handle = std::exchange(m_handle, {})) {
        QObject::disconnect(m_ended);
        handle.resume();
    }
}

namespace {

struct KvoEventLoopTurn {
    QPointer<QObject> context;
    std::shared_ptr<KvoContextResume> resume{};

    bool await_ready() const noexcept { return context.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        resume = KvoContextResume::arm(*context, handle);
        // Posted to the context: a call of a context that is gone is never delivered; its end has
        // resumed the coroutine instead.
        QMetaObject::invokeMethod(
            context.data(), [resume = resume]() { resume->resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const {
        if (!resume || resume->contextEnded()) {
            throw KvoContextEnded();
        }
    }
};

} // namespace

QCoro::Task<> kvoYieldToEventLoop(QObject& context) {
    KvoEventLoopTurn turn{QPointer<QObject>(&context)};
    co_await turn;
}
