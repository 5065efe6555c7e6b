#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs blocking file work (packing, inflating) on the global thread pool and completes on the
// caller's thread with its result; the work's failure is thrown there with its text.
template <typename T> QCoro::Task<T> kvoRunOnWorker(std::function<T()> job) {
    struct Outcome {
        std::optional<T> value;
        std::string error;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value = job();
        } catch (const std::exception& error) {
            outcome->error = error.what();
        } catch (...) {
            outcome->error = "unbekannter Fehler";
        }
        promise->addResult(outcome);
        promise->finish();
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (!outcome->value) {
        throw std::runtime_error(outcome->error);
    }
    co_return std::move(*outcome->value);
}

// Carries the bytes a worker has moved to the UI thread: the worker calls add() from its thread,
// which reports the running total through advanced() (queued to the receivers' thread) each time
// it has grown by at least one step.
class KvoByteProgress : public QObject {
    Q_OBJECT
public:
    explicit KvoByteProgress(std::int64_t step, QObject* parent = nullptr) : QObject(parent), m_step(step) {}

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
