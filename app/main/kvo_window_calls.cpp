/*
 * Sends method calls over the window channel and turns failed answers into readable errors. The
 * throwing variant awaits the plain one, so a missing channel reaches its caller as an exception
 * with the text "no_channel: kein Fensterkanal".
 */
#include "kvo_window_calls.h"

QString kvoMethodResultErrorText(const KvoMethodResult& result) {
    switch (result.kind) {
    case KvoMethodResult::Kind::success:
        return {};
    case KvoMethodResult::Kind::notImplemented:
        return QStringLiteral("nicht implementiert");
    case KvoMethodResult::Kind::error:
        break;
    }
    return result.errorMessage.isEmpty() ? result.errorCode
                                         : result.errorCode + QStringLiteral(": ") + result.errorMessage;
}

// Method and argument are taken by value so that they live in the coroutine across the await; the
// channel is a bare pointer and must outlive the call.
QCoro::Task<KvoMethodResult> kvoCallWindow(KvoMethodChannel* window, QString method, QVariant argument) {
    if (!window) {
        co_return KvoMethodResult::error(QStringLiteral("no_channel"), QStringLiteral("kein Fensterkanal"));
    }
    co_return co_await window->call(std::move(method), std::move(argument));
}

QCoro::Task<QVariant> kvoCallWindowOrThrow(KvoMethodChannel* window, QString method, QVariant argument) {
    const KvoMethodResult result = co_await kvoCallWindow(window, std::move(method), std::move(argument));
    if (!result.isSuccess()) {
        throw KvoWindowCallError(kvoMethodResultErrorText(result));
    }
    co_return result.value;
}
