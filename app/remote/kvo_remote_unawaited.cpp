/*
 * Keeps a task nobody awaits inside a wrapper coroutine, which turns its failure into text and
 * logs it under the caller's label.
 */
#include "kvo_remote_unawaited.h"

#include "util/kvo_task_failure.h"

#include <QString>

namespace {

QCoro::Task<> runRemoteUnawaited(QCoro::Task<> task, const char* what) {
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: %s fehlgeschlagen: %s", what, qPrintable(failure));
    }
}

} // namespace

void kvoRemoteStartUnawaited(QCoro::Task<> task, const char* what) {
    runRemoteUnawaited(std::move(task), what);
}
