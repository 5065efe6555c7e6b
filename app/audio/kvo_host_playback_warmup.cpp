// The main-track warm-up: the current team's track and then every team's tracks are decoded into
// memory in the background, so that loading one into the main player costs no decoding; and the
// preparation of the current track (memory and waveform analysis) before it plays.
#include "kvo_host_playback.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "kvo_main_track_memory.h"
#include "kvo_waveform_cache.h"
#include "util/kvo_event_loop_turn.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <qcorofuture.h>

#include <exception>
#include <memory>
#include <vector>

namespace {

using Page = KvoHostPlayback;

bool sameCurrentTeam(const Page& page, const QString& teamId) {
    const std::optional<KvoTeam> team = page.host().playbackCurrentTeam();
    return team && team->id() == teamId;
}

// Logs how the analysis of the current team's track went once it is there (when it was not
// prepared before); false when the team changed meanwhile.
QCoro::Task<bool> reportMainTrackAnalysis(QPointer<Page> page, QString file, QString teamId, bool analysed,
                                          std::int64_t started,
                                          QCoro::Task<std::optional<KvoCachedAudioAnalysis>> analysing) {
    const std::optional<KvoCachedAudioAnalysis> analysis = co_await analysing;
    if (!page || !sameCurrentTeam(*page, teamId)) {
        co_return false;
    }
    if (!analysed) {
        const QString name = QFileInfo(file).fileName();
        if (!analysis) {
            page->host().playbackAppendLog(QStringLiteral("Audioanalyse nicht verfügbar: ") + name);
        } else {
            const std::int64_t elapsedMs = (page->clock().monotonicMicros() - started) / 1000;
            page->host().playbackAppendLog(
                QStringLiteral("Audioanalyse vorbereitet: %1 (%2 ms)").arg(name).arg(elapsedMs));
        }
    }
    co_return true;
}

QCoro::Task<> reportMainTrackAnalysisLater(QPointer<Page> page, QString file, QString teamId, bool analysed,
                                           std::int64_t started,
                                           QCoro::Task<std::optional<KvoCachedAudioAnalysis>> analysing) {
    co_await reportMainTrackAnalysis(std::move(page), std::move(file), std::move(teamId), analysed, started,
                                     std::move(analysing));
}

} // namespace

