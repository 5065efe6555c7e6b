/*
 * Turns failures into text: kvoTaskFailure hands what it caught to the exception_ptr overload,
 * which rethrows it to learn its type.
 */
#include "kvo_task_failure.h"

#include "kvo_event_loop_turn.h"

QString kvoErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString kvoErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return kvoErrorText(exception);
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

QCoro::Task<QString> kvoTaskFailure(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const KvoContextEnded&) {
        // Ended with its owner: nothing failed, and nobody is left to tell.
    } catch (...) {
        co_return kvoErrorText(std::current_exception());
    }
    // Null, whereas an empty what() gives an empty but non-null text: test isNull() to recognise
    // success.
    co_return QString();
}
