#pragma once

#include "util/kvo_context_future.h"
#include "util/kvo_event_loop_turn.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs blocking file work (packing, inflating) on the global thread pool and completes on the
// caller's thread with its result; the work's failure is thrown there as it was thrown (its type
// and text). The wait belongs to the context, the object whose members the code after it touches:
// when the context is destroyed first, the await throws KvoContextEnded at that moment
// (kvo_event_loop_turn.h) and the job runs on to its end on the pool, so it must hold its own
// copies (or shares) of all it uses, nothing of the context and nothing of the caller's frame.
template <typename T> QCoro::Task<T> kvoRunOnWorker(QObject& context, std::function<T()> job) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // Filled in by the job before the future finishes; read here only after that.
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, outcome, job = std::move(job)]() {
        try {
            outcome->value = job();
        } catch (const std::exception&) {
            outcome->error = std::current_exception();
        } catch (...) {
            outcome->error = std::make_exception_ptr(std::runtime_error("unbekannter Fehler"));
        }
        promise->finish();
    });
    QCoro::Task<> finishing = kvoAwaitFinished(context, std::move(future));
    co_await finishing;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(*outcome->value);
}

// The share of the expected bytes that are done, from 0 to 1; 1 when nothing is expected.
inline double kvoByteFraction(std::int64_t done, std::int64_t expected) {
    if (expected <= 0) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(done) / static_cast<double>(expected), 0.0, 1.0);
}

// Carries the bytes a worker has moved to the UI thread: the worker calls add() from its thread;
// each time the total has grown by at least one step, the share of the expected bytes done so far
// (kvoByteFraction) is reported on the context's thread, and only while the context lives.
class KvoByteProgress : public QObject {
    Q_OBJECT
public:
    // Packing and inflating report about every 1 MiB.
    static constexpr std::int64_t defaultStep = 1 << 20;
    using Report = std::function<void(double fraction)>;

    KvoByteProgress(std::int64_t expectedBytes, const QObject* context, Report report,
                    std::int64_t step = defaultStep)
        : m_step(step) {
        connect(this, &KvoByteProgress::advanced, context,
                [expectedBytes, report = std::move(report)](qint64 total) {
                    report(kvoByteFraction(total, expectedBytes));
                });
    }

    void add(std::int64_t bytes) {
        const std::int64_t total = m_total.fetch_add(bytes) + bytes;
        std::int64_t reported = m_reported.load();
        if (total - reported >= m_step && m_reported.compare_exchange_strong(reported, total)) {
            Q_EMIT advanced(total);
        }
    }
    std::int64_t total() const { return m_total.load(); }
    std::atomic<std::int64_t>* counter() { return &m_total; }

Q_SIGNALS:
    void advanced(qint64 total);

private:
    std::int64_t m_step;
    std::atomic<std::int64_t> m_total{0};
    std::atomic<std::int64_t> m_reported{0};
};
