// The four players, the idle guard, the main-track load through the transport gate, the
// main volume, the transport trace, and the main and cut transport operations.
#include "kvo_host_playback.h"
#include "main/kvo_task_failure_texts.h"
#include "util/kvo_task_failure.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_player_state.h"
#include "kvo_main_track_memory.h"
#include "kvo_playback_rules.h"
#include "kvo_transport_trace.h"
#include "model/kvo_cut_identity.h"
#include "model/kvo_team_field_markers.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Puts the deck's flags together with two facts the state does not hold: a running cut capture,
// which the host knows, and the starts that were accepted but have not yet set a playing flag.
KvoPlaybackActivity activityOf(const KvoHostPlaybackState& state, bool cutCaptureRunning,
                               int startsInProgress) {
    KvoPlaybackActivity activity;
    activity.mainPlaying = state._mainPlaying;
    activity.extraTrackPlaying = state._extraTrackPlaying;
    activity.czPlaying = state._isCzPlaying;
    activity.specialPlaying = state._specialPlaying;
    activity.cutCaptureRunning = cutCaptureRunning;
    activity.cutActive = state._activeCutIndex.has_value();
    activity.extraTrackActive = state._activeExtraTrackId.has_value();
    activity.startsInProgress = startsInProgress;
    return activity;
}

// The players report and take milliseconds, while the playback state keeps microseconds: 1500 ms
// are stored as 1 500 000.
KvoMicros msToMicros(std::int64_t ms) {
    return ms * 1000;
}