// The read behind _loadMainTrackIntoMemory: decodes the file (readable as it comes, through
// load->stream) and keeps it when nothing changed meanwhile (file, generation) and it fits into the
// memory limit.
QCoro::Task<> Page::readIntoMemory(QPointer<Page> page, QString file, QString identity, int generation,
                                   std::shared_ptr<KvoMainTrackMemoryLoad> load) {
    const std::int64_t started = page->clock().monotonicMicros();
    KvoPcmPtr pcm;
    QString failure;
    bool cancelled = false;
    try {
        const KvoAudioFormat format = page->audioEngine().format();
        // What the decode holds counts against the memory still free, whatever the file states:
        // past it the decode becomes a window (which the main player may go on with) and is not kept.
        const std::int64_t freeBytes =
            page->_mainTrackMemoryLimitBytes - kvoMainTrackMemoryBytes(page->_mainTrackMemory);
        load->stream = page->_mainTrackDecode
                           ? page->_mainTrackDecode(file, format, load->cancel)
                           : page->audioEngine().decoder().decodePcmStream(
                                 file, format, load->cancel, page->_mainTrackMemoryLimitBytes, freeBytes);
        const KvoPcmStreamPtr stream = load->stream;
        // A track that states more than the memory still holds would not be kept: its decode stops
        // as soon as that is known. One that states more than the whole memory holds plays from its
        // file from now on.
        co_await stream->whenReadable(1);
        if (page && stream != page->_mainTrackStream &&
            kvoMainTrackExceedsMemory(*stream, page->_mainTrackMemoryLimitBytes -
                                                   kvoMainTrackMemoryBytes(page->_mainTrackMemory))) {
            load->cancel.cancel();
            if (kvoMainTrackExceedsMemory(*stream, page->_mainTrackMemoryLimitBytes) &&
                !page->_mainTracksPastMemory.contains(identity)) {
                page->_mainTracksPastMemory.insert(identity);
                const std::int64_t statedBytes =
                    stream->expectedFrames() * stream->format().channels * static_cast<std::int64_t>(sizeof(float));
                page->host().playbackAppendLog(
                    QStringLiteral("Hauptlied passt nicht in den Arbeitsspeicher (%1 MB) und wird von der Datei "
                                   "abgespielt: %2")
                        .arg(kvoMebibytesText(statedBytes), QFileInfo(file).fileName()));
            }
        }
        co_await stream->whenSettled();
        if (stream->outgrewStatedLength() && stream->status() == KvoPcmStream::Status::running) {
            // Longer than the file states and than the memory free: not kept. The main player may go
            // on playing from its window; otherwise the decode stops now.
            if (page) {
                if (stream != page->_mainTrackStream) {
                    load->cancel.cancel();
                }
                // Whether it would fit the whole memory is not known: it plays from its file from now on.
                page->_noteMainTrackLongerThanStated(file, *stream, true);
            }
            cancelled = true;
        } else {
            co_await stream->whenEnded();
            if (stream->status() == KvoPcmStream::Status::finished) {
                pcm = stream->result();
            } else {
                cancelled = stream->failureKind() == KvoAudioErrorKind::cancelled;
                failure = stream->failureMessage();
            }
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    bool stored = false;
    if (page) {
        if (!pcm) {
            if (!cancelled && generation == page->_mainTrackMemoryGeneration) {
                page->host().playbackAppendLog(
                    QStringLiteral("Hauptlied konnte nicht in den Arbeitsspeicher geladen werden: ") +
                    failure);
            }
        } else {
            const QFileInfo info(file);
            KvoMainTrackMemoryEntry entry{pcm, info.size()};
            const bool unchanged = info.isFile() && kvoMainTrackMemoryIdentity(info) == identity;
            const bool fits = kvoMainTrackMemoryBytes(page->_mainTrackMemory) + entry.bytes() <=
                              page->_mainTrackMemoryLimitBytes;
            if (unchanged && generation == page->_mainTrackMemoryGeneration && fits) {
                page->_mainTrackMemory.insertOrAssign(identity, entry);
                const std::int64_t elapsedMs = (page->clock().monotonicMicros() - started) / 1000;
                page->host().playbackAppendLog(
                    QStringLiteral("Hauptlied im Arbeitsspeicher: %1 (%2 MB, %3 ms)")
                        .arg(info.fileName(), kvoMebibytesText(entry.bytes()))
                        .arg(elapsedMs));
                stored = true;
            }
        }
        if (auto* current = page->_mainTrackMemoryLoads.find(identity); current && *current == load) {
            page->_mainTrackMemoryLoads.remove(identity);
        }
    }
    load->result = stored;
    load->done->complete();
}

void Page::_noteMainTrackLongerThanStated(const QString& file, const KvoPcmStream& stream, bool pastWholeMemory) {
    const QFileInfo info(file);
    const QString identity = kvoMainTrackMemoryIdentity(info);
    if (pastWholeMemory) {
        _mainTracksPastMemory.insert(identity);
    }
    if (_mainTracksLongerThanStated.contains(identity)) {
        return;
    }
    _mainTracksLongerThanStated.insert(identity);
    const std::int64_t frameBytes = stream.format().channels * static_cast<std::int64_t>(sizeof(float));
    m_host->playbackAppendLog(
        QStringLiteral("Hauptlied ist länger als angegeben (angegeben %1 MB, schon %2 MB dekodiert) und wird nicht "
                       "im Arbeitsspeicher gehalten: %3")
            .arg(kvoMebibytesText(stream.expectedFrames() * frameBytes),
                 kvoMebibytesText(stream.availableFrames() * frameBytes), info.fileName()));
}

bool Page::_isMainTrackPastMemory(const QString& file) const {
    const QFileInfo info(file);
    return info.isFile() && _mainTracksPastMemory.contains(kvoMainTrackMemoryIdentity(info));
}

KvoPcmStreamPtr Page::_startMainTrackFileDecode(const QString& file) {
    _mainTrackFileDecodeCancel.cancel();
    _mainTrackFileDecodeCancel = KvoCancelToken{};
    const KvoAudioFormat format = m_audioEngine->format();
    // A track past the memory limit plays from a window of its decode; one known to be longer than
    // its file states and than the memory from the start (its decode finds the real length).
    const QString identity = kvoMainTrackMemoryIdentity(QFileInfo(file));
    const bool longer = _mainTracksLongerThanStated.contains(identity) && _mainTracksPastMemory.contains(identity);
    KvoPcmStreamPtr stream = _mainTrackDecode ? _mainTrackDecode(file, format, _mainTrackFileDecodeCancel)
                                              : m_audioEngine->decoder().decodePcmStream(
                                                    file, format, _mainTrackFileDecodeCancel,
                                                    _mainTrackMemoryLimitBytes, longer ? 0 : -1);
    return stream;
}

bool Page::_isMainTrackInMemory(const QString& file) const {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() <= 0) {
        return false;
    }
    const KvoMainTrackMemoryEntry* entry = _mainTrackMemory.find(kvoMainTrackMemoryIdentity(info));
    return entry && entry->pcm && entry->fileSize == info.size();
}

QCoro::Task<bool> Page::_loadMainTrackIntoMemory(QString file) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0) {
        co_return false;
    }
    if (_isMainTrackInMemory(file)) {
        co_return true;
    }
    std::shared_ptr<KvoMainTrackMemoryLoad> load = _startMainTrackMemoryLoad(file);
    if (!load) {
        co_return false;
    }
    auto waiting = KvoCompletion::wait(load->done);
    co_await waiting;
    co_return load->result;
}

