#include "kvo_clock.h"

#include "kvo_event_loop_turn.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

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

// The timer of a delay, owned by the delay's frame: it goes later after its own signal, at once
// otherwise (after the context's end there may be no event loop left).
struct KvoDelayTimer {
    KvoTimer* timer;
    QMetaObject::Connection firing{};
    bool fired = false;

    explicit KvoDelayTimer(KvoTimer* created) : timer(created) {}
    KvoDelayTimer(const KvoDelayTimer&) = delete;
    KvoDelayTimer& operator=(const KvoDelayTimer&) = delete;
    ~KvoDelayTimer() {
        if (fired) {
            timer->deleteLater();
        } else {
            delete timer;
        }
    }
};

// Resumed by the timer or by the end of the context, whichever comes first.
struct KvoContextDelay {
    KvoDelayTimer* delay;
    QPointer<QObject> context;
    std::shared_ptr<KvoContextResume> resume{};

    bool await_ready() const noexcept { return context.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        resume = KvoContextResume::arm(*context, handle);
        KvoDelayTimer* const owned = delay;
        // The coroutine may end in there, and its frame with the awaiter: only the captures are used.
        owned->firing = QObject::connect(owned->timer, &KvoTimer::timeout, owned->timer,
                                         [owned, waiting = resume]() {
                                             owned->fired = true;
                                             QObject::disconnect(owned->firing);
                                             waiting->resume();
                                         });
    }
    void await_resume() const {
        if (!resume || resume->contextEnded()) {
            throw KvoContextEnded();
        }
    }
};

} // namespace

QCoro::Task<> KvoClock::delay(int delayMs, QObject& context) {
    KvoDelayTimer timer(createTimer().release());
    timer.timer->setSingleShot(true);
    timer.timer->start(delayMs);
    KvoContextDelay awaiter{&timer, QPointer<QObject>(&context)};
    co_await awaiter;
}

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