// A failure of the file as the deck and the remotes show it: naming the file by its track
// reference or its file name, not by the host's folders.
QString sharedTrackError(const KvoHostPlaybackHost& host, const QString& text, const QString& file) {
    return kvoTrackErrorNaming(text, file, kvoSharedTrackName(host.playbackRelativeTrackPath(file)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life of the playback

KvoHostPlayback::KvoHostPlayback(KvoHostPlaybackDeps deps, std::unique_ptr<KvoHostPlaybackHost> host,
                                 QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_preferences(deps.preferences), m_random(deps.random),
      m_waveformCache(deps.waveformCache), m_channels(deps.channels), m_host(std::move(host)) {
    // m_audioEngine is the pointer used from here on; m_ownedAudioEngine is filled only when no
    // engine was handed in. So releasePlayers destroys just an engine made here and leaves a given
    // one to its owner.
    m_audioEngine = deps.audioEngine;
    if (!m_audioEngine) {
        m_ownedAudioEngine = KvoAudioEngine::createDefault();
        m_audioEngine = m_ownedAudioEngine.get();
    }
    _mainPlayer = m_audioEngine->createPlayer(QStringLiteral("main"));
    _extraTrackPlayer = m_audioEngine->createPlayer(QStringLiteral("extra"));
    _cadenzoPlayer = m_audioEngine->createPlayer(QStringLiteral("cadenzo"));
    _hostSpecialPlayer = m_audioEngine->createPlayer(QStringLiteral("special"));
    // The zero point of the trace: _traceTransport subtracts it, so its times count from the
    // construction of the playback.
    _transportStopwatch = m_clock.monotonicMicros();
    _transportTraceEnabled = qgetenv("KVO_TRANSPORT_TRACE") == QByteArrayLiteral("1");
}

// Players that were released before are no problem here, because releasePlayers returns early once
// they are gone.
KvoHostPlayback::~KvoHostPlayback() {
    releasePlayers();
}

// The signals are connected before the configuration starts, so a report the players send during
// it already finds its handler. The configuration runs on unawaited, and its failure goes to the
// log.
void KvoHostPlayback::setUp() {
    _wireAudioPlayers();
    m_host->playbackStartUnawaited(_configureAudioPlayers(),
                                   QStringLiteral("Audio-Player konnten nicht eingerichtet werden: "));
    _setUpAnalyzerBridge();
}

// Ends the background work around the main track: the file decode, the analyzer bridge and the
// decoded tracks in memory. The players stay usable until disposePlayers or releasePlayers.
void KvoHostPlayback::dispose() {
    _mainTrackFileDecodeCancel.cancel();
    _disposeAnalyzerBridge();
    _clearMainTrackMemory();
}

void KvoHostPlayback::disposePlayers() {
    // The handlers are cut off first. Otherwise the state reports of players being released would
    // still change the deck and start pushes.
    for (const QMetaObject::Connection& subscription : std::as_const(_playerSubscriptions)) {
        QObject::disconnect(subscription);
    }
    _playerSubscriptions.clear();
    // Released, not destroyed: operations that are still under way may touch them and then find
    // them inert.
    for (KvoAudioPlayer* player :
         {_mainPlayer.get(), _extraTrackPlayer.get(), _cadenzoPlayer.get(), _hostSpecialPlayer.get()}) {
        m_host->playbackStartUnawaited(player->dispose(),
                                       QStringLiteral("Audio-Player konnte nicht freigegeben werden: "));
    }
}

void KvoHostPlayback::releasePlayers() {
    _mainTrackFileDecodeCancel.cancel();
    // The missing main player marks a release that has already happened, so a second call, such as
    // the destructor's, does nothing more than cancel the decode again.
    if (!_mainPlayer) {
        return;
    }
    // Operations that still wait for a player run on now, while the page is whole; left to the
    // engine's end they would find the players (or the page) gone.
    for (KvoAudioPlayer* player :
         {_mainPlayer.get(), _extraTrackPlayer.get(), _cadenzoPlayer.get(), _hostSpecialPlayer.get()}) {
        player->abandon();
    }
    // All four are abandoned before the first is destroyed: an operation that runs on during
    // abandon may use a different player, which must still exist. The own engine goes last, after
    // the players it created.
    _mainPlayer.reset();
    _extraTrackPlayer.reset();
    _cadenzoPlayer.reset();
    _hostSpecialPlayer.reset();
    m_ownedAudioEngine.reset();
}

// ---------------------------------------------------------------------------------------------
// Players and their streams

QCoro::Task<> KvoHostPlayback::_configureAudioPlayers() {
    // The players are set one after the other; an exception ends this task and reaches the log
    // through setUp.
    co_await _mainPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _extraTrackPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _cadenzoPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _hostSpecialPlayer->setReleaseMode(KvoReleaseMode::stop);
}

// Carries the players' reports into m_state, the page and the pushes. The state handlers act only
// when the playing flag really changes, so a report that follows an operation's own commit causes
// no second rebuild. Each connection is kept in _playerSubscriptions, which disposePlayers needs
// to undo them.
void KvoHostPlayback::_wireAudioPlayers() {
    KvoAudioPlayer* main = _mainPlayer.get();
    KvoAudioPlayer* extra = _extraTrackPlayer.get();
    KvoAudioPlayer* cadenzo = _cadenzoPlayer.get();
    KvoAudioPlayer* special = _hostSpecialPlayer.get();
    auto push = [this]() {
        m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
    };

    // Why a file of the other players plays from its file (the main track tells it itself).
    _playerSubscriptions << connect(m_audioEngine, &KvoAudioEngine::sourcePlaysFromFile, this,
                                    [this](const QString& playerId, const QString& path, std::int64_t statedBytes,
                                           std::int64_t decodedBytes, bool longerThanStated) {
                                        m_host->playbackAppendLog(kvoSourcePlaysFromFileText(
                                            playerId, QFileInfo(path).fileName(), statedBytes, decodedBytes,
                                            longerThanStated));
                                    });

    // State streams.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::stateChanged, this,
                                    [this, push](KvoPlayerState state) {
                                        KvoJson extraKeys = KvoJson::object();
                                        extraKeys["reportedState"] = kvoToUtf8(kvoPlayerStateName(state));
                                        // Traced before the mounted test, so reports that arrive
                                        // while the page is not on screen appear in the trace too.
                                        _traceTransport(QStringLiteral("player.state"), extraKeys);
                                        if (!m_host->playbackMounted()) {
                                            return;
                                        }
                                        const bool playing = state == KvoPlayerState::playing;
                                        // Only playing or not playing matters to the deck: a
                                        // change from paused to stopped leaves the flag false and
                                        // costs neither a rebuild nor a push.
                                        if (playing != m_state._mainPlaying) {
                                            m_state._mainPlaying = playing;
                                            m_host->playbackRebuild();
                                            push();
                                        }
                                    });
    _playerSubscriptions << connect(
        extra, &KvoAudioPlayer::stateChanged, this, [this, push](KvoPlayerState state) {
            const bool playing = state == KvoPlayerState::playing;
            if (m_host->playbackMounted() && playing != m_state._extraTrackPlaying) {
                m_state._extraTrackPlaying = playing;
                m_host->playbackRebuild();
                push();
            }
        });
    _playerSubscriptions << connect(
        cadenzo, &KvoAudioPlayer::stateChanged, this, [this, push](KvoPlayerState state) {
            if (!m_host->playbackMounted()) {
                return;
            }
            const bool playing = state == KvoPlayerState::playing;
            if (playing && !_czPlayAllowed) {
                // A count track that starts by itself is stopped at once.
                const QString stopFailure = QStringLiteral("Count-Track konnte nicht gestoppt werden: ");
                m_host->playbackStartUnawaited(_cadenzoPlayer->pause(), stopFailure);
                m_host->playbackStartUnawaited(_cadenzoPlayer->seek(0), stopFailure);
                // The deck is corrected only if it already showed the count track as running. The
                // handler returns before the normal path, so this unwanted start is never shown or
                // pushed as playing.
                if (m_state._isCzPlaying) {
                    m_state._isCzPlaying = false;
                    m_state._czPosition = 0;
                    m_host->playbackRebuild();
                }
                return;
            }
            if (playing != m_state._isCzPlaying) {
                m_state._isCzPlaying = playing;
                m_host->playbackRebuild();
                push();
            }
        });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::stateChanged, this,
                                    [this, push](KvoPlayerState state) {
                                        const bool playing = state == KvoPlayerState::playing;
                                        if (m_host->playbackMounted() && playing != m_state._specialPlaying) {
                                            m_state._specialPlaying = playing;
                                            m_host->playbackRebuild();
                                            push();
                                        }
                                    });

    // Position then duration of each player.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        if (_transportTraceEnabled) {
            const int second = static_cast<int>(ms / 1000);
            // At most one line for each change of the second: 1000 to 1999 ms all give 1, so only
            // the first of them is traced. A jump back changes the second as well and is traced.
            if (second != _lastTracedPositionSecond) {
                _lastTracedPositionSecond = second;
                KvoJson extraKeys = KvoJson::object();
                extraKeys["reportedPositionMs"] = ms;
                _traceTransport(QStringLiteral("player.position"), extraKeys);
            }
        }
        if (m_host->playbackMounted()) {
            m_state._mainPosition = msToMicros(ms);
            m_host->playbackPositionsMoved();
        }
        // A cut has no timer of its own; the main player's position reports end it. The index and
        // the end must both be set, so ordinary playback and a cut without an end run on to the
        // completion signal.
        if (m_state._activeCutIndex && m_state._activeCutEnd &&
            kvoCutEndReached(ms, *m_state._activeCutEnd)) {
            m_host->playbackStartUnawaited(_finishActiveCut(),
                                           QStringLiteral("Cut konnte nicht beendet werden: "));
        }
        m_host->playbackPushStateThrottled();
    });
    _playerSubscriptions << connect(main, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        if (m_host->playbackMounted()) {
            m_state._mainDuration = msToMicros(ms);
            m_host->playbackRebuild();
        }
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        // Stored before the mark is checked, because _markExtraTrackPlayedIfNeeded reads the
        // position from the state and not from the signal.
        m_state._extraTrackPosition = msToMicros(ms);
        m_host->playbackPositionsMoved();
        _markExtraTrackPlayedIfNeeded();
        m_host->playbackPushStateThrottled();
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        m_state._extraTrackDuration = msToMicros(ms);
        m_host->playbackRebuild();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        if (m_host->playbackMounted()) {
            m_state._czPosition = msToMicros(ms);
            m_host->playbackPositionsMoved();
        }
        m_host->playbackPushStateThrottled();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        if (m_host->playbackMounted()) {
            m_state._czDuration = msToMicros(ms);
            m_host->playbackRebuild();
        }
    });
    // These two only store the values; a rebuild or push has to come from elsewhere, for instance
    // from the special player's state handler.
    _playerSubscriptions << connect(special, &KvoAudioPlayer::positionChanged, this,
                                    [this](std::int64_t ms) { m_state._specialPosition = msToMicros(ms); });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::durationChanged, this,
                                    [this](std::int64_t ms) { m_state._specialDuration = msToMicros(ms); });

    // Completion streams.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::completed, this, [this, push]() {
        // Length and capture are read before anything is reset. A running capture must end at the
        // track's end, and the position in the state is 0 by then: with a track of 180 s, the
        // capture gets 180 000 000 as its end.
        const KvoMicros duration = m_state._mainDuration;
        const std::optional<KvoMicros> capture = m_host->playbackCutCaptureStart();
        if (m_host->playbackMounted()) {
            m_state._mainPlaying = false;
            m_state._mainPosition = 0;
            m_state._activeCutIndex.reset();
            m_state._activeCutStart.reset();
            m_state._activeCutEnd.reset();
            _setMainLiveAnalyzerBands({});
            _smoothedAnalyzerBands.clear();
            m_host->playbackRebuild();
        }
        const QString analyzerFailure = QStringLiteral("Spectrum Analyzer: ");
        m_host->playbackStartUnawaited(_pauseLinuxSpectrumAnalyzer(), analyzerFailure);
        m_host->playbackStartUnawaited(_seekLinuxSpectrumAnalyzer(0), analyzerFailure);
        m_host->playbackStartUnawaited(_mainPlayer->seek(0),
                                       QStringLiteral("Hauptlied konnte nicht zurückgesetzt werden: "));
        if (capture) {
            // False for pausePlayback, because the track has ended by itself and there is nothing
            // left to pause.
            m_host->playbackStartUnawaited(m_host->playbackFinishCutCapture(duration, false),
                                           QStringLiteral("Cut-Aufnahme konnte nicht beendet werden: "));
        }
        push();
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::completed, this, [this, push]() {
        // The last position report may lie short of the end, so the full length is put in for the
        // played check. That check returns early without the playing flag and the active id, which
        // is why both are cleared only after it.
        m_state._extraTrackPosition = m_state._extraTrackDuration;
        _markExtraTrackPlayedIfNeeded();
        m_state._extraTrackPlaying = false;
        m_state._extraTrackPosition = 0;
        m_state._activeExtraTrackId.reset();
        m_host->playbackRebuild();
        m_host->playbackStartUnawaited(_extraTrackPlayer->seek(0),
                                       QStringLiteral("Zusatzlied konnte nicht zurückgesetzt werden: "));
        push();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::completed, this, [this]() {
        m_host->playbackStartUnawaited(_handleCadenzoComplete(), QStringLiteral("Count-Track-Ende: "));
    });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::completed, this, [this]() {
        m_host->playbackStartUnawaited(_handleHostSpecialComplete(), QStringLiteral("Trainingslied-Ende: "));
    });
}

