// Extra tracks ("Einspieler") on their own player: play, cue, fade out, played marks and the
// three settings behind them.
#include "audio/kvo_extra_track_fade.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "audio/engine/kvo_audio_error.h"
#include "kvo_host_playback.h"
#include "main/kvo_task_failure_texts.h"
#include "util/kvo_task_failure.h"

#include <QPointer>

#include <algorithm>

namespace {

// Falls back to the track reference when the name is empty or only blanks, so a log line still
// tells which track is meant.
QString extraTrackLabel(const KvoExtraTrack& track) {
    return track.name().trimmed().isEmpty() ? track.track() : track.name();
}

} // namespace

int KvoHostPlayback::_normalizeExtraTrackPlayedThresholdPercent(int value) {
    return kvoNormalizeExtraTrackPlayedThresholdPercent(value);
}

// True once the player has its source. A load failure is logged and shown here and comes back as
// false, so a caller only has to end its start. Disposed and cancelled errors are thrown on, as is
// a KvoAudioError that arrives after the playback has gone, since m_host can no longer be reached
// then.
QCoro::Task<bool> KvoHostPlayback::_setExtraTrackSource(QString file) {
    QPointer<KvoHostPlayback> self(this);
    try {
        co_await _extraTrackPlayer->setSource(file);
    } catch (const KvoAudioError& error) {
        if (!self || error.kind() == KvoAudioErrorKind::disposed ||
            error.kind() == KvoAudioErrorKind::cancelled) {
            throw;
        }
        const QString text = QStringLiteral("Einspieler konnte nicht geladen werden: ") + kvoErrorText(error);
        m_host->playbackAppendLog(text);
        if (m_host->playbackMounted()) {
            m_host->playbackShowNotice(text, false);
        }
        co_return false;
    }
    co_return true;
}

// The state is committed only after the resume, so a start that fails on the way leaves the deck's
// transport fields as they were. A missing file or a failed load ends the start without an
// exception; other errors lower the start counter and go on to the caller.
QCoro::Task<> KvoHostPlayback::_playExtraTrack(KvoExtraTrack track) {
    m_host->playbackMarkInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    // Ends a fade that is still in its steps: it compares this number with its own and gives up.
    // Otherwise it would go on lowering the volume and then pause the track started here.
    ++_extraTrackOperationGeneration;
    m_host->playbackLookAgainAtMissedFiles();
    QPointer<KvoHostPlayback> self(this);
    // No playing flag is set during the waits below, so this counter is what _stagePlaybackActive
    // sees of the start. While the playback exists, each way out has to lower it exactly once,
    // which is what startEnded is for.
    ++_playbackStartsInProgress;
    const auto startEnded = [&self]() {
        if (self) {
            --self->_playbackStartsInProgress;
        }
    };
    try {
        const std::optional<QString> file = co_await m_host->playbackResolveFile(track.track());
        if (!self) {
            co_return;
        }
        if (!file) {
            m_host->playbackAppendLog(QStringLiteral("Einspieler nicht gefunden: ") + extraTrackLabel(track));
            startEnded();
            co_return;
        }
        co_await _stopMainTrackWarmupForPlayback();
        if (!self) {
            co_return;
        }
        // Cleared before the pause: if the count player still reports playing, its state handler
        // stops it again instead of showing it as running.
        _czPlayAllowed = false;
        co_await _cadenzoPlayer->pause();
        if (!self) {
            co_return;
        }
        co_await _extraTrackPlayer->stop();
        if (!co_await _setExtraTrackSource(*file)) {
            startEnded();
            co_return;
        }
        // Position and volume are set before the resume, so the first sound comes from the
        // beginning and at the current main volume, even when a fade cut short had left the player
        // quieter.
        co_await _extraTrackPlayer->seek(0);
        co_await _extraTrackPlayer->setVolume(_mainOutputVolume());
        co_await _extraTrackPlayer->resume();
        if (!self) {
            co_return;
        }
    } catch (...) {
        startEnded();
        throw;
    }
    startEnded();
    if (m_host->playbackMounted()) {
        m_state._activeExtraTrackId = track.id();
        m_state._activeCutIndex.reset();
        m_state._activeCutStart.reset();
        m_state._activeCutEnd.reset();
        m_state._extraTrackPosition = 0;
        m_state._extraTrackPlaying = true;
        m_state._isCzPlaying = false;
        m_host->playbackRebuild();
    }
    _markHostPlaybackActivity();
    co_await m_host->playbackPushState();
}

