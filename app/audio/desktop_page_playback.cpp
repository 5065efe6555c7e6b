// The page's four players, the idle guard, the main-track load through the transport gate, the
// main volume, the transport trace, and the main and cut transport operations.
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"
#include "server/kvo_host_server.h"
#include "util/kvo_task_failure.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_player_state.h"
#include "kvo_playback_rules.h"
#include "kvo_transport_trace.h"
#include "model/kvo_cut_identity.h"

#include <QDebug>
#include <QPointer>

#include <qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Connects the four players to the page's fields and runs the main and cut transport on top of
// them. A start stops the warm-up, prepares and loads the track, resumes the player and then
// commits the page fields and pushes the state; loads and seeks of the main track pass through
// _mainTransportGate. The fields gathered here feed the idle check that guards new starts, and
// _playbackStartsInProgress covers the time before a start shows in the playing flags. The end of
// a cut is found from the main player's position reports. The page holds times in microseconds
// while the players use milliseconds.
KvoPlaybackActivity activityOf(const KorvantoDesktopPageState& page) {
    KvoPlaybackActivity activity;
    activity.mainPlaying = page._mainPlaying;
    activity.extraTrackPlaying = page._extraTrackPlaying;
    activity.czPlaying = page._isCzPlaying;
    activity.specialPlaying = page._specialPlaying;
    activity.cutCaptureRunning = page._cutCaptureStart.has_value();
    activity.cutActive = page._activeCutIndex.has_value();
    activity.extraTrackActive = page._activeExtraTrackId.has_value();
    activity.startsInProgress = page._playbackStartsInProgress;
    return activity;
}

