#pragma once

#include <coroutine>
#include <utility>
#include <vector>

// Coroutines of one thread that wait for something to happen: wakeAll resumes every one that waits
// at that moment, in the order they began, and each one's co_await gives the value it was woken
// with. A waiter that still waits when the list ends is woken with false, so no coroutine is left
// suspended for good. Await it through a named local: `auto woken = waiters.wait(); co_await woken;`.
class KvoWaiters {
public:
    class Awaiter {
    public:
        explicit Awaiter(KvoWaiters& waiters) : m_waiters(&waiters) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            m_waiters->m_waiting.push_back({handle, &m_woken});
        }
        bool await_resume() const noexcept { return m_woken; }

    private:
        KvoWaiters* m_waiters;
        bool m_woken = false;
    };

    KvoWaiters() = default;
    KvoWaiters(const KvoWaiters&) = delete;
    KvoWaiters& operator=(const KvoWaiters&) = delete;
    ~KvoWaiters() { wakeAll(false); }

    Awaiter wait() { return Awaiter(*this); }
    int count() const { return static_cast<int>(m_waiting.size()); }

    // Resumes the coroutines that wait now; one that begins to wait meanwhile waits for the next.
    void wakeAll(bool woken) {
        const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
        for (const Waiting& entry : waiting) {
            *entry.woken = woken;
            entry.handle.resume();
        }
    }

private:
    struct Waiting {
        std::coroutine_handle<> handle;
        bool* woken;
    };
    std::vector<Waiting> m_waiting;
};
