#include "kvo_clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <coroutine>

#include <chrono>

namespace {

class KvoQtTimer final : public KvoTimer {
public:
    KvoQtTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &KvoTimer::timeout);
    }
    void start(int intervalMs) override { m_timer.start(intervalMs < 0 ? 0 : intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return m_timer.isSingleShot(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace

void KvoClock::singleShot(int delayMs, QObject* context, std::function<void()> fn) {
    auto timer = createTimer();
    KvoTimer* raw = timer.release();
    raw->setSingleShot(true);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(raw, &KvoTimer::timeout, raw, [raw, guard, hasContext, fn = std::move(fn)]() {
        raw->deleteLater();
        if (hasContext && guard.isNull()) {
            return;
        }
        fn();
    });
    if (context) {
        QObject::connect(context, &QObject::destroyed, raw, [raw]() {
            raw->stop();
            raw->deleteLater();
        });
    }
    raw->start(delayMs);
}

namespace {

// Resumes the coroutine from inside the timer's timeout, so a fake clock's advance() runs the
// continuation before it returns.
struct KvoTimerAwaiter {
    KvoTimer* timer;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        connection = QObject::connect(timer, &KvoTimer::timeout, timer, [this, handle]() {
            QObject::disconnect(connection);
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> KvoClock::delay(int delayMs) {
    // Deleted later, not here: the coroutine resumes while the timer is still emitting.
    KvoTimer* timer = createTimer().release();
    timer->setSingleShot(true);
    timer->start(delayMs);
    KvoTimerAwaiter awaiter{timer, {}};
    co_await awaiter;
    timer->deleteLater();
}

std::int64_t KvoRealClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t KvoRealClock::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<KvoTimer> KvoRealClock::createTimer() {
    return std::make_unique<KvoQtTimer>();
}
