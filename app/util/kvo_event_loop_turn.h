#pragma once

#include <QMetaObject>
#include <QObject>

#include <qcorotask.h>

#include <coroutine>
#include <memory>
#include <stdexcept>

// Thrown into a coroutine whose wait was ended by the end of the object it works for (its
// context) instead of the event it waited for: the coroutine unwinds without going on with its
// work, so nothing of it reaches into the object that is gone, and its frames are freed.
class KvoContextEnded : public std::runtime_error {
public:
    KvoContextEnded() : std::runtime_error("beendet") {}
};

// Resumes a suspended coroutine exactly once: by the event it waits for (resume()), or by the
// destruction of its context, whichever comes first. The coroutine's awaiter asks contextEnded()
// when it resumes and then throws KvoContextEnded. Made by arm(); the event's call holds a share.
class KvoContextResume {
public:
    static std::shared_ptr<KvoContextResume> arm(QObject& context, std::coroutine_handle<> handle);
    ~KvoContextResume();
    KvoContextResume(const KvoContextResume&) = delete;
    KvoContextResume& operator=(const KvoContextResume&) = delete;

    // The event came: resumes the coroutine unless it was resumed already.
    void resume();
    bool contextEnded() const { return m_contextEnded; }

private:
    explicit KvoContextResume(std::coroutine_handle<> handle) : m_handle(handle) {}
    void resumeOnce();

    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_ended;
    bool m_contextEnded = false;
};

// Lets the event loop run the work that is waiting (timers, other requests) before the coroutine
// goes on: long work on the UI thread awaits this between its pieces. The turn belongs to the
// context (the object whose work this is): when the context is destroyed first, the coroutine is
// resumed at that moment and the await throws KvoContextEnded, also when the context is already
// gone at the call.
QCoro::Task<> kvoYieldToEventLoop(QObject& context);
