// The state-change hooks: every change of teams, playback, volumes or the current team passes
// through them. They move the state document's change markers while the server runs, and save and
// feed Pellar whether it runs or not.
#include "main/desktop_page_state.h"

#include <QPointer>

namespace {

// The volume delay is in milliseconds, but the playback interval is in microseconds to match
// monotonicMicros: 180'000 is 180 ms, which allows at most five or six throttled pushes a second.
constexpr int kvoVolumePushDelayMs = 140;
constexpr KvoMicros kvoPlaybackPushIntervalMicros = 180'000;

} // namespace

void KorvantoDesktopPageState::_markNativeStateChanged(bool teams) {
    // One clock reading serves both markers, so a team change leaves them equal. A team change at
    // 100.0 followed by a playback change at 105.0 gives _serverTs 105.0 and _teamsTs 100.0.
    const double marker = m_clock.nowSeconds();
    _serverTs = marker;
    if (teams) {
        _teamsTs = marker;
    }
}

QCoro::Task<> KorvantoDesktopPageState::_pushPlaybackState() {
    // The warmup and the Pellar work come before the server check, so they also happen while the
    // server is stopped.
    if (!_stagePlaybackActive() && _mainTrackWarmupPaused) {
        _resumeMainTrackWarmupAfterPlayback();
    }
    if (!_pellarPlaybackBusy()) {
        // Events that were put off during playback are applied once nothing is busy.
        if (!_pellar->_pellarDeferredEvents.empty()) {
            _startUnawaited(_pellar->_applyDeferredPellarEventsIfIdle(),
                            QStringLiteral("Pellar-Events konnten nicht angewendet werden: "));
        }
        _pellar->_schedulePellarNotice();
    }
    if (_serverRuns()) {
        _markExtraTrackPlayedIfNeeded();
        _prunePlayedExtraTracks();
        // The marker moves last, after played tracks have been marked and pruned, so it covers
        // those changes too.
        _markNativeStateChanged();
    }
    co_return;
}

void KorvantoDesktopPageState::_pushPlaybackStateThrottled() {
    if (!_serverRuns() || !(_mainPlaying || _extraTrackPlaying || _isCzPlaying || _specialPlaying)) {
        return;
    }
    const KvoMicros now = m_clock.monotonicMicros();
    // Zero means nothing has been pushed yet, so the first call passes. After a push at 1'000'000,
    // a call at 1'150'000 is dropped and one at 1'180'000 passes. A dropped call is not made up
    // for later; the next one that comes late enough does the push.
    if (_lastPlaybackPushAt != 0 && now - _lastPlaybackPushAt < kvoPlaybackPushIntervalMicros) {
        return;
    }
    _lastPlaybackPushAt = now;
    _startUnawaited(_pushPlaybackState(),
                    QStringLiteral("Wiedergabestatus konnte nicht veröffentlicht werden: "));
}

QCoro::Task<> KorvantoDesktopPageState::_pushTeamsState() {
    if (_serverRuns()) {
        // The marker moves before the save, so the change is announced without waiting for
        // storage.
        _markNativeStateChanged(true);
    }
    QPointer<KorvantoDesktopPageState> self(this);
    try {
        co_await _saveLocalState();
    } catch (...) {
        // The sync is scheduled after a failed save as well, and the error is then passed on. The
        // page may have been destroyed during the save, hence the check on both paths.
        if (self) {
            _pellar->_schedulePellarEventSync();
        }
        throw;
    }
    if (self) {
        _pellar->_schedulePellarEventSync();
    }
}

void KorvantoDesktopPageState::_scheduleVolumePush() {
    // Dropping the old timer restarts the wait, so a series of changes ends in one push. Changes
    // at 0, 50 and 100 ms push once, at about 240 ms.
    _volumePushTimer.reset();
    _volumePushTimer = m_clock.createTimer();
    _volumePushTimer->setSingleShot(true);
    connect(_volumePushTimer.get(), &KvoTimer::timeout, this, [this]() {
        _startUnawaited(_pushVolumes(), QStringLiteral("Lautstärke konnte nicht veröffentlicht werden: "));
    });
    _volumePushTimer->start(kvoVolumePushDelayMs);
}

QCoro::Task<> KorvantoDesktopPageState::_pushVolumes() {
    QPointer<KorvantoDesktopPageState> self(this);
    // The team is taken before the save; its record holds the volumes that are sent.
    const std::optional<KvoTeam> team = _currentTeam();
    if (_serverRuns()) {
        _markNativeStateChanged();
    }
    co_await _saveLocalState();
    // Without a current team the marker and the save have still been done; only the Pellar event
    // is left out.
    if (!self || !team) {
        co_return;
    }
    KvoJson payload = KvoJson::object();
    payload["volMain"] = team->volMain();
    payload["volCz"] = team->volCz();
    _queuePellarEvent(QStringLiteral("team.volumes"), payload, team->id());
}

QCoro::Task<> KorvantoDesktopPageState::_pushCurrentTeam(QString teamId) {
    QPointer<KorvantoDesktopPageState> self(this);
    // A stopped server or a repeated team id ends the call before anything is marked or saved.
    if (!_serverRuns() || _lastPushedTeamId == teamId) {
        co_return;
    }
    _markNativeStateChanged();
    co_await _saveLocalState();
    if (!self) {
        co_return;
    }
    // The id is remembered only after the save succeeds, so a save that throws leaves the same
    // team free to be pushed again.
    _lastPushedTeamId = teamId;
    // A pending selection of another team, perhaps made during the save, stays in place.
    if (_pendingTeamSelectionId == teamId) {
        _pendingTeamSelectionId.reset();
        _pendingTeamSelectionAt.reset();
    }
}