KvoMicros msToMicros(std::int64_t ms) {
    return ms * 1000;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Players and their streams

QCoro::Task<> KorvantoDesktopPageState::_configureAudioPlayers() {
    co_await _mainPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _extraTrackPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _cadenzoPlayer->setReleaseMode(KvoReleaseMode::stop);
    co_await _hostSpecialPlayer->setReleaseMode(KvoReleaseMode::stop);
}

// Keeps the connections in _playerSubscriptions and uses the page as context object, so Qt drops
// them when the page is destroyed. The state handlers compare with the page's flag first: a report
// of something the page has already recorded causes no second rebuild or push.
void KorvantoDesktopPageState::_wireAudioPlayers() {
    KvoAudioPlayer* main = _mainPlayer.get();
    KvoAudioPlayer* extra = _extraTrackPlayer.get();
    KvoAudioPlayer* cadenzo = _cadenzoPlayer.get();
    KvoAudioPlayer* special = _hostSpecialPlayer.get();
    auto push = [this]() { _startUnawaited(_pushPlaybackState(), kvoPlaybackPushFailure); };

    // State streams.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::stateChanged, this,
                                    [this, push](KvoPlayerState state) {
                                        KvoJson extraKeys = KvoJson::object();
                                        extraKeys["reportedState"] = kvoToUtf8(kvoPlayerStateName(state));
                                        _traceTransport(QStringLiteral("player.state"), extraKeys);
                                        // The trace above is written even when the page is not
                                        // mounted; the page fields are not touched then.
                                        if (!_mounted) {
                                            return;
                                        }
                                        const bool playing = state == KvoPlayerState::playing;
                                        if (playing != _mainPlaying) {
                                            _mainPlaying = playing;
                                            _requestRebuild();
                                            push();
                                        }
                                    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::stateChanged, this,
                                    [this, push](KvoPlayerState state) {
                                        const bool playing = state == KvoPlayerState::playing;
                                        if (_mounted && playing != _extraTrackPlaying) {
                                            _extraTrackPlaying = playing;
                                            _requestRebuild();
                                            push();
                                        }
                                    });
    _playerSubscriptions << connect(
        cadenzo, &KvoAudioPlayer::stateChanged, this, [this, push](KvoPlayerState state) {
            if (!_mounted) {
                return;
            }
            const bool playing = state == KvoPlayerState::playing;
            if (playing && !_czPlayAllowed) {
                // A count track that starts by itself is stopped at once.
                const QString stopFailure = QStringLiteral("Count-Track konnte nicht gestoppt werden: ");
                // Not awaited, because this runs inside a signal handler. The return below skips
                // the normal path, so the unwanted start is not recorded as playing or pushed.
                _startUnawaited(_cadenzoPlayer->pause(), stopFailure);
                _startUnawaited(_cadenzoPlayer->seek(0), stopFailure);
                if (_isCzPlaying) {
                    _isCzPlaying = false;
                    _czPosition = 0;
                    _requestRebuild();
                }
                return;
            }
            if (playing != _isCzPlaying) {
                _isCzPlaying = playing;
                _requestRebuild();
                push();
            }
        });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::stateChanged, this,
                                    [this, push](KvoPlayerState state) {
                                        const bool playing = state == KvoPlayerState::playing;
                                        if (_mounted && playing != _specialPlaying) {
                                            _specialPlaying = playing;
                                            _requestRebuild();
                                            push();
                                        }
                                    });

    // Position then duration of each player.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        if (_transportTraceEnabled) {
            const int second = static_cast<int>(ms / 1000);
            // Positions are traced once per whole second: 1200 ms and 1700 ms both give 1, so the
            // second report is dropped.
            if (second != _lastTracedPositionSecond) {
                _lastTracedPositionSecond = second;
                KvoJson extraKeys = KvoJson::object();
                extraKeys["reportedPositionMs"] = ms;
                _traceTransport(QStringLiteral("player.position"), extraKeys);
            }
        }
        if (_mounted) {
            _mainPosition = msToMicros(ms);
            _notifyPositions();
        }
        // Cuts are not stopped by the player itself. The end is checked at position reports, so a
        // cut can run over by up to the time between two of them.
        if (_activeCutIndex && _activeCutEnd && kvoCutEndReached(ms, *_activeCutEnd)) {
            _startUnawaited(_finishActiveCut(), QStringLiteral("Cut konnte nicht beendet werden: "));
        }
        // Position reports keep arriving during playback, so they use the throttled push and not
        // the direct one the state handlers use.
        _pushPlaybackStateThrottled();
    });
    _playerSubscriptions << connect(main, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        if (_mounted) {
            _mainDuration = msToMicros(ms);
            _requestRebuild();
        }
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        _extraTrackPosition = msToMicros(ms);
        _notifyPositions();
        // Must follow the new position, because the played check reads _extraTrackPosition.
        _markExtraTrackPlayedIfNeeded();
        _pushPlaybackStateThrottled();
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        _extraTrackDuration = msToMicros(ms);
        _requestRebuild();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::positionChanged, this, [this](std::int64_t ms) {
        if (_mounted) {
            _czPosition = msToMicros(ms);
            _notifyPositions();
        }
        _pushPlaybackStateThrottled();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::durationChanged, this, [this](std::int64_t ms) {
        if (_mounted) {
            _czDuration = msToMicros(ms);
            _requestRebuild();
        }
    });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::positionChanged, this,
                                    [this](std::int64_t ms) { _specialPosition = msToMicros(ms); });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::durationChanged, this,
                                    [this](std::int64_t ms) { _specialDuration = msToMicros(ms); });

    // Completion streams.
    _playerSubscriptions << connect(main, &KvoAudioPlayer::completed, this, [this, push]() {
        // Both are taken before the reset. The position goes back to zero below, so a capture
        // still running at the end of the track is closed with the full duration.
        const KvoMicros duration = _mainDuration;
        const std::optional<KvoMicros> capture = _cutCaptureStart;
        if (_mounted) {
            _mainPlaying = false;
            _mainPosition = 0;
            // The track can end before a report reaches the end of the cut, so the cut is dropped
            // here as well.
            _activeCutIndex.reset();
            _activeCutStart.reset();
            _activeCutEnd.reset();
            _setMainLiveAnalyzerBands({});
            _smoothedAnalyzerBands.clear();
            _requestRebuild();
        }
        const QString analyzerFailure = QStringLiteral("Spectrum Analyzer: ");
        _startUnawaited(_pauseLinuxSpectrumAnalyzer(), analyzerFailure);
        _startUnawaited(_seekLinuxSpectrumAnalyzer(0), analyzerFailure);
        _startUnawaited(_mainPlayer->seek(0),
                        QStringLiteral("Hauptlied konnte nicht zurückgesetzt werden: "));
        if (capture) {
            _startUnawaited(_finishCutCapture(duration, false),
                            QStringLiteral("Cut-Aufnahme konnte nicht beendet werden: "));
        }
        push();
    });
    _playerSubscriptions << connect(extra, &KvoAudioPlayer::completed, this, [this, push]() {
        // The last report may fall a little short of the end, so the full duration is used for the
        // check: a finished track counts as fully played. The flag and the id are cleared
        // afterwards, because the mark needs both.
        _extraTrackPosition = _extraTrackDuration;
        _markExtraTrackPlayedIfNeeded();
        _extraTrackPlaying = false;
        _extraTrackPosition = 0;
        _activeExtraTrackId.reset();
        _requestRebuild();
        _startUnawaited(_extraTrackPlayer->seek(0),
                        QStringLiteral("Zusatzlied konnte nicht zurückgesetzt werden: "));
        push();
    });
    _playerSubscriptions << connect(cadenzo, &KvoAudioPlayer::completed, this, [this]() {
        _startUnawaited(_handleCadenzoComplete(), QStringLiteral("Count-Track-Ende: "));
    });
    _playerSubscriptions << connect(special, &KvoAudioPlayer::completed, this, [this]() {
        _startUnawaited(_handleHostSpecialComplete(), QStringLiteral("Trainingslied-Ende: "));
    });
}

