/*
 * Answers requests for a file's analysis from memory, then from its cache file, then by decoding.
 * The file's key links all three and also the running flights: the first load of a key starts a
 * flight, and later loads of that key wait on the same one. When the flight ends, its outcome is
 * remembered, the flight is taken off the list and the waiters are resumed. There are no locks, so
 * all calls must come from one thread.
 */
#include "kvo_waveform_cache.h"

#include "kvo_waveform_cache_file.h"
#include "store/kvo_paths.h"

#include <QFileInfo>

namespace {

constexpr int memoryLimit = 6;

} // namespace

// Suspends a load until its flight is done, then hands it a copy of the result or rethrows the
// flight's error. The shared pointer keeps the flight alive after it has left m_inFlight.
struct KvoWaveformCache::FlightAwaiter {
    std::shared_ptr<Flight> flight;

    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    std::optional<KvoCachedAudioAnalysis> await_resume() const {
        if (flight->error) {
            std::rethrow_exception(flight->error);
        }
        return flight->result;
    }
};

KvoWaveformCache::KvoWaveformCache(std::shared_ptr<KvoWaveformSource> source) : m_source(std::move(source)) {}

KvoWaveformCache::~KvoWaveformCache() = default;

KvoWaveformCache& KvoWaveformCache::instance() {
    static KvoWaveformCache cache;
    return cache;
}

void KvoWaveformCache::setSource(std::shared_ptr<KvoWaveformSource> source) {
    // Entries in memory stay, including a missing analysis noted under the previous source; the
    // new source is asked only once such an entry has been pushed out.
    m_source = std::move(source);
}

QString KvoWaveformCache::_cacheDirectory() {
    return kvoWaveformCacheDir();
}

QString KvoWaveformCache::_cacheFile(const QString& key) {
    return _cacheDirectory() + QLatin1Char('/') + key + QStringLiteral(".json");
}

QCoro::Task<std::optional<KvoCachedAudioAnalysis>> KvoWaveformCache::loadAnalysis(QString path,
                                                                                  PreviewCallback onPreview) {
    const std::optional<KvoWaveformSourceFile> source = kvoWaveformSourceFor(path);
    if (!source) {
        co_return std::nullopt;
    }
    if (const auto* remembered = _recall(source->key)) {
        // Copied first, because _remember removes the entry the pointer refers to. Remembering it
        // again moves it to the most recently used end.
        const std::optional<KvoCachedAudioAnalysis> value = *remembered;
        _remember(source->key, value);
        co_return value;
    }
    if (onPreview) {
        m_previewListeners[source->key].append(std::move(onPreview));
    }
    std::shared_ptr<Flight> flight = m_inFlight.value(source->key);
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Inserted before the flight starts, because the coroutine runs at once and may finish
        // within the call; it must then find its own entry to remove.
        m_inFlight.insert(source->key, flight);
        // Runs on its own; every load of this key, this one included, waits on the flight.
        _runFlight(source->key, source->absolutePath, flight);
    }
    FlightAwaiter awaiter{flight};
    co_return co_await awaiter;
}

QCoro::Task<std::optional<QList<double>>> KvoWaveformCache::load(QString path, PreviewCallback onPreview) {
    const std::optional<KvoCachedAudioAnalysis> analysis =
        co_await loadAnalysis(std::move(path), std::move(onPreview));
    if (!analysis) {
        co_return std::nullopt;
    }
    co_return analysis->waveform;
}

QCoro::Task<bool> KvoWaveformCache::isPrepared(QString path) {
    const std::optional<KvoWaveformSourceFile> source = kvoWaveformSourceFor(path);
    if (!source) {
        co_return false;
    }
    if (_recall(source->key)) {
        co_return true;
    }
    // Only the file's existence is checked; its content is not read here.
    co_return QFileInfo::exists(_cacheFile(source->key));
}

// The key and path are taken by value because the flight can outlive the load that started it.
QCoro::Task<> KvoWaveformCache::_runFlight(QString key, QString absolutePath,
                                           std::shared_ptr<Flight> flight) {
    try {
        flight->result = co_await _loadOrExtract(absolutePath, key);
        _remember(key, flight->result);
    } catch (...) {
        // Nobody awaits this task, so the error is stored in the flight and reaches the callers
        // through the awaiter.
        flight->error = std::current_exception();
    }
    if (m_inFlight.value(key) == flight) {
        m_inFlight.remove(key);
        m_previewListeners.remove(key);
    }
    // Set after the result is remembered and the flight removed, and before anyone is resumed. A
    // resumed caller that loads the same file again is therefore served from memory, and a late
    // wait on this flight does not suspend.
    flight->done = true;
    const std::vector<std::coroutine_handle<>> waiters = std::move(flight->waiters);
    flight->waiters.clear();
    for (std::coroutine_handle<> waiter : waiters) {
        waiter.resume();
    }
}

QCoro::Task<std::optional<KvoCachedAudioAnalysis>> KvoWaveformCache::_loadOrExtract(QString absolutePath,
                                                                                    QString key) {
    const QString cacheFile = _cacheFile(key);
    if (std::optional<KvoCachedAudioAnalysis> cached = kvoReadWaveformCacheFile(cacheFile)) {
        co_return cached;
    }
    // Held for the whole extraction, so a source replaced meanwhile stays alive until it is done.
    const std::shared_ptr<KvoWaveformSource> source = m_source;
    if (!source) {
        co_return std::nullopt;
    }
    QList<double> values;
    bool decoded = false;
    try {
        values = co_await source->waveform(absolutePath, kvoWaveformPointCount);
        decoded = true;
    } catch (...) {
        // A decoder failure becomes "no analysis" instead of an error. _runFlight remembers that
        // in memory, but no cache file is written, so the file is tried again once the entry is
        // gone.
        decoded = false;
    }
    std::optional<QList<double>> waveform = decoded ? kvoSanitizeWaveform(values) : std::nullopt;
    if (!waveform) {
        co_return std::nullopt;
    }
    KvoCachedAudioAnalysis analysis;
    analysis.waveform = std::move(*waveform);
    // A failed write only means the next load extracts again.
    kvoWriteWaveformCacheFile(cacheFile, analysis);
    co_return analysis;
}

// Dropping an older entry first keeps one entry per key; the new one goes to the end, and a
// seventh file pushes out the first in the list.
void KvoWaveformCache::_remember(const QString& key, const std::optional<KvoCachedAudioAnalysis>& analysis) {
    for (qsizetype i = 0; i < m_memory.size(); ++i) {
        if (m_memory[i].first == key) {
            m_memory.removeAt(i);
            break;
        }
    }
    m_memory.append({key, analysis});
    while (m_memory.size() > memoryLimit) {
        m_memory.removeFirst();
    }
}

// Null means the key is not held, while a pointer to an empty optional is a remembered failure.
// The pointer is valid only until m_memory changes.
const std::optional<KvoCachedAudioAnalysis>* KvoWaveformCache::_recall(const QString& key) const {
    for (const auto& entry : m_memory) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}
