#include "kvo_event_loop_turn.h"

#include <QCoreApplication>

#include <coroutine>

namespace {

struct KvoEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> kvoYieldToEventLoop() {
    KvoEventLoopTurn turn;
    co_await turn;
}