// The test the start methods make before they begin. They have to ask before raising
// _playbackStartsInProgress, or they would count their own start as activity. Besides the state it
// takes in the host's cut capture.
bool KvoHostPlayback::_stagePlaybackActive() const {
    return !kvoPlaybackIdle(
        activityOf(m_state, m_host->playbackCutCaptureStart().has_value(), _playbackStartsInProgress));
}

// An extra track alone does not hold up a team edit. A running cut does, since it plays on the
// main player and sets _mainPlaying.
bool KvoHostPlayback::_teamEditRefusedByPlayback() const {
    return m_state._mainPlaying || m_state._isCzPlaying || m_state._specialPlaying;
}

// Wider than the playing flags: a cut that was paused without a reset, or an extra track that is
// only cued, counts as busy through its index or id. Starts in progress and a cut capture are not
// asked for here.
bool KvoHostPlayback::_pellarPlaybackBusy() const {
    return m_state._mainPlaying || m_state._extraTrackPlaying || m_state._isCzPlaying ||
           m_state._specialPlaying || m_state._activeCutIndex.has_value() ||
           m_state._activeExtraTrackId.has_value();
}

void KvoHostPlayback::_markHostPlaybackActivity() {
    _lastHostPlaybackActivity = m_clock.nowMicros();
}

std::optional<QString> KvoHostPlayback::_playbackTrackFile(const QString& reference) {
    return m_host->playbackResolveFileNow(reference);
}

// ---------------------------------------------------------------------------------------------
// Main-track load

QCoro::Task<bool> KvoHostPlayback::_ensureMainTrackLoaded() {
    // The track reference is taken now, not when the gate lets the load run. Without a team it is
    // empty, and the load ends as a track not found.
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    return _ensureMainTrackPathLoaded(team ? std::optional<QString>(team->track()) : std::nullopt);
}

// Makes the next load do its full work, since that compares the file with _loadedMainPath. While
// the main track still plays, its position and length stay, because they describe the sound that
// is running.
void KvoHostPlayback::_forgetLoadedMainTrack() {
    m_state._loadedMainPath.reset();
    m_state._mainTrackError.reset();
    if (!m_state._mainPlaying) {
        m_state._mainPosition = 0;
        m_state._mainDuration = 0;
    }
}

QCoro::Task<bool> KvoHostPlayback::_ensureMainTrackPathLoaded(std::optional<QString> reference) {
    // The closure owns the reference, so it stays valid when the gate runs the load after this
    // call has returned.
    return _mainTransportGate.runLoad(
        [this, reference = std::move(reference)]() { return _ensureMainTrackPathLoadedNow(reference); });
}