std::shared_ptr<KvoMainTrackMemoryLoad> Page::_startMainTrackMemoryLoad(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0) {
        return {};
    }
    const QString identity = kvoMainTrackMemoryIdentity(info);
    if (auto* running = _mainTrackMemoryLoads.find(identity)) {
        return *running;
    }
    if (_mainTracksPastMemory.contains(identity)) {
        return {};
    }
    // Nothing more is decoded once the memory is full.
    if (kvoMainTrackMemoryBytes(_mainTrackMemory) >= _mainTrackMemoryLimitBytes) {
        return {};
    }
    auto load = std::make_shared<KvoMainTrackMemoryLoad>();
    _mainTrackMemoryLoads.insertOrAssign(identity, load);
    readIntoMemory(QPointer<Page>(this), file, identity, _mainTrackMemoryGeneration, load);
    return load;
}

KvoPcmStreamPtr Page::_startableMainTrackStream(const QString& file) const {
    const QFileInfo info(file);
    if (!info.isFile()) {
        return {};
    }
    const auto* running = _mainTrackMemoryLoads.find(kvoMainTrackMemoryIdentity(info));
    if (!running || !(*running)->stream) {
        return {};
    }
    const KvoPcmStreamPtr& stream = (*running)->stream;
    if (!kvoMainTrackMayStream(*stream, m_audioEngine->format(), kvoMainTrackMemoryBytes(_mainTrackMemory),
                               _mainTrackMemoryLimitBytes)) {
        return {};
    }
    return stream;
}

QCoro::Task<bool> Page::_prepareCurrentMainTrackAudio(bool announceWait) {
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    if (!team) {
        co_return false;
    }
    // A track missing from the start (or none at all) says so as one that cannot be decoded does,
    // and leaves no length of the track before it; a start tells it again.
    const std::optional<QString> file =
        team->track().trimmed().isEmpty() ? std::nullopt : _playbackTrackFile(team->track());
    if (!file) {
        _reportMainTrackNotFound(team->track(), announceWait);
        co_return false;
    }
    const QString teamId = team->id();
    QPointer<Page> self(this);
    const bool inMemory = _isMainTrackInMemory(*file);
    const bool analysed = co_await waveformCache().isPrepared(*file);
    if (!self || !sameCurrentTeam(*this, teamId)) {
        co_return false;
    }
    // A track that never fits into the memory, or one the main player holds already, plays from its
    // file: nothing is waited for.
    const bool fromFile = !inMemory && (_isMainTrackPastMemory(*file) || m_state._loadedMainPath == file);
    if (announceWait && m_host->playbackMounted() && !fromFile && (!inMemory || !analysed)) {
        m_host->playbackShowNotice(kvoMainTrackWaitNotice, false);
    }
    // The analysis is loaded while the track is decoded into memory: both run on workers.
    const std::int64_t analysisStarted = m_clock.monotonicMicros();
    QCoro::Task<std::optional<KvoCachedAudioAnalysis>> analysing = waveformCache().loadAnalysis(*file);
    if (fromFile) {
        m_host->playbackStartUnawaited(
            reportMainTrackAnalysisLater(self, *file, teamId, analysed, analysisStarted, std::move(analysing)),
            QStringLiteral("Audioanalyse nicht verfügbar: "));
        co_return true;
    }
    if (announceWait && !inMemory) {
        // A long track starts once its first quarter second is decoded; the rest is decoded into memory
        // meanwhile, and the analysis is reported when it is there.
        if (const std::shared_ptr<KvoMainTrackMemoryLoad> load = _startMainTrackMemoryLoad(*file);
            load && load->stream) {
            const KvoPcmStreamPtr stream = load->stream;
            co_await stream->whenReadable(
                kvoMsToFrames(kvoMainTrackStreamStartMs, m_audioEngine->format().sampleRate));
            if (!self || !sameCurrentTeam(*this, teamId)) {
                co_return false;
            }
            if (_startableMainTrackStream(*file) == stream) {
                m_host->playbackStartUnawaited(reportMainTrackAnalysisLater(self, *file, teamId, analysed,
                                                                            analysisStarted,
                                                                            std::move(analysing)),
                                               QStringLiteral("Audioanalyse nicht verfügbar: "));
                co_return true;
            }
        }
    }
    const bool loaded = co_await _loadMainTrackIntoMemory(*file);
    if (!self || !sameCurrentTeam(*this, teamId)) {
        co_return false;
    }
    if (!loaded) {
        m_host->playbackAppendLog(
            QStringLiteral("Hauptlied wird ersatzweise direkt von der Datei abgespielt: ") +
            QFileInfo(*file).fileName());
        if (announceWait) {
            // The start plays from the file at once; the analysis is reported when it is there.
            m_host->playbackStartUnawaited(reportMainTrackAnalysisLater(self, *file, teamId, analysed,
                                                                        analysisStarted, std::move(analysing)),
                                           QStringLiteral("Audioanalyse nicht verfügbar: "));
            co_return true;
        }
    } else if (m_host->playbackMounted() && !m_state._loadedMainPath && !m_state._mainPlaying) {
        // Nothing is loaded yet: the decoded track already tells the deck its length.
        const KvoMainTrackMemoryEntry* entry =
            _mainTrackMemory.find(kvoMainTrackMemoryIdentity(QFileInfo(*file)));
        if (entry && entry->pcm && entry->pcm->durationMs() * 1000 != m_state._mainDuration) {
            m_state._mainDuration = entry->pcm->durationMs() * 1000;
            m_host->playbackRebuild();
        }
    }
    co_return co_await reportMainTrackAnalysis(self, *file, teamId, analysed, analysisStarted,
                                               std::move(analysing));
}

