#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Runs blocking jobs (file writes) on a thread of its own, one after another in the order they
// were handed over, and completes each caller on the context's thread in that same order. A job
// gets everything it needs by value and shares nothing the caller changes; its failure is thrown
// to its caller. The owner that goes away (or must know a job is done before it goes on) calls
// finishAll(), which waits for the jobs and completes their callers at once.
class KvoSerialWorker {
public:
    // threadName names the worker's thread (Qt names a pool's threads after the pool); the kernel
    // keeps 15 bytes of it.
    KvoSerialWorker(QObject* context, const QString& threadName);
    // Waits for the job under way; callers still waiting are not completed (owners finish first).
    ~KvoSerialWorker();
    KvoSerialWorker(const KvoSerialWorker&) = delete;
    KvoSerialWorker& operator=(const KvoSerialWorker&) = delete;

    template <typename T> QCoro::Task<T> run(std::function<T()> job) {
        auto result = std::make_shared<Result<T>>();
        QCoro::Task<> running = runJob([job = std::move(job), result]() {
            try {
                result->value.emplace(job());
            } catch (...) {
                result->failure = std::current_exception();
            }
        });
        co_await running;
        if (result->failure) {
            std::rethrow_exception(result->failure);
        }
        co_return std::move(*result->value);
    }

    // Waits for every job handed over so far and completes its caller now, on this thread, in
    // order; jobs those callers hand over meanwhile are waited for as well. Returns whether a
    // caller was completed.
    bool finishAll();
    // True when no caller waits for a job.
    bool idle() const;

    struct State;

private:
    template <typename T> struct Result {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    struct Handover;

    QCoro::Task<> runJob(std::function<void()> job);

    QPointer<QObject> m_context;
    std::shared_ptr<State> m_state;
    QThreadPool m_pool;
};
