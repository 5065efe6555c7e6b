#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs an event loop until the task has finished and returns its result or rethrows its
// exception. (QCoro::waitFor never returns when the task throws.)
namespace kvo_test_detail {

template <typename T> struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, TaskOutcome<T>* outcome, QEventLoop* loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

} // namespace kvo_test_detail

template <typename T> T kvoWait(QCoro::Task<T> task) {
    QEventLoop loop;
    kvo_test_detail::TaskOutcome<T> outcome;
    auto runner = kvo_test_detail::capture(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        loop.exec();
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

// Runs the task to its end on the event loop, letting worker results come back, and calls idle()
// on every turn that did not finish it (a test advances its fake clock there). Fails the test
// when the task has not ended after maxTurns turns and a minute.
template <typename T>
T kvoWaitWhileIdling(QCoro::Task<T> task, const std::function<void()>& idle, int maxTurns = 4000) {
    QEventLoop loop;
    kvo_test_detail::TaskOutcome<T> outcome;
    auto runner = kvo_test_detail::capture(std::move(task), &outcome, &loop);
    // A thread of its own (the local state's writer) may still work for the task after the turns:
    // the turns go on, each waiting a moment for its result, until a minute has passed.
    const QDeadlineTimer deadline(60000);
    for (int turn = 0; !outcome.done && (turn < maxTurns || !deadline.hasExpired()); ++turn) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!outcome.done && turn >= maxTurns) {
            QEventLoop moment;
            QTimer::singleShot(1, &moment, &QEventLoop::quit);
            moment.exec();
        }
        if (!outcome.done && idle) {
            idle();
        }
    }
    if (!outcome.done) {
        throw std::runtime_error("task did not end");
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

// Runs the event loop until the condition holds: work that finishes on a worker (decoding) or in
// an operation nobody awaits. Answers false after a generous bound instead of hanging.
inline bool kvoRunUntil(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
