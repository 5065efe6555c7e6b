#pragma once

#include <qcorotask.h>

#include <exception>
#include <optional>
#include <string>

namespace kvo_detail {

template <typename T>
QCoro::Task<> awaitCatching(QCoro::Task<T> task, std::optional<std::string>* failure, bool* finished) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        *failure = error.what();
    } catch (...) {
        *failure = "unknown";
    }
    *finished = true;
}

} // namespace kvo_detail

// Awaits a task that completes without the event loop (no timer, no I/O wait) and returns the text of
// what it threw, none when it succeeded. The task must have finished on return.
template <typename T> std::optional<std::string> kvoTaskFailure(QCoro::Task<T> task, bool* finished) {
    std::optional<std::string> failure;
    *finished = false;
    kvo_detail::awaitCatching(std::move(task), &failure, finished);
    return failure;
}
