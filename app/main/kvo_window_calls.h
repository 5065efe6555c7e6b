#pragma once

#include "util/kvo_clock.h"
#include "util/kvo_method_channel.h"

#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

// A call on the window channel "kvo/window" that did not succeed.
class KvoWindowCallError : public std::runtime_error {
public:
    explicit KvoWindowCallError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The readable error of an answer that is not a success.
QString kvoMethodResultErrorText(const KvoMethodResult& result);

// Calls a method on the window channel; without a channel the answer is an error "no_channel".
QCoro::Task<KvoMethodResult> kvoCallWindow(KvoMethodChannel* window, QString method, QVariant argument = {});

// The same, throwing KvoWindowCallError unless the answer is a success.
QCoro::Task<QVariant> kvoCallWindowOrThrow(KvoMethodChannel* window, QString method, QVariant argument = {});

// Opens a system file or folder picker so that it is not hidden behind the fullscreen window:
// asks the window whether it is fullscreen (a failure of that question is passed on and the picker
// is not opened), leaves fullscreen and waits 180 ms when it was, awaits the picker, and afterwards
// - also when the picker or a window call failed - waits 120 ms and returns to fullscreen. Returns
// the picker's result or passes its failure on. Not fullscreen: no further window calls at all.
template <typename T>
QCoro::Task<T> _runVisibleNativePicker(KvoMethodChannel* window, KvoClock& clock,
                                       std::function<QCoro::Task<T>()> picker) {
    const QVariant answer = co_await kvoCallWindowOrThrow(window, QStringLiteral("getFullscreen"));
    const bool wasFullscreen = answer.typeId() == QMetaType::Bool && answer.toBool();
    if (!wasFullscreen) {
        co_return co_await picker();
    }
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        co_await kvoCallWindow(window, QStringLiteral("setFullscreen"), false);
        co_await clock.delay(180);
        result = co_await picker();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await clock.delay(120);
    co_await kvoCallWindow(window, QStringLiteral("setFullscreen"), true);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}
