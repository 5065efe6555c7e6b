#pragma once

#include <QObject>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

// A timer made by a clock. Single-shot or repeating; timeout() fires on the owning thread.
class KvoTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KvoTimer() override = default;

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    virtual int interval() const = 0;

Q_SIGNALS:
    void timeout();
};

// Wall time, monotonic time and timers from one place, so that services can be driven by a
// fake clock in tests instead of real waiting.
class KvoClock {
public:
    virtual ~KvoClock() = default;

    // Microseconds since the Unix epoch.
    virtual std::int64_t nowMicros() const = 0;
    // Microseconds of a clock that never jumps; only differences are meaningful.
    virtual std::int64_t monotonicMicros() const = 0;
    // A new stopped timer.
    virtual std::unique_ptr<KvoTimer> createTimer() = 0;

    std::int64_t nowMillis() const { return nowMicros() / 1000; }
    // Seconds since the epoch as a real with millisecond resolution (the markers of the documents).
    double nowSeconds() const { return static_cast<double>(nowMillis()) / 1000.0; }
    std::int64_t monotonicMillis() const { return monotonicMicros() / 1000; }

    // Calls fn once after delayMs unless context is destroyed first.
    void singleShot(int delayMs, QObject* context, std::function<void()> fn);
    // Resumes the awaiting coroutine after delayMs. Without a context it is for a coroutine that
    // owns all it touches (a test's own steps).
    QCoro::Task<> delay(int delayMs);
    // The same for work of the context (the object whose member it is): when the context is
    // destroyed first, the coroutine is resumed then and the await throws KvoContextEnded
    // (kvo_event_loop_turn.h), so it never waits for good and never goes on with its work.
    QCoro::Task<> delay(int delayMs, QObject& context);
};

// The real clock over Qt's timers and the system clocks.
class KvoRealClock final : public KvoClock {
public:
    std::int64_t nowMicros() const override;
    std::int64_t monotonicMicros() const override;
    std::unique_ptr<KvoTimer> createTimer() override;
};