bool KorvantoDesktopPageState::_stagePlaybackActive() const {
    return !kvoPlaybackIdle(activityOf(*this));
}

void KorvantoDesktopPageState::_markHostPlaybackActivity() {
    _lastHostPlaybackActivity = m_clock.nowMicros();
}

std::optional<QString> KorvantoDesktopPageState::_playbackTrackFile(const QString& reference) {
    return _resolveLibraryFileNow(reference);
}

// ---------------------------------------------------------------------------------------------
// Main-track load

QCoro::Task<bool> KorvantoDesktopPageState::_ensureMainTrackLoaded() {
    // Without a team the reference is empty, which the load reports as not found and answers with
    // false.
    const std::optional<KvoTeam> team = _currentTeam();
    return _ensureMainTrackPathLoaded(team ? std::optional<QString>(team->track()) : std::nullopt);
}

// Makes the next load set the source again. While the main track plays, position and duration
// stay, since they still describe what is being heard.
void KorvantoDesktopPageState::_forgetLoadedMainTrack() {
    _loadedMainPath.reset();
    if (!_mainPlaying) {
        _mainPosition = 0;
        _mainDuration = 0;
    }
}

// Sends the load through the transport gate, which also handles seeks. The lambda owns the
// reference, so it stays valid if the load runs later.
QCoro::Task<bool> KorvantoDesktopPageState::_ensureMainTrackPathLoaded(std::optional<QString> reference) {
    return _mainTransportGate.runLoad(
        [this, reference = std::move(reference)]() { return _ensureMainTrackPathLoadedNow(reference); });
}

