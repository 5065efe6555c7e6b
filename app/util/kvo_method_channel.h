#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

// The answer to one method call on a channel.
struct KvoMethodResult {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;    // success
    QString errorCode; // error
    QString errorMessage;

    static KvoMethodResult success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}}; }
    static KvoMethodResult error(QString code, QString message = {}) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static KvoMethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::success; }
};

// Whether a value is one the channels carry: null, bool, integer, real, text, and lists and
// maps (text keys) of those.
bool kvoIsChannelValue(const QVariant& value);

// Lets a handler answer now or later; the first answer counts, later ones are ignored.
class KvoMethodReply {
public:
    KvoMethodReply() = default;
    explicit KvoMethodReply(std::function<void(KvoMethodResult)> deliver);

    void success(QVariant value = {}) const { send(KvoMethodResult::success(std::move(value))); }
    void error(QString code, QString message = {}) const {
        send(KvoMethodResult::error(std::move(code), std::move(message)));
    }
    void notImplemented() const { send(KvoMethodResult::notImplemented()); }
    void send(KvoMethodResult result) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

using KvoMethodHandler =
    std::function<void(const QString& method, const QVariant& argument, KvoMethodReply reply)>;

class KvoMethodChannel;

// The named in-process channels between the program and the application library. The program
// registers a handler per channel name; the application calls methods and listens for events.
class KvoChannelHub : public QObject {
    Q_OBJECT
public:
    explicit KvoChannelHub(QObject* parent = nullptr);
    ~KvoChannelHub() override;

    // Replaces the handler of a channel (an empty function removes it).
    void setHandler(const QString& channel, KvoMethodHandler handler);
    bool hasHandler(const QString& channel) const;

    // The application-side end of a channel; created on first use, owned by the hub.
    KvoMethodChannel* channel(const QString& name);

    // Handler side: sends an event (method + argument) to the application-side listeners.
    // Delivered later on the hub's thread, in the order sent.
    void sendEvent(const QString& channel, const QString& method, const QVariant& argument);

private:
    friend class KvoMethodChannel;
    void dispatch(const QString& channel, const QString& method, const QVariant& argument,
                  std::function<void(KvoMethodResult)> done);

    QHash<QString, KvoMethodHandler> m_handlers;
    QHash<QString, KvoMethodChannel*> m_channels;
};

class KvoMethodChannel : public QObject {
    Q_OBJECT
public:
    const QString& name() const { return m_name; }

    // Calls a method; the handler runs later on the event loop, and done receives the answer
    // later still (never from inside this call). A channel without handler answers notImplemented;
    // an argument of a kind the channels do not carry is an error "bad_args".
    void invoke(const QString& method, const QVariant& argument, std::function<void(KvoMethodResult)> done);

    // The same as an awaitable task.
    QCoro::Task<KvoMethodResult> call(QString method, QVariant argument = {});

Q_SIGNALS:
    void eventReceived(const QString& method, const QVariant& argument);

private:
    friend class KvoChannelHub;
    KvoMethodChannel(KvoChannelHub* hub, QString name);

    QPointer<KvoChannelHub> m_hub;
    QString m_name;
};
