#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

// A one-shot completion that any number of coroutines may await, on one thread. complete()
// resumes every waiter in the order it started waiting; awaiting a completed one does not suspend.
// Await it through a named local: `auto waiting = completion->wait(); co_await waiting;`.
class KvoCompletion {
public:
    struct Awaiter {
        std::shared_ptr<KvoCompletion> completion;

        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { completion->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static std::shared_ptr<KvoCompletion> create() { return std::make_shared<KvoCompletion>(); }
    // One that is already complete.
    static std::shared_ptr<KvoCompletion> completed() {
        auto completion = create();
        completion->m_done = true;
        return completion;
    }

    bool isDone() const { return m_done; }

    // Completes once; later calls do nothing.
    void complete() {
        if (m_done) {
            return;
        }
        m_done = true;
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (const std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    // The awaiter keeps the completion alive while a coroutine waits on it.
    static Awaiter wait(std::shared_ptr<KvoCompletion> completion) { return Awaiter{std::move(completion)}; }

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