// Does the load itself and expects to be run by the gate. True means the file is the player's
// source; a file that is not found or a failed player call is logged, withdraws the ready state of
// the competition track and gives false.
QCoro::Task<bool> KorvantoDesktopPageState::_ensureMainTrackPathLoadedNow(std::optional<QString> reference) {
    KvoJson beginKeys = KvoJson::object();
    beginKeys["resetPosition"] = true;
    _traceTransport(QStringLiteral("load.begin"), beginKeys);
    const std::optional<QString> file = reference ? _playbackTrackFile(*reference) : std::nullopt;
    if (!file) {
        const QString shown = reference && !reference->trimmed().isEmpty() ? *reference : QStringLiteral("-");
        _appendLog(QStringLiteral("Main-Track nicht gefunden: ") + shown);
        _invalidateCompetitionTrackReady();
        co_return false;
    }
    // A file that is already loaded skips the whole block, so its position and volume are left
    // alone. Callers that need the start must seek themselves.
    if (_loadedMainPath != file) {
        QPointer<KorvantoDesktopPageState> self(this);
        // A page that made its own engine releases its players before the engine, whose end
        // resumes this load: then the players are gone although the page is still there.
        const auto gone = [&self, this] { return !self || !_mainPlayer; };
        // Filled in the catch and acted on after it, once the page is known to exist still.
        QString failure;
        try {
            _traceTransport(QStringLiteral("load.stop"));
            co_await _mainPlayer->stop();
            if (gone()) {
                co_return false;
            }
            _traceTransport(QStringLiteral("load.setSource"));
            // A track the warm-up holds decoded becomes the source as it is; any other is decoded now.
            const KvoMainTrackMemoryEntry* held = nullptr;
            const QFileInfo info(*file);
            // The identity is built from file information, so a path that is not a regular file is
            // not looked up.
            if (info.isFile()) {
                held = _mainTrackMemory.find(kvoMainTrackMemoryIdentity(info));
            }
            // A long track still being decoded plays from its decode, as far as it has come.
            KvoPcmStreamPtr stream;
            if (held && held->pcm) {
                // A handle of its own, taken before the await: held points into the memory, which
                // may be cleared while the player takes the source.
                KvoPcmPtr pcm = held->pcm;
                co_await _mainPlayer->setSourcePcm(std::move(pcm), *file);
            } else if ((stream = _startableMainTrackStream(*file))) {
                co_await _mainPlayer->setSourceStream(stream, *file);
            } else {
                co_await _mainPlayer->setSource(*file);
            }
            if (gone()) {
                co_return false;
            }
            // Stored even when it is null. The watcher of an earlier stream then sees that its
            // stream is no longer the current one and ends.
            _mainTrackStream = stream;
            if (stream) {
                _startUnawaited(_watchStreamedMainTrack(stream),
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
            // From here on the load touches page fields and no longer the player, so the check on
            // the page alone is enough.
            if (!self) {
                co_return false;
            }
            if (_mounted) {
                // Set as the last step, so an abandoned or failed load does not count as loaded.
                _loadedMainPath = file;
                _mainPosition = 0;
                _requestRebuild();
            }
        } catch (const std::exception& error) {
            failure = kvoErrorText(error);
            // An empty text means success further down, so an error without a message needs a text
            // of its own.
            if (failure.isEmpty()) {
                failure = QStringLiteral("unbekannter Fehler");
            }
        }
        if (!self) {
            co_return false;
        }
        if (!failure.isEmpty()) {
            _appendLog(QStringLiteral("Main-Track konnte nicht vorbereitet werden: ") + failure);
            // The old source was stopped and perhaps replaced, so its path must not count as
            // loaded either.
            _loadedMainPath.reset();
            _invalidateCompetitionTrackReady();
            co_return false;
        }
    }
    _traceTransport(QStringLiteral("load.ready"));
    co_return true;
}

// Waits for the decode of a streamed track to end and handles a failure that comes after playback
// has begun. A normal end only drops the stream.
QCoro::Task<> KorvantoDesktopPageState::_watchStreamedMainTrack(KvoPcmStreamPtr stream) {
    QPointer<KorvantoDesktopPageState> self(this);
    co_await stream->whenEnded();
    // Another load may have replaced the stream during the wait; its track must not be stopped for
    // an old failure.
    if (!self || _mainTrackStream != stream) {
        co_return;
    }
    _mainTrackStream.reset();
    if (stream->status() != KvoPcmStream::Status::failed) {
        co_return;
    }
    // The track stops where its decode failed and counts as not loaded: the next play loads it anew.
    _appendLog(QStringLiteral("Main-Track konnte nicht vorbereitet werden: ") + stream->failureMessage());
    // Cleared before the stop is awaited, so a load requested meanwhile does not mistake the
    // broken track for a loaded one.
    _loadedMainPath.reset();
    _invalidateCompetitionTrackReady();
    if (!_mainPlayer) {
        co_return;
    }
    co_await _mainPlayer->stop();
    if (self) {
        co_await _settleMainStoppedAtStart();
    }
}

// ---------------------------------------------------------------------------------------------
// Volume, overlay, trace and the platform's audio settings

double KorvantoDesktopPageState::_mainOutputVolume() const {
    return kvoMainOutputVolume(_competitionMode(), _volMain);
}

// Sets the main volume of one team, by default the current one. Another team's record can be
// changed without touching the players.
void KorvantoDesktopPageState::_setMainVolume(int value, std::optional<QString> teamId) {
    _markHostInteraction();
    const int volume = std::clamp(value, 0, 100);
    const std::optional<QString> targetId = teamId && !teamId->isEmpty() ? teamId : _teamLibrary->currentId();
    const bool targetIsCurrent = !targetId || targetId == _teamLibrary->currentId();
    std::optional<KvoTeam> record;
    if (!targetId) {
        record = _currentTeam();
    } else {
        for (const KvoTeam& team : std::as_const(_teamLibrary->teams())) {
            if (team.id() == *targetId) {
                record = team;
                break;
            }
        }
    }
    // Leaves early when both the live value and the record already match. Without a record the
    // change goes on, so the players still get the volume.
    if (targetIsCurrent && volume == _volMain && record && record->volMain() == volume) {
        return;
    }
    if (targetId) {
        for (KvoTeam& team : _teamLibrary->editTeams()) {
            if (team.id() == *targetId) {
                KvoTeam::Changes changes;
                changes.volMain = volume;
                team = team.copyWith(changes);
            }
        }
    }
    if (targetIsCurrent) {
        _volMain = volume;
    }
    _requestRebuild();
    if (targetIsCurrent) {
        // Goes through the same rule as a start, so the control cannot bring in a level that the
        // competition mode would not use.
        const double output = kvoMainOutputVolume(_competitionMode(), volume);
        _startUnawaited(_mainPlayer->setVolume(output), kvoPlayerVolumeFailure);
        // Extra tracks play at the main output level, so both players follow the one control.
        _startUnawaited(_extraTrackPlayer->setVolume(output), kvoPlayerVolumeFailure);
    }
    if (targetId) {
        _pellar->_notePellarLocalFieldEdit(QStringLiteral("team.volumes"), *targetId);
    }
    _scheduleVolumePush();
}

bool KorvantoDesktopPageState::_showNoOutputOverlay() const {
    // One silent volume is enough: main at 80 with count at 0 shows the overlay. Before the boot
    // is done the values do not count.
    return _bootDone && (_volMain <= 0 || _volCz <= 0);
}

void KorvantoDesktopPageState::_traceTransport(const QString& event, const KvoJson& extra) {
    if (!_transportTraceEnabled) {
        return;
    }
    ++_transportTraceSeq;
    KvoTransportTraceState state;
    state.seq = _transportTraceSeq;
    // Measured on the monotonic clock, so a change of the system time does not disturb the
    // intervals. The difference is in microseconds and becomes milliseconds.
    state.ms = (m_clock.monotonicMicros() - _transportStopwatch) / 1000;
    state.selection = _teamLibrary->selectionToken();
    state.uiPlaying = _mainPlaying;
    // The player's own state is written next to the page's flag, so a trace shows where the two
    // differ.
    state.playerState = kvoPlayerStateName(_mainPlayer->state());
    state.loaded = _loadedMainPath.has_value();
    state.positionMs = _mainPosition / 1000;
    qDebug().noquote() << kvoTransportTraceLine(kvoTransportTraceRecord(state, event, extra));
}

void KorvantoDesktopPageState::_setAudioOutputDevice(const QString& name) {
    const QString trimmed = name.trimmed();
    // Saved whether or not the page is mounted; the page field follows only while it is.
    m_preferences.setString(QStringLiteral("kvo_audio_output_device"), trimmed);
    if (_mounted) {
        _audioOutputDevice = trimmed;
        _requestRebuild();
    }
    _appendLog(trimmed.isEmpty() ? QStringLiteral("Audio-Ausgang: Systemstandard")
                                 : QStringLiteral("Audio-Ausgang gesetzt: ") + trimmed);
}

void KorvantoDesktopPageState::_setBrimloForceMaxVolume(bool value) {
    _brimloForceMaxVolume = value;
    _requestRebuild();
    m_preferences.setBool(QStringLiteral("kvo_brimlo_force_max_volume"), value);
}

void KorvantoDesktopPageState::_refreshSystemMusicVolume(bool announce) {
    Q_UNUSED(announce);
}

void KorvantoDesktopPageState::_stopSystemVolumeWatch() {
    _systemVolumeWatch.reset();
    _hideSystemVolumeHint();
}

void KorvantoDesktopPageState::_hideSystemVolumeHint() {
    _systemVolumeHint.reset();
}

// ---------------------------------------------------------------------------------------------
// Main and cut playback

QCoro::Task<> KorvantoDesktopPageState::_playMain(bool allowActiveCutCapture) {
    _traceTransport(QStringLiteral("play.request"));
    _markHostInteraction();
    // A running cut capture is itself part of the activity check, so a start that belongs to a
    // capture has to pass around it. The flag skips the whole check, not just the capture part.
    if (!allowActiveCutCapture && _stagePlaybackActive()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    // Counted for the whole start, which waits many times before _mainPlaying is set. A second
    // play request in between meets this count in the activity check.
    ++_playbackStartsInProgress;
    bool started = false;
    try {
        // An exception is logged and leaves started false, so it takes the same way out as a
        // refused start.
        started = co_await _startMainPlayback();
    } catch (const std::exception& error) {
        if (self) {
            _appendLog(QStringLiteral("Wiedergabe konnte nicht gestartet werden: ") + kvoErrorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    --_playbackStartsInProgress;
    if (!started) {
        // The start stopped the warm-up; as nothing plays now, it may go on.
        _resumeMainTrackWarmupAfterPlayback();
    }
}

QCoro::Task<bool> KorvantoDesktopPageState::_startMainPlayback() {
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _stopMainTrackWarmupForPlayback();
    if (!self) {
        co_return false;
    }
    // Waits for the seeks at the gate, so a position chosen just before play is reached before the
    // sound starts.
    co_await _mainTransportGate.seekTail();
    if (!self || !_mounted) {
        co_return false;
    }
    // The ready state is read again after preparing, so a preparation that returns without success
    // ends the start.
    if (_competitionMode() && !_competitionTrackReady()) {
        co_await _prepareCompetitionTrack();
        if (!self || !_competitionTrackReady()) {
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
    // Cleared before the resume. Otherwise the first position report could lie past the old cut
    // end and stop the track again.
    _activeCutIndex.reset();
    _activeCutStart.reset();
    _activeCutEnd.reset();
    _activeExtraTrackId.reset();
    _requestRebuild();
    // Withdrawn before the pause is sent, so the state handler stops a count track that reports
    // playing during this start.
    _czPlayAllowed = false;
    // Sent at once: the mixer applies them in this order between two blocks, so the start does not
    // wait for the audio thread's answer to each before it sends the next.
    QCoro::Task<> pausingCount = _cadenzoPlayer->pause();
    QCoro::Task<> settingVolume = _mainPlayer->setVolume(_mainOutputVolume());
    _traceTransport(QStringLiteral("play.resume"));
    QCoro::Task<> resuming = _mainPlayer->resume();
    // QCoro tasks begin to run when they are called, so the three commands are already on their
    // way; the awaits collect their results and errors.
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
    // The state handler may have set this already. It is set here as well, so the push below
    // carries the new state whichever came first.
    _mainPlaying = true;
    _isCzPlaying = false;
    _requestRebuild();
    _markHostPlaybackActivity();
    _traceTransport(QStringLiteral("play.uiCommitted"));
    co_await _pushPlaybackState();
    co_return true;
}

QCoro::Task<> KorvantoDesktopPageState::_playCut(int index) {
    _markHostInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    const std::optional<KvoTeam> team = _currentTeam();
    // Checked before the start is counted, so a bad index costs nothing. The start checks again
    // after its waits.
    if (!team || index < 0 || index >= team->segments().size()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    ++_playbackStartsInProgress;
    bool started = false;
    try {
        started = co_await _startCutPlayback(index);
    } catch (const std::exception& error) {
        if (self) {
            _appendLog(QStringLiteral("Wiedergabe konnte nicht gestartet werden: ") + kvoErrorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    --_playbackStartsInProgress;
    if (!started) {
        _resumeMainTrackWarmupAfterPlayback();
    }
}

QCoro::Task<bool> KorvantoDesktopPageState::_startCutPlayback(int index) {
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _stopMainTrackWarmupForPlayback();
    if (!self) {
        co_return false;
    }
    // Preparing and loading come before the cut is planned, because the plan needs the duration of
    // the loaded track.
    const bool prepared = co_await _prepareCurrentMainTrackAudio(true);
    if (!self || !prepared) {
        co_return false;
    }
    const bool loaded = co_await _ensureMainTrackLoaded();
    if (!self || !loaded) {
        co_return false;
    }
    // The cut as it stands now: the list may have changed while the track was prepared.
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || index < 0 || index >= team->segments().size()) {
        co_return false;
    }
    const KvoSegment cut = team->segments().at(index);
    const KvoCutPlan plan = kvoPlanCut(cut.start(), cut.end(), _mainDuration / 1000);
    // A refused plan is shown to the user as a notice and not only logged. Nothing has been paused
    // or moved by then.
    if (plan.refused()) {
        _showShortcutNotice(plan.refusal);
        co_return false;
    }
    _czPlayAllowed = false;
    co_await _cadenzoPlayer->pause();
    // A cut plays at the team's main volume, also in the stage mode.
    co_await _mainPlayer->setVolume(kvoMainOutputVolume(false, _volMain));
    // Rounded to the nearest millisecond: a start at 12.3456 seconds becomes 12346.
    const std::int64_t startMs = std::llround(plan.startSeconds * 1000.0);
    co_await _mainPlayer->seek(startMs);
    co_await _seekLinuxSpectrumAnalyzer(msToMicros(startMs));
    if (!self) {
        co_return false;
    }
    // Set after the seek and before the resume. Earlier, a report from the old position could lie
    // past the new end and finish the cut at once; later, the first reports would not be checked
    // against the end.
    _activeCutIndex = index;
    _activeExtraTrackId.reset();
    _activeCutStart = plan.startSeconds;
    _activeCutEnd = plan.endSeconds;
    _mainPosition = msToMicros(startMs);
    _mainPlaying = true;
    _isCzPlaying = false;
    _requestRebuild();
    // The page already shows the cut as playing, so the player's state report finds no difference
    // and causes no extra push.
    co_await _mainPlayer->resume();
    co_await _playLinuxSpectrumAnalyzer();
    if (!self) {
        co_return false;
    }
    _markHostPlaybackActivity();
    co_await _pushPlaybackState();
    co_return true;
}

QCoro::Task<> KorvantoDesktopPageState::_finishActiveCut() {
    // Position reports past the end can start this more than once; after the first call has
    // settled, the later ones stop here.
    if (!_activeCutIndex) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _mainPlayer->pause();
    co_await _mainPlayer->seek(0);
    if (self) {
        co_await _settleMainStoppedAtStart();
    }
}

// Brings the page to stopped at zero after a finished cut or a failed decode. It does not touch
// the main player, so the caller has to pause or stop it first.
QCoro::Task<> KorvantoDesktopPageState::_settleMainStoppedAtStart() {
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _seekLinuxSpectrumAnalyzer(0);
    if (!self) {
        co_return;
    }
    _mainPlaying = false;
    _mainPosition = 0;
    _activeCutIndex.reset();
    _activeCutStart.reset();
    _activeCutEnd.reset();
    _requestRebuild();
    co_await _pushPlaybackState();
}

// Pauses the four players and decides whether the main track goes back to its start. An extra
// track and a cut are given up by a pause, while a plain main track may keep its place.
QCoro::Task<> KorvantoDesktopPageState::_pausePlaybackGlobal(bool preserveMainPosition) {
    // During a cut capture the pause request ends the capture and does nothing else here.
    if (_cutCaptureStart) {
        co_await _finishCutCapture();
        co_return;
    }
    _markHostInteraction();
    // Read before the first await. Pausing makes the players report new states, and their handlers
    // change these fields, so later reads would no longer tell what was running.
    const bool cutWasActive = _activeCutIndex.has_value();
    const bool extraWasActive = _activeExtraTrackId.has_value();
    const std::optional<KvoTeam> team = _currentTeam();
    KvoGlobalPauseInputs inputs;
    inputs.mainWasPlaying = _mainPlaying;
    inputs.cutWasActive = cutWasActive;
    // Without a team the reset mode counts as off.
    inputs.pauseResetMode = team && team->pauseResetMode();
    inputs.splitDeck = _hostDeckSplitMode || _hostServer->remoteDeckSplitMode();
    inputs.preserveMainPosition = preserveMainPosition;
    const bool rewind = kvoGlobalPauseRewinds(inputs);

    QPointer<KorvantoDesktopPageState> self(this);
    co_await _mainPlayer->pause();
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _extraTrackPlayer->pause();
    if (extraWasActive) {
        co_await _extraTrackPlayer->seek(0);
    }
    if (!self) {
        co_return;
    }
    // Withdrawn before the pause, so a late playing state cannot bring the count track back.
    _czPlayAllowed = false;
    co_await _cadenzoPlayer->pause();
    co_await _hostSpecialPlayer->pause();
    // A cut goes back to zero whatever the rule says, since its place in the track means nothing
    // once the cut has been dropped.
    if (cutWasActive || rewind) {
        co_await _mainPlayer->seek(0);
        co_await _seekLinuxSpectrumAnalyzer(0);
    }
    if (!self) {
        co_return;
    }
    // Set together after the players have answered, so the one push below describes the finished
    // pause.
    _mainPlaying = false;
    _extraTrackPlaying = false;
    _isCzPlaying = false;
    _specialPlaying = false;
    if (cutWasActive || rewind) {
        _mainPosition = 0;
    }
    if (cutWasActive) {
        _activeCutIndex.reset();
        _activeCutStart.reset();
        _activeCutEnd.reset();
    }
    if (extraWasActive) {
        _activeExtraTrackId.reset();
        _extraTrackPosition = 0;
    }
    _requestRebuild();
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_pausePlaybackWithoutReset() {
    _markHostInteraction();
    // Pauses the four players but keeps the main position and an active cut, so playback can go on
    // from there. An extra track is still rewound and dropped, as in the global pause.
    const bool extraWasActive = _activeExtraTrackId.has_value();
    QPointer<KorvantoDesktopPageState> self(this);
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
    _mainPlaying = false;
    _extraTrackPlaying = false;
    _isCzPlaying = false;
    _specialPlaying = false;
    if (extraWasActive) {
        _activeExtraTrackId.reset();
        _extraTrackPosition = 0;
    }
    _requestRebuild();
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_seekMain(KvoMicros position) {
    // The gate runs the seek, so it keeps its order with the other transport work; a start waits
    // for it there.
    return _mainTransportGate.runSeek([this, position]() { return _seekMainNow(position); });
}

QCoro::Task<> KorvantoDesktopPageState::_seekMainNow(KvoMicros position) {
    _markHostInteraction();
    QPointer<KorvantoDesktopPageState> self(this);
    // This load goes through the gate as well, from inside a seek. The gate must therefore let a
    // load run while the seek that asked for it is still waiting.
    const bool loaded = co_await _ensureMainTrackLoaded();
    if (!self || !loaded) {
        co_return;
    }
    // A negative position becomes 0 and parts of a millisecond are cut off: 1234567 microseconds
    // become 1234 ms.
    const std::int64_t targetMs = std::max<KvoMicros>(position, 0) / 1000;
    co_await _mainPlayer->seek(targetMs);
    co_await _seekLinuxSpectrumAnalyzer(msToMicros(targetMs));
    if (!self) {
        co_return;
    }
    // Taken from the rounded target and not from the request, so the page shows the place the
    // player was sent to, in the example 1234000.
    _mainPosition = msToMicros(targetMs);
    // A free seek leaves the cut. With its end still set, jumping past it would stop the track at
    // the next report.
    _activeCutIndex.reset();
    _activeCutStart.reset();
    _activeCutEnd.reset();
    _requestRebuild();
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_resetMain() {
    _markHostInteraction();
    // Going back to the start is meant for a stopped track; while it plays the request is ignored.
    if (_mainPlaying) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _ensureMainTrackLoaded();
    if (!self) {
        co_return;
    }
    // Still needed after the load, because a track that was already loaded keeps its old position
    // there.
    co_await _mainPlayer->seek(0);
    co_await _seekLinuxSpectrumAnalyzer(0);
    if (!self) {
        co_return;
    }
    _mainPosition = 0;
    _activeCutIndex.reset();
    _activeCutStart.reset();
    _activeCutEnd.reset();
    // Resetting the main track also drops a cued extra track, so the page no longer points at it.
    _activeExtraTrackId.reset();
    _requestRebuild();
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_togglePauseResetMode() {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team) {
        co_return;
    }
    // Worked out once from the stored value, so the record and the event carry the same mode.
    const bool mode = !team->pauseResetMode();
    KvoTeam::Changes changes;
    changes.pauseResetMode = mode;
    // The stamp marks the team as changed now. The copy is finished before the list is edited, and
    // the matching record is replaced as a whole.
    const KvoTeam updated = kvoStampTeamModified(m_clock, team->copyWith(changes));
    for (KvoTeam& record : _teamLibrary->editTeams()) {
        if (record.id() == updated.id()) {
            record = updated;
        }
    }
    _requestRebuild();
    KvoJson payload = KvoJson::object();
    payload["pauseResetMode"] = mode;
    _queuePellarEvent(QStringLiteral("team.pauseResetMode"), payload, updated.id());
    // Published like every other team edit: the teams hook saves and moves the change markers,
    // so a concurrent edit of another team is never overwritten by a whole-list post.
    co_await _pushTeamsState();
}