// Stops the player, picks one of three sources (decoded memory, a decode already running, a new
// decode of the file), rewinds, sets the volume and only then records the path. Failures are
// logged and shown here; callers get false and need not report them again.
QCoro::Task<bool> KvoHostPlayback::_ensureMainTrackPathLoadedNow(std::optional<QString> reference) {
    KvoJson beginKeys = KvoJson::object();
    beginKeys["resetPosition"] = true;
    _traceTransport(QStringLiteral("load.begin"), beginKeys);
    const std::optional<QString> file = reference ? _playbackTrackFile(*reference) : std::nullopt;
    if (!file) {
        // True: a load that was asked for tells a missing track again, even when the deck already
        // shows the same text.
        _reportMainTrackNotFound(reference.value_or(QString()), true);
        co_return false;
    }
    // For the file already loaded nothing is touched, not even the position. That lets
    // _startMainPlayback go on where the track was paused, say at 42 s, and lets a seek skip the
    // whole load.
    if (m_state._loadedMainPath != file) {
        QPointer<KvoHostPlayback> self(this);
        // A playback that made its own engine releases its players before the engine, whose end
        // resumes this load: then the players are gone although the playback is still there.
        const auto gone = [&self, this] { return !self || !_mainPlayer; };
        // The outcome is carried out of the try block, so that the existence of the playback is
        // tested once before any member is used.
        QString failure;
        bool released = false;
        try {
            _traceTransport(QStringLiteral("load.stop"));
            co_await _mainPlayer->stop();
            if (gone()) {
                co_return false;
            }
            _traceTransport(QStringLiteral("load.setSource"));
            // The decode of the track loaded before from its file is not needed any more.
            _mainTrackFileDecodeCancel.cancel();
            // A track the warm-up holds decoded becomes the source as it is; any other is decoded now.
            const KvoMainTrackMemoryEntry* held = nullptr;
            const QFileInfo info(*file);
            if (info.isFile()) {
                held = _mainTrackMemory.find(kvoMainTrackMemoryIdentity(info));
            }
            // A long track still being decoded plays from its decode, as far as it has come; any
            // other is decoded from its file and plays as soon as its first blocks are there.
            KvoPcmStreamPtr stream;
            if (held && held->pcm) {
                // An own handle, taken before the wait: the memory may drop its entry meanwhile,
                // and the decoded samples must outlive that. The stream stays null on this path.
                KvoPcmPtr pcm = held->pcm;
                co_await _mainPlayer->setSourcePcm(std::move(pcm), *file);
            } else if ((stream = _startableMainTrackStream(*file))) {
                co_await _mainPlayer->setSourceStream(stream, *file);
            } else {
                // A new decode only has to deliver its first stretch before the load goes on. The
                // stretch is given in frames, so it depends on the engine's rate: 100 ms at 48 000
                // frames a second would be 4800 frames.
                stream = _startMainTrackFileDecode(*file);
                co_await stream->whenReadable(
                    kvoMsToFrames(kvoMainTrackStreamStartMs, m_audioEngine->format().sampleRate));
                if (gone()) {
                    co_return false;
                }
                // As for a read into memory, a short track is decoded whole first (a few milliseconds),
                // unless it turns out longer than the memory holds: then it plays from its window.
                if (stream->status() == KvoPcmStream::Status::running && stream->begun() &&
                    kvoFramesToMs(stream->expectedFrames(), stream->format().sampleRate) < kvoMainTrackStreamMinMs) {
                    co_await stream->whenSettled();
                    if (gone()) {
                        co_return false;
                    }
                }
                // The status is read after the waits and turned into an exception, so a decode
                // failure takes the same way through the catch block as a failure of the player.
                if (stream->status() == KvoPcmStream::Status::failed) {
                    throw KvoAudioError(stream->failureKind(), stream->failureMessage(), *file);
                }
                if (info.isFile() && kvoMainTrackExceedsMemory(*stream, _mainTrackMemoryLimitBytes)) {
                    _mainTracksPastMemory.insert(kvoMainTrackMemoryIdentity(info));
                }
                co_await _mainPlayer->setSourceStream(stream, *file);
            }
            if (gone()) {
                co_return false;
            }
            // Kept only once the player has taken the source, and null for a track from memory.
            // _startCutPlayback asks it whether the length is known yet, and the watch started
            // below uses it to see whether its stream is still the current one.
            _mainTrackStream = stream;
            if (stream) {
                // The load is ready long before a long decode ends, so the watch runs beside it
                // and handles a failure that comes during playback.
                m_host->playbackStartUnawaited(
                    _watchStreamedMainTrack(stream, *file),
                    QStringLiteral("Main-Track konnte nicht vorbereitet werden: "));
            }
            co_await _mainPlayer->seek(0);
            if (gone()) {
                co_return false;
            }
            co_await _mainPlayer->setVolume(_mainOutputVolume());
            if (gone()) {
                co_return false;
            }
            co_await _prepareLinuxSpectrumAnalyzer(*file);
            // Only the playback itself is tested here, since the commit below touches no player.
            if (!self) {
                co_return false;
            }
            if (m_host->playbackMounted()) {
                // Recorded last, when source, position and volume are in place. From here on the
                // comparison at the top treats this file as loaded.
                m_state._loadedMainPath = file;
                m_state._mainPosition = 0;
                m_state._mainTrackError.reset();
                m_host->playbackRebuild();
            }
        } catch (const std::exception& error) {
            // Players released under the load (the program ends) end it; anything else failed it.
            const auto* audioError = dynamic_cast<const KvoAudioError*>(&error);
            released = audioError && audioError->kind() == KvoAudioErrorKind::disposed;
            failure = kvoErrorText(error);
            // Below, an empty text means that nothing failed. An error without a message would
            // pass as a successful load if it were not given one.
            if (failure.isEmpty()) {
                failure = QStringLiteral("unbekannter Fehler");
            }
        }
        if (!self) {
            co_return false;
        }
        if (released) {
            m_state._loadedMainPath.reset();
            co_return false;
        }
        if (!failure.isEmpty()) {
            const QString text = QStringLiteral("Main-Track konnte nicht vorbereitet werden: ") + failure;
            m_host->playbackAppendLog(text);
            // The player was stopped and has no usable new source, so neither the path of the
            // previous track nor a prepared competition track may count as ready any longer.
            m_state._loadedMainPath.reset();
            m_host->playbackInvalidateCompetitionTrack();
            _showMainTrackFailure(*reference, sharedTrackError(*m_host, text, *file));
            co_return false;
        }
    }
    _traceTransport(QStringLiteral("load.ready"));
    co_return true;
}

