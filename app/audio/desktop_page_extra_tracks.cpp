// Extra tracks ("Einspieler") on their own player: play, cue, fade out, played marks and the
// three settings behind them.
#include "audio/kvo_extra_track_fade.h"
#include "audio/kvo_extra_track_played_marks.h"
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"

#include <QPointer>

#include <algorithm>

namespace {

// Plays, cues and fades extra tracks on a separate player and remembers which ones were played
// long enough. A fade takes a number from _extraTrackOperationGeneration, and play, reset or
// another fade raises it, which makes the older fade stop at its next check. Position reports from
// the player lead to _markExtraTrackPlayedIfNeeded, which stamps the active track and prunes old
// marks. The three settings are limited to their range, applied to the page, saved and then
// pushed.
QString extraTrackLabel(const KvoExtraTrack& track) {
    return track.name().trimmed().isEmpty() ? track.track() : track.name();
}

} // namespace

int KorvantoDesktopPageState::_normalizeExtraTrackPlayedThresholdPercent(int value) {
    return kvoNormalizeExtraTrackPlayedThresholdPercent(value);
}

QCoro::Task<> KorvantoDesktopPageState::_playExtraTrack(KvoExtraTrack track) {
    _markHostInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    // Raised before the first await. A fade can still be running after a pause, and it must not go
    // on lowering the volume of the track started here.
    ++_extraTrackOperationGeneration;
    QPointer<KorvantoDesktopPageState> self(this);
    ++_playbackStartsInProgress;
    // Takes the pending start back through the guarded pointer, so it does nothing once the page
    // is gone.
    const auto startEnded = [&self]() {
        if (self) {
            --self->_playbackStartsInProgress;
        }
    };
    try {
        const std::optional<QString> file = co_await _resolveLibraryFile(track.track());
        if (!self) {
            co_return;
        }
        if (!file) {
            _appendLog(QStringLiteral("Einspieler nicht gefunden: ") + extraTrackLabel(track));
            // This return leaves the try block without an exception, so the pending start has to
            // be taken back here.
            startEnded();
            co_return;
        }
        co_await _stopMainTrackWarmupForPlayback();
        if (!self) {
            co_return;
        }
        // Withdrawn before the pause, so a count track that reports playing during this start is
        // stopped again.
        _czPlayAllowed = false;
        co_await _cadenzoPlayer->pause();
        if (!self) {
            co_return;
        }
        co_await _extraTrackPlayer->stop();
        co_await _extraTrackPlayer->setSource(*file);
        co_await _extraTrackPlayer->seek(0);
        // Set before the resume, so the track does not begin at a level left by a fade that was
        // cut short.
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
    if (_mounted) {
        _activeExtraTrackId = track.id();
        _activeCutIndex.reset();
        _activeCutStart.reset();
        _activeCutEnd.reset();
        _extraTrackPosition = 0;
        _extraTrackPlaying = true;
        _isCzPlaying = false;
        _requestRebuild();
    }
    _markHostPlaybackActivity();
    co_await _pushPlaybackState();
}

// Cues a track at its start without playing it. The active track is rewound in place; another one
// is loaded, which is refused while a different extra track plays.
QCoro::Task<> KorvantoDesktopPageState::_resetExtraTrack(KvoExtraTrack track) {
    _markHostInteraction();
    ++_extraTrackOperationGeneration;
    if (_extraTrackPlaying && _activeExtraTrackId != track.id()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    if (_activeExtraTrackId == track.id()) {
        if (_extraTrackPlayer->state() == KvoPlayerState::playing) {
            co_await _extraTrackPlayer->pause();
        }
        co_await _extraTrackPlayer->seek(0);
    } else {
        const std::optional<QString> file = co_await _resolveLibraryFile(track.track());
        if (!self) {
            co_return;
        }
        if (!file) {
            _appendLog(QStringLiteral("Einspieler nicht gefunden: ") + extraTrackLabel(track));
            co_return;
        }
        co_await _extraTrackPlayer->stop();
        co_await _extraTrackPlayer->setSource(*file);
        co_await _extraTrackPlayer->setVolume(_mainOutputVolume());
    }
    if (!self) {
        co_return;
    }
    if (_mounted) {
        _activeExtraTrackId = track.id();
        _activeCutIndex.reset();
        _activeCutStart.reset();
        _activeCutEnd.reset();
        _extraTrackPosition = 0;
        // The cued track becomes the active one but is not playing, so the page can show it as
        // ready at zero.
        _extraTrackPlaying = false;
        _requestRebuild();
    }
    co_await _pushPlaybackState();
}

// Lowers the volume of the playing track step by step, then pauses, rewinds and restores the
// volume. Requests for a track that is not the one playing are ignored.
QCoro::Task<> KorvantoDesktopPageState::_fadeOutExtraTrack(KvoExtraTrack track) {
    _markHostInteraction();
    if (!_extraTrackPlaying || _activeExtraTrackId != track.id()) {
        co_return;
    }
    // Another operation that raises the counter makes this number stale, which ends the loop.
    const int generation = ++_extraTrackOperationGeneration;
    const KvoExtraTrackFadePlan plan = kvoExtraTrackFadePlan(_extraTrackFadeOutSeconds);
    const double startVolume = _mainOutputVolume();
    QPointer<KorvantoDesktopPageState> self(this);
    for (int step = 1; step <= plan.steps; ++step) {
        if (_extraTrackOperationGeneration != generation) {
            co_return;
        }
        _setExtraTrackOutputVolume(kvoExtraTrackFadeVolume(step, plan.steps, startVolume));
        co_await _pageDelay(plan.stepDelayMs);
        if (!self) {
            co_return;
        }
    }
    // The check inside the loop runs before a step, so the wait after the last step needs its own.
    if (_extraTrackOperationGeneration != generation) {
        co_return;
    }
    co_await _extraTrackPlayer->pause();
    co_await _extraTrackPlayer->seek(0);
    // Restored after the pause, so the jump back to full level is not heard.
    co_await _extraTrackPlayer->setVolume(startVolume);
    if (!self) {
        co_return;
    }
    // A pause does not stop the fade: meanwhile a cut (or, after a release, something else) may
    // have started. The page fields are the faded track's only while it is still the active one.
    if (_mounted && _activeExtraTrackId == track.id()) {
        _activeExtraTrackId.reset();
        _activeCutIndex.reset();
        _activeCutStart.reset();
        _activeCutEnd.reset();
        _extraTrackPosition = 0;
        _extraTrackPlaying = false;
        _requestRebuild();
    }
    co_await _pushPlaybackState();
}

void KorvantoDesktopPageState::_setExtraTrackOutputVolume(double volume) {
    // Not awaited, so the pace of a fade comes from the page delay and not from the player's
    // answers.
    _startUnawaited(_extraTrackPlayer->setVolume(std::clamp(volume, 0.0, 1.0)), kvoPlayerVolumeFailure);
}

void KorvantoDesktopPageState::_markExtraTrackPlayedIfNeeded() {
    if (!_extraTrackPlaying || !_activeExtraTrackId) {
        return;
    }
    // The page holds microseconds while the rule takes milliseconds: 90000000 becomes 90000.
    const std::int64_t durationMs = _extraTrackDuration / 1000;
    if (!kvoExtraTrackPlayedEnough(_extraTrackPosition / 1000, durationMs,
                                   _extraTrackPlayedThresholdPercent)) {
        return;
    }
    const KvoMicros now = m_clock.nowMicros();
    // Written again at later reports past the threshold, so the visible time counts from the last
    // of them and not from the first.
    _playedExtraTracks.insertOrAssign(*_activeExtraTrackId, now);
    _prunePlayedExtraTracks(now);
}

QCoro::Task<> KorvantoDesktopPageState::_setExtraTrackFadeOutSeconds(int seconds) {
    // Kept between 1 and 10 seconds: 0 becomes 1 and 15 becomes 10.
    const int value = std::clamp(seconds, 1, 10);
    _extraTrackFadeOutSeconds = value;
    _requestRebuild();
    preferences().setInt(QStringLiteral("kvo_extra_track_fade_out_seconds"), value);
    _startUnawaited(_pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> KorvantoDesktopPageState::_setExtraTrackPlayedThresholdPercent(int percent) {
    const int value = _normalizeExtraTrackPlayedThresholdPercent(percent);
    _extraTrackPlayedThresholdPercent = value;
    _requestRebuild();
    preferences().setInt(QStringLiteral("kvo_extra_track_played_threshold_percent"), value);
    _startUnawaited(_pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}

QCoro::Task<> KorvantoDesktopPageState::_setExtraTrackPlayedVisibleMinutes(int minutes) {
    const int value = std::clamp(minutes, 1, 20);
    _extraTrackPlayedVisibleMinutes = value;
    // Pruned at once, so a shorter visible time takes effect without waiting for the next played
    // track.
    _prunePlayedExtraTracks(m_clock.nowMicros());
    _requestRebuild();
    preferences().setInt(QStringLiteral("kvo_extra_track_played_visible_minutes"), value);
    _startUnawaited(_pushPlaybackState(), kvoPlaybackPushFailure);
    co_return;
}
