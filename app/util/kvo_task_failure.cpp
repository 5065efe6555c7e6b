#include "kvo_task_failure.h"

#include <exception>

QCoro::Task<QString> kvoTaskFailure(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    } catch (...) {
        co_return QStringLiteral("unbekannter Fehler");
    }
    co_return QString();
}
