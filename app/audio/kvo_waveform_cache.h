#pragma once

#include "kvo_cached_audio_analysis.h"
#include "kvo_waveform_source.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The analyses of audio files: in memory for the six most recently used files, on disk as one
// JSON file per file identity in the per-user cache folder. Runs on the UI thread; two loads of the
// same file share one extraction.
class KvoWaveformCache {
public:
    using PreviewCallback = std::function<void(const QList<double>&)>;

    explicit KvoWaveformCache(std::shared_ptr<KvoWaveformSource> source = {});
    ~KvoWaveformCache();
    KvoWaveformCache(const KvoWaveformCache&) = delete;
    KvoWaveformCache& operator=(const KvoWaveformCache&) = delete;

    // The one cache of the application, created at its first use.
    static KvoWaveformCache& instance();

    // The decoder of files that are not cached yet; without one, such files have no analysis.
    void setSource(std::shared_ptr<KvoWaveformSource> source);

    // The analysis of a file, from memory, the cache file or the decoder; none for a file that
    // cannot be analysed. onPreview waits with the extraction; the decoder delivers its waveform in
    // one piece, so it never receives a partial waveform.
    QCoro::Task<std::optional<KvoCachedAudioAnalysis>> loadAnalysis(QString path,
                                                                    PreviewCallback onPreview = {});
    // The waveform of loadAnalysis.
    QCoro::Task<std::optional<QList<double>>> load(QString path, PreviewCallback onPreview = {});
    // Whether an analysis (or a remembered failure) is in memory or a cache file exists.
    QCoro::Task<bool> isPrepared(QString path);

private:
    // One running extraction; every load of the same key waits for it.
    struct Flight {
        bool done = false;
        std::optional<KvoCachedAudioAnalysis> result;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct FlightAwaiter;

    static QString _cacheDirectory();
    static QString _cacheFile(const QString& key);
    QCoro::Task<> _runFlight(QString key, QString absolutePath, std::shared_ptr<Flight> flight);
    QCoro::Task<std::optional<KvoCachedAudioAnalysis>> _loadOrExtract(QString absolutePath, QString key);
    void _remember(const QString& key, const std::optional<KvoCachedAudioAnalysis>& analysis);
    const std::optional<KvoCachedAudioAnalysis>* _recall(const QString& key) const;

    std::shared_ptr<KvoWaveformSource> m_source;
    QHash<QString, std::shared_ptr<Flight>> m_inFlight;
    QList<QPair<QString, std::optional<KvoCachedAudioAnalysis>>> m_memory; // least recently used first
    QHash<QString, QList<PreviewCallback>> m_previewListeners;
};
