/*
 * Carries method calls from a KvoMethodChannel to the handler registered under its name, and the
 * answers back, through queued calls on the event loop. invoke() checks the argument and passes it
 * to dispatch(), which queues the handler; the handler answers through a KvoMethodReply, and that
 * answer is queued once more before done runs. Events take the opposite way, from sendEvent() to
 * the channel's signal. The handler and channel tables have no lock, so they must be changed on
 * the hub's thread.
 */
#include "kvo_method_channel.h"

#include <QMetaObject>

#include <atomic>

bool kvoIsChannelValue(const QVariant& value) {
    // Null is settled before the type is looked at, so a null variant passes whatever its type id.
    if (!value.isValid() || value.isNull()) {
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // The check goes down through nested lists and maps: one unsupported item at any depth
        // refuses the whole value, and an empty list passes.
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(),
                           [](const QVariant& item) { return kvoIsChannelValue(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(),
                           [](const QVariant& item) { return kvoIsChannelValue(item); });
    }
    default:
        return false;
    }
}

// Copies of a reply point to one such block, so an answer through one copy also closes the others.
struct KvoMethodReply::Shared {
    std::function<void(KvoMethodResult)> deliver;
    std::atomic_bool answered{false};
};

KvoMethodReply::KvoMethodReply(std::function<void(KvoMethodResult)> deliver)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->deliver = std::move(deliver);
}

void KvoMethodReply::send(KvoMethodResult result) const {
    // The exchange reads and sets the flag in one step, so when two threads answer at once only
    // one gets through. A default-constructed reply has no block and ignores answers.
    if (!m_shared || m_shared->answered.exchange(true)) {
        return;
    }
    if (m_shared->deliver) {
        m_shared->deliver(std::move(result));
    }
}

KvoChannelHub::KvoChannelHub(QObject* parent) : QObject(parent) {}

KvoChannelHub::~KvoChannelHub() = default;

void KvoChannelHub::setHandler(const QString& channel, KvoMethodHandler handler) {
    if (handler) {
        m_handlers.insert(channel, std::move(handler));
    } else {
        m_handlers.remove(channel);
    }
}

bool KvoChannelHub::hasHandler(const QString& channel) const {
    return m_handlers.contains(channel);
}

KvoMethodChannel* KvoChannelHub::channel(const QString& name) {
    auto it = m_channels.find(name);
    if (it != m_channels.end()) {
        return it.value();
    }
    auto* created = new KvoMethodChannel(this, name);
    // The hub as parent deletes the channel with itself, so callers must not delete the pointer or
    // keep it beyond the hub.
    created->setParent(this);
    m_channels.insert(name, created);
    return created;
}

void KvoChannelHub::sendEvent(const QString& channel, const QString& method, const QVariant& argument) {
    QPointer<KvoChannelHub> self(this);
    // Events may be sent from the handler's thread; they are delivered on the hub's thread.
    QMetaObject::invokeMethod(
        this,
        [self, channel, method, argument]() {
            if (!self) {
                return;
            }
            // The lookup does not create a channel: an event for a name not yet requested through
            // channel() is dropped, not kept for later.
            if (KvoMethodChannel* target = self->m_channels.value(channel)) {
                Q_EMIT target->eventReceived(method, argument);
            }
        },
        Qt::QueuedConnection);
}

void KvoChannelHub::dispatch(const QString& channel, const QString& method, const QVariant& argument,
                             std::function<void(KvoMethodResult)> done) {
    QPointer<KvoChannelHub> self(this);
    // The answer always comes back on the hub's thread through the event loop.
    auto deliver = [self, done = std::move(done)](KvoMethodResult result) {
        // If the hub is gone when the handler answers, the answer is dropped and done is not
        // called.
        if (!self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(), [done, result = std::move(result)]() { done(result); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        this,
        [self, channel, method, argument, deliver = std::move(deliver)]() {
            if (!self) {
                return;
            }
            KvoMethodReply reply(deliver);
            // The handler is looked up when the queued call runs, not when it was made, so one
            // registered in between still gets the call.
            const auto it = self->m_handlers.constFind(channel);
            if (it == self->m_handlers.cend()) {
                reply.notImplemented();
                return;
            }
            // Copy: the handler may replace itself while it runs.
            const KvoMethodHandler handler = it.value();
            handler(method, argument, reply);
        },
        Qt::QueuedConnection);
}

KvoMethodChannel::KvoMethodChannel(KvoChannelHub* hub, QString name) : m_hub(hub), m_name(std::move(name)) {}

void KvoMethodChannel::invoke(const QString& method, const QVariant& argument,
                              std::function<void(KvoMethodResult)> done) {
    // Calling an empty std::function throws, so a caller that wants no answer gets a function that
    // does nothing.
    if (!done) {
        done = [](KvoMethodResult) {};
    }
    if (!m_hub) {
        // Without a hub the answer is queued on the channel itself, which still keeps done from
        // running inside invoke().
        QMetaObject::invokeMethod(
            this, [done]() { done(KvoMethodResult::notImplemented()); }, Qt::QueuedConnection);
        return;
    }
    if (!kvoIsChannelValue(argument)) {
        QMetaObject::invokeMethod(
            this,
            [done]() {
                done(KvoMethodResult::error(QStringLiteral("bad_args"),
                                            QStringLiteral("argument kind not supported")));
            },
            Qt::QueuedConnection);
        return;
    }
    m_hub->dispatch(m_name, method, argument, std::move(done));
}

namespace {

// Awaits one invoke() without a nested event loop. Used as a named local of the coroutine, so it
// lives in the coroutine frame until the answer has been taken.
struct KvoInvokeAwaiter {
    KvoMethodChannel* channel;
    QString method;
    QVariant argument;
    KvoMethodResult result;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // This relies on invoke() not calling done before it returns, so the coroutine is already
        // suspended when it is resumed. The result must be stored first, and nothing may touch the
        // awaiter after resume(), since the coroutine may have finished and destroyed it.
        channel->invoke(method, argument, [this, handle](KvoMethodResult answer) {
            result = std::move(answer);
            handle.resume();
        });
    }
    KvoMethodResult await_resume() { return std::move(result); }
};

} // namespace

QCoro::Task<KvoMethodResult> KvoMethodChannel::call(QString method, QVariant argument) {
    KvoInvokeAwaiter awaiter{this, std::move(method), std::move(argument), {}};
    co_return co_await awaiter;
}