QCoro::Task<> Page::_warmAllMainTracksInBackground() {
    if (_mainTrackWarmupPaused || _stagePlaybackActive()) {
        co_return;
    }
    if (_mainTrackWarmupRunning) {
        _mainTrackWarmupRerun = true;
        if (std::shared_ptr<KvoCompletion> running = _mainTrackWarmupCompleter) {
            auto waiting = KvoCompletion::wait(std::move(running));
            co_await waiting;
        }
        co_return;
    }
    QPointer<Page> self(this);
    _mainTrackWarmupRunning = true;
    const std::shared_ptr<KvoCompletion> completer = KvoCompletion::create();
    _mainTrackWarmupCompleter = completer;
    try {
        do {
            _mainTrackWarmupRerun = false;
            const QStringList paths =
                kvoAllMainTrackPaths(m_host->playbackTeams(), m_host->playbackCurrentTeam());
            const QString signature = kvoMainTrackWarmupSignature(paths);
            if (signature.isEmpty() || signature == _mainTrackWarmupSignature) {
                continue;
            }
            const int generation = _mainTrackMemoryGeneration;
            const std::int64_t started = m_clock.monotonicMicros();
            QSet<QString> wanted;
            int unavailable = 0;
            bool reachedEnd = true;
            for (const QString& reference : paths) {
                if (_mainTrackWarmupPaused || _stagePlaybackActive()) {
                    reachedEnd = false;
                    break;
                }
                const std::optional<QString> file = _playbackTrackFile(reference);
                if (!file) {
                    ++unavailable;
                    continue;
                }
                const QFileInfo info(*file);
                if (!info.isFile() || info.size() < 1) {
                    ++unavailable;
                    continue;
                }
                wanted.insert(kvoMainTrackMemoryIdentity(info));
                const bool held = co_await _loadMainTrackIntoMemory(*file);
                if (!self) {
                    co_return;
                }
                co_await kvoYieldToEventLoop(*this);
                if (!self) {
                    co_return;
                }
                // A start meanwhile stopped the read: the pass is not complete, even after its last path.
                if (!held && (_mainTrackWarmupPaused || _stagePlaybackActive())) {
                    reachedEnd = false;
                    break;
                }
                if (!held) {
                    ++unavailable;
                }
            }
            if (reachedEnd && generation == _mainTrackMemoryGeneration) {
                _mainTrackMemory.removeIf(
                    [&wanted](const auto& entry) { return !wanted.contains(entry.first); });
                _mainTrackWarmupSignature = signature;
                const std::int64_t elapsedMs = (m_clock.monotonicMicros() - started) / 1000;
                QString line = QStringLiteral("Hauptlieder im Arbeitsspeicher: %1/%2, %3 MB (%4 ms)")
                                   .arg(_mainTrackMemory.size())
                                   .arg(paths.size())
                                   .arg(kvoMebibytesText(kvoMainTrackMemoryBytes(_mainTrackMemory)))
                                   .arg(elapsedMs);
                if (unavailable > 0) {
                    line += QStringLiteral(", %1 nicht verfügbar").arg(unavailable);
                }
                m_host->playbackAppendLog(line);
            }
        } while (_mainTrackWarmupRerun && !_mainTrackWarmupPaused && !_stagePlaybackActive());
    } catch (const std::exception& error) {
        if (self) {
            m_host->playbackAppendLog(QStringLiteral("Hauptlieder konnten nicht vorbereitet werden: ") +
                                      QString::fromUtf8(error.what()));
        }
    }
    if (self) {
        _mainTrackWarmupRunning = false;
        if (_mainTrackWarmupCompleter == completer) {
            _mainTrackWarmupCompleter.reset();
        }
    }
    completer->complete();
}