// Cues a track at its start without playing it. The active track keeps its source and is only
// paused and rewound; another one is looked up and loaded. While a different extra track is
// playing, the call leaves player and state alone.
QCoro::Task<> KvoHostPlayback::_resetExtraTrack(KvoExtraTrack track) {
    m_host->playbackMarkInteraction();
    ++_extraTrackOperationGeneration;
    if (m_state._extraTrackPlaying && m_state._activeExtraTrackId != track.id()) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    if (m_state._activeExtraTrackId == track.id()) {
        if (_extraTrackPlayer->state() == KvoPlayerState::playing) {
            co_await _extraTrackPlayer->pause();
        }
        co_await _extraTrackPlayer->seek(0);
    } else {
        const std::optional<QString> file = co_await m_host->playbackResolveFile(track.track());
        if (!self) {
            co_return;
        }
        if (!file) {
            m_host->playbackAppendLog(QStringLiteral("Einspieler nicht gefunden: ") + extraTrackLabel(track));
            co_return;
        }
        co_await _extraTrackPlayer->stop();
        if (!co_await _setExtraTrackSource(*file)) {
            co_return;
        }
        co_await _extraTrackPlayer->setVolume(_mainOutputVolume());
    }
    if (!self) {
        co_return;
    }
    if (m_host->playbackMounted()) {
        m_state._activeExtraTrackId = track.id();
        m_state._activeCutIndex.reset();
        m_state._activeCutStart.reset();
        m_state._activeCutEnd.reset();
        m_state._extraTrackPosition = 0;
        // The cued track is active but not playing, so _fadeOutExtraTrack refuses it and position
        // reports set no played mark.
        m_state._extraTrackPlaying = false;
        m_host->playbackRebuild();
    }
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_fadeOutExtraTrack(KvoExtraTrack track) {
    m_host->playbackMarkInteraction();
    if (!m_state._extraTrackPlaying || m_state._activeExtraTrackId != track.id()) {
        co_return;
    }
    // The fade owns the player only as long as this number stands. If it took 5 and a play or
    // reset raises it to 6, the next step sees the difference and returns without touching the
    // volume.
    const int generation = ++_extraTrackOperationGeneration;
    const KvoExtraTrackFadePlan plan = kvoExtraTrackFadePlan(m_state._extraTrackFadeOutSeconds);
    const double startVolume = _mainOutputVolume();
    QPointer<KvoHostPlayback> self(this);
    for (int step = 1; step <= plan.steps; ++step) {
        if (_extraTrackOperationGeneration != generation) {
            co_return;
        }
        _setExtraTrackOutputVolume(kvoExtraTrackFadeVolume(step, plan.steps, startVolume));
        co_await m_host->playbackDelay(plan.stepDelayMs);
        if (!self) {
            co_return;
        }
    }
    // The loop tests before each step, not after the last delay, so an operation begun during that
    // delay is noticed here, before the pause could hit its track.
    if (_extraTrackOperationGeneration != generation) {
        co_return;
    }
    co_await _extraTrackPlayer->pause();
    co_await _extraTrackPlayer->seek(0);
    // The volume goes back up only after the pause, so the return to full level is not heard and
    // the player is not left silent.
    co_await _extraTrackPlayer->setVolume(startVolume);
    if (!self) {
        co_return;
    }
    // A pause does not stop the fade: meanwhile a cut (or, after a release, something else) may
    // have started. The transport state is the faded track's only while it is still the active one.
    if (m_host->playbackMounted() && m_state._activeExtraTrackId == track.id()) {
        m_state._activeExtraTrackId.reset();
        m_state._activeCutIndex.reset();
        m_state._activeCutStart.reset();
        m_state._activeCutEnd.reset();
        m_state._extraTrackPosition = 0;
        m_state._extraTrackPlaying = false;
        m_host->playbackRebuild();
    }
    co_await m_host->playbackPushState();
}

// Not awaited, so the fade's pace comes from playbackDelay alone, and a failed volume change is
// logged instead of breaking off the fade.
void KvoHostPlayback::_setExtraTrackOutputVolume(double volume) {
    m_host->playbackStartUnawaited(_extraTrackPlayer->setVolume(std::clamp(volume, 0.0, 1.0)),
                                   kvoPlayerVolumeFailure);
}

// Runs on position reports and at the track's end. Once the threshold is met, each further report
// stores a newer time for the same id, so the mark ages from the last such report and not from the
// first.
void KvoHostPlayback::_markExtraTrackPlayedIfNeeded() {
    if (!m_state._extraTrackPlaying || !m_state._activeExtraTrackId) {
        return;
    }
    const std::int64_t durationMs = m_state._extraTrackDuration / 1000;
    if (!kvoExtraTrackPlayedEnough(m_state._extraTrackPosition / 1000, durationMs,
                                   m_state._extraTrackPlayedThresholdPercent)) {
        return;
    }
    const KvoMicros now = m_clock.nowMicros();
    m_state._playedExtraTracks.insertOrAssign(*m_state._activeExtraTrackId, now);
    _prunePlayedExtraTracks(now);
}

QCoro::Task<> KvoHostPlayback::_setExtraTrackFadeOutSeconds(int seconds) {
    // Out-of-range values are pulled to the nearest bound: 0 becomes 1 and 15 becomes 10. State
    // and preferences get the same clamped number.
    const int value = std::clamp(seconds, 1, 10);
    m_state._extraTrackFadeOutSeconds = value;
    m_host->playbackRebuild();
    m_preferences.setInt(kvoExtraTrackFadeOutSecondsKey, value);
    m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
    co_return;
}

// The played marks' settings live in the preferences and in the local state, and the start reads
// both (the state file last): each change is written to both, so that they agree.
QCoro::Task<> KvoHostPlayback::_setExtraTrackPlayedThresholdPercent(int percent) {
    const int value = _normalizeExtraTrackPlayedThresholdPercent(percent);
    m_state._extraTrackPlayedThresholdPercent = value;
    m_host->playbackRebuild();
    m_preferences.setInt(kvoExtraTrackPlayedThresholdPercentKey, value);
    m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
    co_await m_host->playbackSaveLocalState();
}

QCoro::Task<> KvoHostPlayback::_setExtraTrackPlayedVisibleMinutes(int minutes) {
    const int value = std::clamp(minutes, 1, 20);
    m_state._extraTrackPlayedVisibleMinutes = value;
    // Pruned before the rebuild, so that marks too old for a shortened time are gone from the very
    // next display. The limits are 1 and 20 minutes; 25 is stored as 20.
    _prunePlayedExtraTracks(m_clock.nowMicros());
    m_host->playbackRebuild();
    m_preferences.setInt(kvoExtraTrackPlayedVisibleMinutesKey, value);
    m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
    co_await m_host->playbackSaveLocalState();
}


// A caller that has just read the clock hands its time in, so a new mark and the pruning are
// measured at the same instant.
void KvoHostPlayback::_prunePlayedExtraTracks(std::optional<KvoMicros> now) {
    kvoPrunePlayedExtraTracks(m_state._playedExtraTracks, now.value_or(m_clock.nowMicros()),
                              m_state._extraTrackPlayedVisibleMinutes);
}
