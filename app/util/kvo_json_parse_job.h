#pragma once

#include "util/kvo_json.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <utility>

// Reads a large document on the global thread pool, so the event loop is not held while it is
// parsed. finished() comes once: from the event loop with the result, or at once from abortNow()
// with none, so an owner that goes without an event loop still ends the task that awaits it.
class KvoJsonParseJob : public QObject {
    Q_OBJECT
public:
    explicit KvoJsonParseJob(QByteArray bytes, QObject* parent = nullptr);

    // Ends the job now without a result; the worker's result, when it comes, is dropped.
    void abortNow();

    bool isDone() const { return m_done; }
    bool aborted() const { return m_aborted; }
    // The document; none when the bytes are no valid UTF-8 or no JSON, or the job was aborted.
    const std::optional<KvoJson>& result() const { return m_result; }
    std::optional<KvoJson> takeResult() { return std::exchange(m_result, std::nullopt); }

Q_SIGNALS:
    void finished();

private:
    void finish(std::optional<KvoJson> result);

    QFutureWatcher<std::optional<KvoJson>> m_watcher;
    std::optional<KvoJson> m_result;
    bool m_done = false;
    bool m_aborted = false;
};

// The document of the bytes; none when they are no valid UTF-8 or no JSON.
std::optional<KvoJson> kvoParseUtf8Json(const QByteArray& bytes);