// Follows a streamed track after its load in two waits: until the decode has settled, to tell a
// length beyond the stated one, and until it has ended, to unload the track if the decode failed.
// Stream and path are taken by value because the task outlives the call that starts it.
QCoro::Task<> KvoHostPlayback::_watchStreamedMainTrack(KvoPcmStreamPtr stream, QString file) {
    QPointer<KvoHostPlayback> self(this);
    // A window's decode ends once nobody but its writer holds it: the watch must not hold it.
    const std::weak_ptr<KvoPcmStream> watched = stream;
    // The future is fetched while the stream is still held, then the handle is dropped before the
    // wait and locked again after it. If the lock gives nothing, nobody else held the stream and
    // there is nothing to report.
    QFuture<void> settled = stream->whenSettled();
    stream.reset();
    co_await settled;
    stream = watched.lock();
    if (!self || !stream) {
        co_return;
    }
    if (stream->outgrewStatedLength() && stream->status() == KvoPcmStream::Status::running) {
        _noteMainTrackLongerThanStated(file, *stream, stream->heldLimitBytes() >= _mainTrackMemoryLimitBytes);
    }
    QFuture<void> ended = stream->whenEnded();
    stream.reset();
    co_await ended;
    stream = watched.lock();
    // Another stream in _mainTrackStream means that another track has been loaded since; how this
    // decode ended no longer matters to the deck.
    if (!self || !stream || _mainTrackStream != stream) {
        co_return;
    }
    _mainTrackStream.reset();
    // A decode cancelled for the next track tells nothing about this one.
    if (stream->status() != KvoPcmStream::Status::failed ||
        stream->failureKind() == KvoAudioErrorKind::cancelled) {
        co_return;
    }
    // The track stops where its decode failed and counts as not loaded: the next play loads it anew.
    const QString text = QStringLiteral("Main-Track konnte nicht vorbereitet werden: ") + stream->failureMessage();
    m_host->playbackAppendLog(text);
    // Saved before the reset, because the test at the end needs to know which file failed.
    const std::optional<QString> failedFile = m_state._loadedMainPath;
    m_state._loadedMainPath.reset();
    m_host->playbackInvalidateCompetitionTrack();
    // After releasePlayers the playback can still exist without its players.
    if (!_mainPlayer) {
        co_return;
    }
    co_await _mainPlayer->stop();
    if (!self) {
        co_return;
    }
    co_await _settleMainStoppedAtStart();
    if (self && failedFile) {
        // Compared by file, since the watch knows no team reference. If another team with another
        // track was chosen meanwhile, the failure stays in the log and the deck does not show it.
        if (const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
            team && _playbackTrackFile(team->track()) == failedFile) {
            _showMainTrackFailure(team->track(), sharedTrackError(*m_host, text, *failedFile));
        }
    }
}

void KvoHostPlayback::_showMainTrackFailure(const QString& reference, const QString& text) {
    // A load queued behind a team change tells nothing about the track shown now.
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    if (!team || team->track() != reference || !m_host->playbackMounted()) {
        return;
    }
    // Nothing of the track that played before may look playable: no length, no position, no
    // waveform; it counts as not loaded, so going back to it loads it anew and tells its length.
    m_state._mainTrackError = text;
    // While the main player still sounds, path, position and length belong to what is heard and
    // stay as they are; only the error text is added.
    if (!m_state._mainPlaying) {
        m_state._loadedMainPath.reset();
        m_state._mainPosition = 0;
        m_state._mainDuration = 0;
    }
    // A team without a track has no play button to explain: the log and the remotes tell it.
    if (!reference.trimmed().isEmpty()) {
        m_host->playbackShowNotice(text, false);
    }
    m_host->playbackRebuild();
    m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
}

void KvoHostPlayback::_reportMainTrackNotFound(const QString& reference, bool always) {
    const bool none = reference.trimmed().isEmpty();
    const QString prefix = QStringLiteral("Main-Track nicht gefunden: ");
    const QString shown = prefix + (none ? QStringLiteral("-") : kvoSharedTrackName(reference));
    // With always false, a repeated check of the same missing track stays quiet as long as its
    // text is still the deck's error. A different track gives a different text and is told.
    if (!always && m_state._mainTrackError == shown) {
        return;
    }
    // The log gets the full reference, while the deck and the remotes get the shortened name in
    // shown.
    m_host->playbackAppendLog(prefix + (none ? QStringLiteral("-") : reference));
    m_host->playbackInvalidateCompetitionTrack();
    _showMainTrackFailure(reference, shown);
}

// ---------------------------------------------------------------------------------------------
// Volume, overlay, trace and the platform's audio settings

double KvoHostPlayback::_mainOutputVolume() const {
    // Used for the main player and for extra tracks. _startCutPlayback calls the rule itself with
    // false in place of the stage mode.
    return kvoMainOutputVolume(m_host->playbackCompetitionMode(), m_state._volMain);
}

// Sets the volume in the team's record and, if that team is the current one, in the deck's state
// and on the players. Without an id, or with an empty one, the current team is meant. Values are
// held to 0 to 100, so 130 is stored as 100.
void KvoHostPlayback::_setMainVolume(int value, std::optional<QString> teamId) {
    m_host->playbackMarkInteraction();
    const int volume = std::clamp(value, 0, 100);
    const std::optional<QString> targetId =
        teamId && !teamId->isEmpty() ? teamId : m_host->playbackCurrentTeamId();
    // With no team at all the change still counts as one to the current deck, so state and players
    // follow although there is no record to write.
    const bool targetIsCurrent = !targetId || targetId == m_host->playbackCurrentTeamId();
    std::optional<KvoTeam> record;
    if (!targetId) {
        record = m_host->playbackCurrentTeam();
    } else {
        for (const KvoTeam& team : std::as_const(m_host->playbackTeams())) {
            if (team.id() == *targetId) {
                record = team;
                break;
            }
        }
    }
    // Nothing to do only if the state and the record both hold the value. With 80 in the state and
    // 70 in the record the call goes on, so that the two agree afterwards.
    if (targetIsCurrent && volume == m_state._volMain && record && record->volMain() == volume) {
        return;
    }
    if (targetId) {
        m_host->playbackUpdateTeams(*targetId, [volume](const KvoTeam& team) {
            KvoTeam::Changes changes;
            changes.volMain = volume;
            return team.copyWith(changes);
        });
    }
    if (targetIsCurrent) {
        m_state._volMain = volume;
    }
    m_host->playbackRebuild();
    if (targetIsCurrent) {
        const double output = kvoMainOutputVolume(m_host->playbackCompetitionMode(), volume);
        m_host->playbackStartUnawaited(_mainPlayer->setVolume(output), kvoPlayerVolumeFailure);
        // Extra tracks have no volume of their own, so the slider moves a running one together
        // with the main player.
        m_host->playbackStartUnawaited(_extraTrackPlayer->setVolume(output), kvoPlayerVolumeFailure);
    }
    if (targetId) {
        m_host->playbackNoteFieldEdit(kvoFieldKeyVolMain(), *targetId);
    }
    m_host->playbackScheduleVolumePush(targetId);
}

