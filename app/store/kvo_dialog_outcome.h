#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// How a dialog ended: once with a value, or with none when it was closed or dismissed. The dialog
// completes it; its opener awaits it (as a named local: auto waiting = outcome->wait();). The first
// completion counts; later ones are ignored. The waiter is resumed inside complete(), so the
// dialog's objects must be deleted later, not there.
template <typename T> class KvoDialogOutcome {
public:
    bool done() const { return m_done; }
    const std::optional<T>& value() const { return m_value; }

    void complete(std::optional<T> value) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_value = std::move(value);
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    struct Awaiter {
        std::shared_ptr<KvoDialogOutcome> outcome;
        bool await_ready() const noexcept { return outcome->m_done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->m_waiter = handle; }
        std::optional<T> await_resume() const { return outcome->m_value; }
    };

private:
    bool m_done = false;
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

template <typename T>
typename KvoDialogOutcome<T>::Awaiter kvoWaitFor(std::shared_ptr<KvoDialogOutcome<T>> outcome) {
    return typename KvoDialogOutcome<T>::Awaiter{std::move(outcome)};
}
