#include "util/kvo_json_parse_job.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFuture>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>

#include <memory>
#include <utility>

std::optional<KvoJson> kvoParseUtf8Json(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (decoder.hasError() || !parsed.ok()) {
        return std::nullopt;
    }
    return std::move(*parsed.value);
}

KvoJsonParseJob::KvoJsonParseJob(QByteArray bytes, QObject* parent) : QObject(parent) {
    auto promise = std::make_shared<QPromise<std::optional<KvoJson>>>();
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this]() {
        const QFuture<std::optional<KvoJson>> future = m_watcher.future();
        finish(future.resultCount() > 0 ? future.result() : std::nullopt);
    });
    m_watcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes)]() {
        // Parsing never throws; an allocation that fails ends the job without a result.
        try {
            promise->addResult(kvoParseUtf8Json(bytes));
        } catch (...) {
        }
        promise->finish();
    });
}

void KvoJsonParseJob::abortNow() {
    if (m_done) {
        return;
    }
    m_aborted = true;
    finish(std::nullopt);
    // What waits for finished() queued (a co_await resumes that way) runs now, too. It may delete
    // the job: nothing of it is used after this.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void KvoJsonParseJob::finish(std::optional<KvoJson> result) {
    if (m_done) {
        return;
    }
    m_done = true;
    m_watcher.disconnect(this);
    m_result = std::move(result);
    Q_EMIT finished();
}