// The other direction to _setMainVolume: the record leads, and state and players follow. It writes
// no record and schedules no push, so taking over a volume does not send it out again.
void KvoHostPlayback::_takeCurrentTeamVolumes(const KvoTeam& team) {
    const bool mainChanged = team.volMain() != m_state._volMain;
    const bool czChanged = team.volCz() != m_state._volCz;
    if (!mainChanged && !czChanged) {
        return;
    }
    m_state._volMain = team.volMain();
    m_state._volCz = team.volCz();
    m_host->playbackRebuild();
    if (mainChanged) {
        const double output = _mainOutputVolume();
        m_host->playbackStartUnawaited(_mainPlayer->setVolume(output), kvoPlayerVolumeFailure);
        m_host->playbackStartUnawaited(_extraTrackPlayer->setVolume(output), kvoPlayerVolumeFailure);
    }
    if (czChanged) {
        // The count track's percentage becomes the player's factor, 75 giving 0.75. The divisor is
        // a floating-point number because an integer division would give 0 for everything below
        // 100.
        m_host->playbackStartUnawaited(_cadenzoPlayer->setVolume(m_state._volCz / 100.0),
                                       kvoPlayerVolumeFailure);
    }
}

bool KvoHostPlayback::_showNoOutputOverlay() const {
    // One of the two volumes at 0 is enough, but nothing is shown before the boot is done.
    return m_host->playbackBootDone() && (m_state._volMain <= 0 || m_state._volCz <= 0);
}

void KvoHostPlayback::_traceTransport(const QString& event, const KvoJson& extra) {
    if (!_transportTraceEnabled) {
        return;
    }
    ++_transportTraceSeq;
    KvoTransportTraceState state;
    state.seq = _transportTraceSeq;
    // Monotonic time, so a change of the system clock does not disturb the distances between trace
    // lines: 2 500 000 microseconds after the start are written as 2500.
    state.ms = (m_clock.monotonicMicros() - _transportStopwatch) / 1000;
    state.selection = m_host->playbackSelectionToken();
    state.uiPlaying = m_state._mainPlaying;
    // The player's own state stands beside the deck's flag in the same record, which makes a
    // moment when the two disagree visible in the trace.
    state.playerState = kvoPlayerStateName(_mainPlayer->state());
    state.loaded = m_state._loadedMainPath.has_value();
    state.positionMs = m_state._mainPosition / 1000;
    qDebug().noquote() << kvoTransportTraceLine(kvoTransportTraceRecord(state, event, extra));
}

void KvoHostPlayback::_setAudioOutputDevice(const QString& name) {
    const QString trimmed = name.trimmed();
    // Stored even when the page is not on screen; only the displayed value depends on that. An
    // empty name after trimming is logged as the system default.
    m_preferences.setString(QStringLiteral("kvo_audio_output_device"), trimmed);
    if (m_host->playbackMounted()) {
        m_state._audioOutputDevice = trimmed;
        m_host->playbackRebuild();
    }
    m_host->playbackAppendLog(trimmed.isEmpty() ? QStringLiteral("Audio-Ausgang: Systemstandard")
                                                : QStringLiteral("Audio-Ausgang gesetzt: ") + trimmed);
}

// ---------------------------------------------------------------------------------------------
// Main and cut playback