QCoro::Task<> Page::_stopMainTrackWarmupForPlayback() {
    _mainTrackWarmupPaused = true;
    _mainTrackWarmupRerun = false;
    // A decode of another team's track would hold up the start; the current track's goes on.
    std::optional<QString> keep;
    if (const std::optional<KvoTeam> team = m_host->playbackCurrentTeam()) {
        if (const std::optional<QString> file = _playbackTrackFile(team->track())) {
            keep = kvoMainTrackMemoryIdentity(QFileInfo(*file));
        }
    }
    std::vector<std::shared_ptr<KvoCompletion>> cancelled;
    for (const auto& [identity, load] : _mainTrackMemoryLoads.entries()) {
        // The decode the main player plays from goes on in any case.
        if (identity != keep && !(load->stream && load->stream == _mainTrackStream)) {
            load->cancel.cancel();
            cancelled.push_back(load->done);
        }
    }
    // A running pass starts no further read. The start waits only until the cancelled reads have
    // let go of their memory: a read that goes on (the current track's, or the one playing) keeps
    // its result for the memory whether the pass still waits for it or not, and the start shares it.
    for (std::shared_ptr<KvoCompletion>& done : cancelled) {
        auto waiting = KvoCompletion::wait(std::move(done));
        co_await waiting;
    }
}

void Page::_resumeMainTrackWarmupAfterPlayback() {
    _mainTrackWarmupPaused = false;
    if (!_stagePlaybackActive() && !m_host->playbackTeams().isEmpty()) {
        m_host->playbackStartUnawaited(_warmAllMainTracksInBackground(),
                                       QStringLiteral("Hauptlieder konnten nicht vorbereitet werden: "));
    }
}

void Page::_clearMainTrackMemory() {
    ++_mainTrackMemoryGeneration;
    for (const auto& [identity, load] : _mainTrackMemoryLoads.entries()) {
        // The decode the main player plays from goes on; its result is no longer kept.
        if (!(load->stream && load->stream == _mainTrackStream)) {
            load->cancel.cancel();
        }
    }
    _mainTrackMemory.clear();
    _mainTrackMemoryLoads.clear();
    _mainTrackWarmupRerun = false;
    _mainTrackWarmupSignature.clear();
}

QCoro::Task<> Page::_precacheCurrentTeamAudio() {
    if (m_host->playbackTeams().isEmpty() || _stagePlaybackActive()) {
        co_return;
    }
    QPointer<Page> self(this);
    const bool prepared = co_await _prepareCurrentMainTrackAudio();
    if (self && prepared) {
        co_await _warmAllMainTracksInBackground();
    }
}

QCoro::Task<> Page::_preloadCurrentTeamTracks() {
    QPointer<Page> self(this);
    const bool prepared = co_await _prepareCurrentMainTrackAudio();
    if (!self || !prepared) {
        co_return;
    }
    co_await _ensureMainTrackLoaded();
    if (!self) {
        co_return;
    }
    co_await _ensureCzTrackLoaded();
    if (!self) {
        co_return;
    }
    m_host->playbackStartUnawaited(_warmAllMainTracksInBackground(),
                                   QStringLiteral("Hauptlieder konnten nicht vorbereitet werden: "));
}
