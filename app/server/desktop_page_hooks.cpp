// The state-change hooks: every change of teams, playback, volumes or the current team passes
// through them. Publishing to remotes starts with the host server; saving happens here already.
#include "main/desktop_page_state.h"

#include <exception>

namespace {

constexpr int kvoVolumePushDelayMs = 140;
// A position tick publishes at most this often (more than 179 999 microseconds apart).
constexpr std::int64_t kvoPlaybackPushIntervalMicros = 179'999;

} // namespace

void KorvantoDesktopPageState::_markNativeStateChanged(bool teams) {
    const double marker = m_clock.nowSeconds();
    _serverTs = marker;
    if (teams) {
        _teamsTs = marker;
    }
}

QCoro::Task<> KorvantoDesktopPageState::_pushTeamsState() {
    try {
        if (_nativeServer) {
            _markNativeStateChanged(true);
        }
        co_await _saveLocalState();
    } catch (const std::exception& error) {
        _appendLog(QString::fromUtf8(error.what()));
    }
    // The Pellar send timer restarts here once the Pellar send exists.
}

QCoro::Task<> KorvantoDesktopPageState::_pushPlaybackState() {
    if (!_stagePlaybackActive() && _mainTrackWarmupPaused) {
        _resumeMainTrackWarmupAfterPlayback();
    }
    // The deferred Pellar events join with their subsystem.
    if (_serverRunning) {
        _markExtraTrackPlayedIfNeeded();
        _prunePlayedExtraTracks();
        _markNativeStateChanged();
        _lastPlaybackPushAt = m_clock.nowMicros();
    }
    co_return;
}

void KorvantoDesktopPageState::_pushPlaybackStateThrottled() {
    if (!_serverRunning || !(_mainPlaying || _extraTrackPlaying || _isCzPlaying || _specialPlaying)) {
        return;
    }
    if (m_clock.nowMicros() - _lastPlaybackPushAt <= kvoPlaybackPushIntervalMicros) {
        return;
    }
    _startUnawaited(_pushPlaybackState(), QStringLiteral("Wiedergabe-Status konnte nicht veröffentlicht werden: "));
}

void KorvantoDesktopPageState::_scheduleVolumePush() {
    _volumePushTimer.reset();
    _volumePushTimer = m_clock.createTimer();
    _volumePushTimer->setSingleShot(true);
    connect(_volumePushTimer.get(), &KvoTimer::timeout, this, [this]() {
        _markNativeStateChanged();
        _startUnawaited(_saveLocalState(), QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
        if (const auto team = _currentTeam()) {
            KvoJson payload = KvoJson::object();
            payload["volMain"] = team->volMain();
            payload["volCz"] = team->volCz();
            _queuePellarEvent(QStringLiteral("team.volumes"), payload, team->id());
        }
    });
    _volumePushTimer->start(kvoVolumePushDelayMs);
}

QCoro::Task<> KorvantoDesktopPageState::_pushCurrentTeam(QString teamId) {
    if (!_serverRunning || _lastPushedTeamId == teamId) {
        co_return;
    }
    _markNativeStateChanged();
    co_await _saveLocalState();
    _lastPushedTeamId = teamId;
    if (_pendingTeamSelectionId == teamId) {
        _pendingTeamSelectionId.reset();
        _pendingTeamSelectionAt.reset();
    }
}