QCoro::Task<> KvoHostPlayback::_playMain(bool allowActiveCutCapture) {
    _traceTransport(QStringLiteral("play.request"));
    m_host->playbackMarkInteraction();
    // The flag skips the whole activity test, not just its part about the capture. Without it a
    // play during a cut capture would meet a deck that reports the capture as activity.
    if (!allowActiveCutCapture && _stagePlaybackActive()) {
        co_return;
    }
    m_host->playbackLookAgainAtMissedFiles();
    QPointer<KvoHostPlayback> self(this);
    ++_playbackStartsInProgress;
    bool started = false;
    try {
        // An exception is logged and leaves started false, so it gets the same clean-up as a start
        // that was refused: the counter goes down, the wait notice goes and the warm-up resumes.
        started = co_await _startMainPlayback();
    } catch (const std::exception& error) {
        if (self) {
            m_host->playbackAppendLog(QStringLiteral("Wiedergabe konnte nicht gestartet werden: ") +
                                      kvoErrorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    --_playbackStartsInProgress;
    if (!started) {
        m_host->playbackDismissNotice(kvoMainTrackWaitNotice);
        // _startMainPlayback stopped the warm-up at its beginning; a start that came to nothing
        // has to set it going again.
        _resumeMainTrackWarmupAfterPlayback();
    }
}

// Prepares in a fixed order (warm-up stopped, seeks finished, competition track, audio, load) and
// starts the sound only when all of it has worked. A false from any step ends the start, and
// _playMain does the tidying up.
QCoro::Task<bool> KvoHostPlayback::_startMainPlayback() {
    QPointer<KvoHostPlayback> self(this);
    co_await _stopMainTrackWarmupForPlayback();
    if (!self) {
        co_return false;
    }
    // Seeks asked for before this play pass through the same gate. Waiting for them lets the track
    // start at the place they set.
    co_await _mainTransportGate.seekTail();
    if (!self || !m_host->playbackMounted()) {
        co_return false;
    }
    if (m_host->playbackCompetitionMode() && !m_host->playbackCompetitionTrackReady()) {
        co_await m_host->playbackPrepareCompetitionTrack();
        // The preparation returns no result of its own, so the host is asked again whether the
        // track is ready.
        if (!self || !m_host->playbackCompetitionTrackReady()) {
            co_return false;
        }
    }
    const bool prepared = co_await _prepareCurrentMainTrackAudio(true);
    if (!self) {
        co_return false;
    }
    KvoJson preparedKeys = KvoJson::object();
    preparedKeys["success"] = prepared;
    _traceTransport(QStringLiteral("play.audioPrepared"), preparedKeys);
    if (!prepared) {
        co_return false;
    }
    const bool loaded = co_await _ensureMainTrackLoaded();
    if (!self) {
        co_return false;
    }
    KvoJson loadedKeys = KvoJson::object();
    loadedKeys["success"] = loaded;
    _traceTransport(QStringLiteral("play.loaded"), loadedKeys);
    if (!loaded) {
        co_return false;
    }
    // The cut's bounds go before the resume. If they stayed, the position handler would end this
    // playback at the old cut's end.
    m_state._activeCutIndex.reset();
    m_state._activeCutStart.reset();
    m_state._activeCutEnd.reset();
    m_state._activeExtraTrackId.reset();
    m_host->playbackRebuild();
    _czPlayAllowed = false;
    // Sent at once: the mixer applies them in this order between two blocks, so the start does not
    // wait for the audio thread's answer to each before it sends the next.
    QCoro::Task<> pausingCount = _cadenzoPlayer->pause();
    QCoro::Task<> settingVolume = _mainPlayer->setVolume(_mainOutputVolume());
    _traceTransport(QStringLiteral("play.resume"));
    QCoro::Task<> resuming = _mainPlayer->resume();
    // The waits come after all three have been sent. An exception from one of them surfaces here
    // and ends up in the log line of _playMain.
    co_await pausingCount;
    co_await settingVolume;
    co_await resuming;
    if (!self) {
        co_return false;
    }
    _traceTransport(QStringLiteral("play.resume.done"));
    co_await _playLinuxSpectrumAnalyzer();
    if (!self) {
        co_return false;
    }
    // The player's state signal may have set the flag already; if it comes later, it finds the
    // value unchanged and does not push a second time.
    m_state._mainPlaying = true;
    m_state._isCzPlaying = false;
    m_host->playbackRebuild();
    _markHostPlaybackActivity();
    _traceTransport(QStringLiteral("play.uiCommitted"));
    co_await m_host->playbackPushState();
    co_return true;
}

QCoro::Task<> KvoHostPlayback::_playCut(int index) {
    m_host->playbackMarkInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    // Refused before the start counter is raised, so there is nothing to undo. With three segments
    // only 0, 1 and 2 pass.
    if (!team || index < 0 || index >= team->segments().size()) {
        co_return;
    }
    m_host->playbackLookAgainAtMissedFiles();
    QPointer<KvoHostPlayback> self(this);
    ++_playbackStartsInProgress;
    bool started = false;
    try {
        started = co_await _startCutPlayback(index);
    } catch (const std::exception& error) {
        if (self) {
            m_host->playbackAppendLog(QStringLiteral("Wiedergabe konnte nicht gestartet werden: ") +
                                      kvoErrorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    --_playbackStartsInProgress;
    if (!started) {
        m_host->playbackDismissNotice(kvoMainTrackWaitNotice);
        _resumeMainTrackWarmupAfterPlayback();
    }
}

QCoro::Task<bool> KvoHostPlayback::_startCutPlayback(int index) {
    QPointer<KvoHostPlayback> self(this);
    co_await _stopMainTrackWarmupForPlayback();
    if (!self) {
        co_return false;
    }
    const bool prepared = co_await _prepareCurrentMainTrackAudio(true);
    if (!self || !prepared) {
        co_return false;
    }
    const bool loaded = co_await _ensureMainTrackLoaded();
    if (!self || !loaded) {
        co_return false;
    }
    // The cut as it stands now: the list may have changed while the track was prepared.
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    if (!team || index < 0 || index >= team->segments().size()) {
        co_return false;
    }
    const KvoSegment cut = team->segments().at(index);
    // While the decode does not know where the track ends, the length its file states bounds no cut:
    // the player goes to the cut's start and waits there until the end is known.
    const bool lengthKnown = !_mainTrackStream || _mainTrackStream->status() != KvoPcmStream::Status::running ||
                             _mainTrackStream->knownFrames() >= 0;
    // The state's length is in microseconds and the plan takes milliseconds, so 180 000 000 is
    // passed as 180 000. A 0 stands in while the length is not yet known.
    const KvoCutPlan plan = kvoPlanCut(cut.start(), cut.end(), lengthKnown ? m_state._mainDuration / 1000 : 0);
    // The refusal is a finished text for the page. False makes _playCut treat it as a start that
    // did not happen and resume the warm-up.
    if (plan.refused()) {
        m_host->playbackShowNotice(plan.refusal, false);
        co_return false;
    }
    _czPlayAllowed = false;
    co_await _cadenzoPlayer->pause();
    // A cut plays at the team's main volume, also in the stage mode.
    co_await _mainPlayer->setVolume(kvoMainOutputVolume(false, m_state._volMain));
    // Rounded to the nearest millisecond instead of cut off: a start of 12.3456 s becomes 12 346
    // ms.
    const std::int64_t startMs = std::llround(plan.startSeconds * 1000.0);
    co_await _mainPlayer->seek(startMs);
    co_await _seekLinuxSpectrumAnalyzer(msToMicros(startMs));
    if (!self) {
        co_return false;
    }
    // The cut becomes active after the seek and before the resume. Earlier, an old position behind
    // the cut's end could have finished it at once; later, the first reports would not be checked
    // against its end.
    m_state._activeCutIndex = index;
    m_state._activeExtraTrackId.reset();
    m_state._activeCutStart = plan.startSeconds;
    m_state._activeCutEnd = plan.endSeconds;
    m_state._mainPosition = msToMicros(startMs);
    m_state._mainPlaying = true;
    m_state._isCzPlaying = false;
    m_host->playbackRebuild();
    co_await _mainPlayer->resume();
    co_await _playLinuxSpectrumAnalyzer();
    if (!self) {
        co_return false;
    }
    _markHostPlaybackActivity();
    co_await m_host->playbackPushState();
    co_return true;
}

QCoro::Task<> KvoHostPlayback::_finishActiveCut() {
    // Several position reports may lie past the end and each starts this task. Once the index has
    // been cleared, a further one has nothing to do.
    if (!m_state._activeCutIndex) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _mainPlayer->pause();
    // Goes to the start of the whole track, not to that of the cut, which matches the position 0
    // that _settleMainStoppedAtStart puts into the state.
    co_await _mainPlayer->seek(0);
    if (self) {
        co_await _settleMainStoppedAtStart();
    }
}

// The shared last part of a finished cut and of a track whose decode failed. It handles only the
// analyzer and the state, so the caller must have paused or stopped the main player beforehand.
QCoro::Task<> KvoHostPlayback::_settleMainStoppedAtStart() {
    QPointer<KvoHostPlayback> self(this);
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _seekLinuxSpectrumAnalyzer(0);
    if (!self) {
        co_return;
    }
    m_state._mainPlaying = false;
    m_state._mainPosition = 0;
    m_state._activeCutIndex.reset();
    m_state._activeCutStart.reset();
    m_state._activeCutEnd.reset();
    m_host->playbackRebuild();
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_pausePlaybackGlobal(bool preserveMainPosition) {
    // While a cut is being captured, the pause means the end of the capture. No end is given and
    // the host is asked to pause the playback, so the steps below are left out.
    if (m_host->playbackCutCaptureStart()) {
        co_await m_host->playbackFinishCutCapture(std::nullopt, true);
        co_return;
    }
    m_host->playbackMarkInteraction();
    // Taken before the first wait: the state handlers clear the flags as soon as the players
    // pause, and the rewind rule would then see a main track that was not playing.
    const bool cutWasActive = m_state._activeCutIndex.has_value();
    const bool extraWasActive = m_state._activeExtraTrackId.has_value();
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    KvoGlobalPauseInputs inputs;
    inputs.mainWasPlaying = m_state._mainPlaying;
    inputs.cutWasActive = cutWasActive;
    inputs.pauseResetMode = team && team->pauseResetMode();
    inputs.splitDeck = m_host->playbackSplitDeck();
    inputs.preserveMainPosition = preserveMainPosition;
    const bool rewind = kvoGlobalPauseRewinds(inputs);

    QPointer<KvoHostPlayback> self(this);
    co_await _mainPlayer->pause();
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _extraTrackPlayer->pause();
    if (extraWasActive) {
        co_await _extraTrackPlayer->seek(0);
    }
    if (!self) {
        co_return;
    }
    _czPlayAllowed = false;
    co_await _cadenzoPlayer->pause();
    co_await _hostSpecialPlayer->pause();
    // An active cut goes back to 0 whatever the rule says, so preserveMainPosition does not keep a
    // place within a cut.
    if (cutWasActive || rewind) {
        co_await _mainPlayer->seek(0);
        co_await _seekLinuxSpectrumAnalyzer(0);
    }
    if (!self) {
        co_return;
    }
    // All flags are cleared together, followed by a single rebuild and push, so the final state
    // sent out shows the whole deck at rest.
    m_state._mainPlaying = false;
    m_state._extraTrackPlaying = false;
    m_state._isCzPlaying = false;
    m_state._specialPlaying = false;
    if (cutWasActive || rewind) {
        m_state._mainPosition = 0;
    }
    if (cutWasActive) {
        m_state._activeCutIndex.reset();
        m_state._activeCutStart.reset();
        m_state._activeCutEnd.reset();
    }
    if (extraWasActive) {
        m_state._activeExtraTrackId.reset();
        m_state._extraTrackPosition = 0;
    }
    m_host->playbackRebuild();
    co_await m_host->playbackPushState();
}

// Leaves the main position and an active cut with its bounds in place. An extra track is still
// rewound and given up as in _pausePlaybackGlobal, and a running cut capture is not ended here.
QCoro::Task<> KvoHostPlayback::_pausePlaybackWithoutReset() {
    m_host->playbackMarkInteraction();
    const bool extraWasActive = m_state._activeExtraTrackId.has_value();
    QPointer<KvoHostPlayback> self(this);
    co_await _mainPlayer->pause();
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _extraTrackPlayer->pause();
    if (extraWasActive) {
        co_await _extraTrackPlayer->seek(0);
    }
    if (!self) {
        co_return;
    }
    _czPlayAllowed = false;
    co_await _cadenzoPlayer->pause();
    co_await _hostSpecialPlayer->pause();
    if (!self) {
        co_return;
    }
    m_state._mainPlaying = false;
    m_state._extraTrackPlaying = false;
    m_state._isCzPlaying = false;
    m_state._specialPlaying = false;
    if (extraWasActive) {
        m_state._activeExtraTrackId.reset();
        m_state._extraTrackPosition = 0;
    }
    m_host->playbackRebuild();
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_seekMain(KvoMicros position) {
    // Through the gate, so that _startMainPlayback can wait for it.
    return _mainTransportGate.runSeek([this, position]() { return _seekMainNow(position); });
}

QCoro::Task<> KvoHostPlayback::_seekMainNow(KvoMicros position) {
    m_host->playbackMarkInteraction();
    QPointer<KvoHostPlayback> self(this);
    const bool loaded = co_await _ensureMainTrackLoaded();
    if (!self || !loaded) {
        co_return;
    }
    // A negative target becomes 0. The division drops fractions of a millisecond: 1 234 567 gives
    // 1234 ms, and the state later gets 1 234 000, exactly what the player was told.
    const std::int64_t targetMs = std::max<KvoMicros>(position, 0) / 1000;
    co_await _mainPlayer->seek(targetMs);
    co_await _seekLinuxSpectrumAnalyzer(msToMicros(targetMs));
    if (!self) {
        co_return;
    }
    m_state._mainPosition = msToMicros(targetMs);
    // A seek leaves the cut. Without its end the position handler no longer stops the track, which
    // then plays on past that point.
    m_state._activeCutIndex.reset();
    m_state._activeCutStart.reset();
    m_state._activeCutEnd.reset();
    m_host->playbackRebuild();
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_resetMain() {
    m_host->playbackMarkInteraction();
    // Only a resting main track is rewound; a running one is left to the pause operations.
    if (m_state._mainPlaying) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _ensureMainTrackLoaded();
    if (!self) {
        co_return;
    }
    co_await _mainPlayer->seek(0);
    co_await _seekLinuxSpectrumAnalyzer(0);
    if (!self) {
        co_return;
    }
    m_state._mainPosition = 0;
    m_state._activeCutIndex.reset();
    m_state._activeCutStart.reset();
    m_state._activeCutEnd.reset();
    m_state._activeExtraTrackId.reset();
    m_host->playbackRebuild();
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_togglePauseResetMode() {
    m_host->playbackMarkInteraction();
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    if (!team) {
        co_return;
    }
    // Worked out once and used for both the record and the event, so the two cannot differ.
    // _pausePlaybackGlobal reads it from the team as an input to its rewind rule.
    const bool mode = !team->pauseResetMode();
    KvoTeam::Changes changes;
    changes.pauseResetMode = mode;
    const KvoTeam updated = kvoStampTeamModified(m_clock, team->copyWith(changes));
    m_host->playbackUpdateTeams(updated.id(), [&updated](const KvoTeam&) { return updated; });
    m_host->playbackRebuild();
    KvoJson payload = KvoJson::object();
    payload["pauseResetMode"] = mode;
    m_host->playbackQueueEvent(QStringLiteral("team.pauseResetMode"), payload, updated.id());
    // Published like every other team edit: the teams hook saves and moves the change markers,
    // so a concurrent edit of another team is never overwritten by a whole-list post.
    co_await m_host->playbackPushTeams();
}
