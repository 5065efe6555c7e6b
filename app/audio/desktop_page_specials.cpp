// The training specials: open and close a mode, load, select, skip, play and pause its tracks,
// the two mode volumes and the end of a track with its protection against premature ends.
#include "audio/kvo_special_rules.h"
#include "main/desktop_page_state.h"
#include "store/kvo_special_folders.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// A day: the time since the last start when there was none.
constexpr KvoMicros kNoStartYetMicros = 86'400'000'000LL;

} // namespace

// Any overlay other than "sally", and also no overlay at all, yields the tabata volume. Both
// volumes are on a 0 to 100 scale, and the callers divide by 100.0 for the player, so 80 becomes
// 0.8.
int KorvantoDesktopPageState::_activeHostSpecialVolume() const {
    return _activeOverlay == QStringLiteral("sally") ? _volSally : _volTabata;
}

// Does nothing while the stage is playing. Otherwise it looks up the tracks of the mode, swaps the
// overlay and its list in one step, loads a track without starting it and pushes the new state.
QCoro::Task<> KorvantoDesktopPageState::_openHostSpecialMode(QString mode) {
    _markHostInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    // Remotes may send any name; only the two modes are ever stored or published.
    const QString kind = kvoSpecialKind(mode);
    // The page can be destroyed while a coroutine waits. The guarded pointer then turns null, so
    // it is tested after an await before any member is touched again; the other coroutines here do
    // the same.
    QPointer<KorvantoDesktopPageState> self(this);
    const QStringList tracks = co_await _findSpecialTracks(kind);
    if (!self) {
        co_return;
    }
    // A mode without files still opens, with an empty list. Load, select, next and toggle all
    // return early on such a list.
    if (tracks.isEmpty()) {
        _appendLog(kvoSpecialKindLabel(kind) + QStringLiteral(": keine Audiodateien gefunden"));
        if (_mounted) {
            _activeOverlay = kind;
            _specialPlaying = false;
            _specialTracks.clear();
            _specialIndex = 0;
            _requestRebuild();
        }
    } else {
        // Tabata with at least two tracks opens on a random one: with 4 tracks the draw gives 0 to
        // 3. Everything else opens on the first.
        const int first = kind == QStringLiteral("tabata") && tracks.size() >= 2
                              ? static_cast<int>(m_random.below(static_cast<std::uint32_t>(tracks.size())))
                              : 0;
        // The player stops before the list and index are swapped, so the old track does not play
        // on under the new mode.
        co_await _hostSpecialPlayer->stop();
        if (!self || !_mounted) {
            co_return;
        }
        _activeOverlay = kind;
        _specialPlaying = false;
        _specialTracks = tracks;
        _specialIndex = first;
        _requestRebuild();
        co_await _loadHostSpecialTrack(first);
        if (!self) {
            co_return;
        }
    }
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_closeHostSpecialMode() {
    _markHostInteraction();
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _hostSpecialPlayer->stop();
    if (!self) {
        co_return;
    }
    if (_mounted) {
        _activeOverlay.reset();
        _specialPlaying = false;
        _specialTracks.clear();
        _specialIndex = 0;
        _requestRebuild();
    }
    co_await _pushPlaybackState();
}

// Puts a track into the player without starting it; callers that want sound call resume
// afterwards. The index is clamped, so 7 in a list of 5 loads track 4.
QCoro::Task<> KorvantoDesktopPageState::_loadHostSpecialTrack(int index) {
    _markHostInteraction();
    if (_specialTracks.isEmpty()) {
        co_return;
    }
    const int i = std::clamp(index, 0, static_cast<int>(_specialTracks.size()) - 1);
    // These values belong to the track before. Left in place, they would feed its position, start
    // time and used-up retries into the end check of the new track.
    _specialPosition = 0;
    _specialDuration = 0;
    _specialLastResumeAt.reset();
    _specialEarlyEndRetries = 0;
    const QString file = _specialTracks.at(i);
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _hostSpecialPlayer->setSource(file);
    if (!self) {
        co_return;
    }
    // Both modes share one player, so the volume of the active mode is applied with each load.
    co_await _hostSpecialPlayer->setVolume(_activeHostSpecialVolume() / 100.0);
}

QCoro::Task<> KorvantoDesktopPageState::_selectHostSpecial(int index) {
    _markHostInteraction();
    if (!_activeOverlay || _specialTracks.isEmpty()) {
        co_return;
    }
    const int i = std::clamp(index, 0, static_cast<int>(_specialTracks.size()) - 1);
    if (_mounted) {
        _specialIndex = i;
        _requestRebuild();
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _loadHostSpecialTrack(i);
    if (!self) {
        co_return;
    }
    // Loading leaves this flag alone, so it still tells whether the previous track was playing. If
    // so, the chosen one starts at once; if not, it stays loaded and only the state is pushed.
    if (_specialPlaying) {
        _specialLastResumeAt = m_clock.nowMicros();
        co_await _hostSpecialPlayer->resume();
        if (self) {
            _markHostPlaybackActivity();
        }
        co_return;
    }
    co_await _pushPlaybackState();
}

QCoro::Task<> KorvantoDesktopPageState::_nextHostSpecial() {
    _markHostInteraction();
    if (!_activeOverlay || _specialTracks.isEmpty()) {
        co_return;
    }
    const int n = static_cast<int>(_specialTracks.size());
    // The random draw for tabata may hit the current track again. Otherwise the list wraps around:
    // with 3 tracks, index 2 leads to (2 + 1) % 3 = 0.
    const int next = _activeOverlay == QStringLiteral("tabata") && n >= 2
                         ? static_cast<int>(m_random.below(static_cast<std::uint32_t>(n)))
                         : (_specialIndex + 1) % n;
    if (_mounted) {
        _specialIndex = next;
        _requestRebuild();
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _loadHostSpecialTrack(next);
    if (!self) {
        co_return;
    }
    // Unlike a selection, skipping starts the new track even when the mode was paused. The start
    // time is taken before resume so that the end handler can measure from it.
    _specialLastResumeAt = m_clock.nowMicros();
    co_await _hostSpecialPlayer->resume();
    if (self) {
        _markHostPlaybackActivity();
    }
}

// Rewinds without changing whether the track plays. The state is pushed from here only when it is
// paused.
QCoro::Task<> KorvantoDesktopPageState::_resetHostSpecial() {
    _markHostInteraction();
    if (!_activeOverlay) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _hostSpecialPlayer->seek(0);
    if (self && !_specialPlaying) {
        co_await _pushPlaybackState();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_toggleHostSpecialPlayback() {
    _markHostInteraction();
    if (!_activeOverlay || _specialTracks.isEmpty()) {
        co_return;
    }
    // Pausing comes before the checks on the other players, so it works whatever else is active.
    if (_specialPlaying) {
        co_await _hostSpecialPlayer->pause();
        co_return;
    }
    // A start is refused while another track plays, a cut is being captured or a cut or extra
    // track is active.
    if (_mainPlaying || _extraTrackPlaying || _isCzPlaying || _cutCaptureStart || _activeCutIndex ||
        _activeExtraTrackId) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _stopMainTrackWarmupForPlayback();
    if (!self) {
        co_return;
    }
    co_await _hostSpecialPlayer->setVolume(_activeHostSpecialVolume() / 100.0);
    if (!self) {
        co_return;
    }
    _specialLastResumeAt = m_clock.nowMicros();
    co_await _hostSpecialPlayer->resume();
    if (self) {
        _markHostPlaybackActivity();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_setHostSpecialVolume(int value, std::optional<QString> mode) {
    _markHostInteraction();
    const int volume = std::clamp(value, 0, 100);
    // A mode other than the two known names falls back to the open overlay.
    const std::optional<QString> target =
        mode && (*mode == QStringLiteral("sally") || *mode == QStringLiteral("tabata")) ? mode
                                                                                        : _activeOverlay;
    if (_mounted) {
        if (target == QStringLiteral("sally")) {
            _volSally = volume;
        } else {
            _volTabata = volume;
        }
        _requestRebuild();
    }
    // The player holds the track of the open mode. A volume for the other mode is therefore only
    // stored and announced, and its next load applies it.
    if (target && target != _activeOverlay) {
        _scheduleVolumePush();
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _hostSpecialPlayer->setVolume(volume / 100.0);
    if (self) {
        _scheduleVolumePush();
    }
}

QCoro::Task<> KorvantoDesktopPageState::_handleHostSpecialComplete() {
    if (!_activeOverlay || _specialTracks.isEmpty()) {
        co_return;
    }
    // The player's own values take precedence; the stored ones are in microseconds and are divided
    // by 1000 to match.
    const std::int64_t positionMs =
        _hostSpecialPlayer->hasSource() ? _hostSpecialPlayer->position() : _specialPosition / 1000;
    const std::int64_t durationMs =
        _hostSpecialPlayer->duration() > 0 ? _hostSpecialPlayer->duration() : _specialDuration / 1000;
    const KvoMicros sinceStart =
        _specialLastResumeAt ? m_clock.nowMicros() - *_specialLastResumeAt : kNoStartYetMicros;
    QPointer<KorvantoDesktopPageState> self(this);
    // An end judged premature resumes the track, but only until the retry limit. After that it
    // counts as a real end, so a file that keeps breaking off cannot loop forever.
    if (kvoSpecialEndPremature(positionMs, durationMs, sinceStart / 1000) &&
        _specialEarlyEndRetries < kvoSpecialEarlyEndRetryLimit) {
        ++_specialEarlyEndRetries;
        const int index = std::clamp(_specialIndex, 0, static_cast<int>(_specialTracks.size()) - 1);
        _appendLog(QStringLiteral("Special-Player: verfruehtes Ende ignoriert (") +
                   QFileInfo(_specialTracks.at(index)).fileName() + QStringLiteral(")"));
        // Goes back to the position read before the first await, so the track continues where it
        // broke off.
        co_await _hostSpecialPlayer->seek(positionMs);
        if (!self) {
            co_return;
        }
        co_await _hostSpecialPlayer->resume();
        if (self) {
            _markHostPlaybackActivity();
        }
        co_return;
    }
    // A real end does not move on to another track: the same one stays loaded, rewound and paused,
    // with its retries restored.
    _specialEarlyEndRetries = 0;
    if (_mounted) {
        _specialPlaying = false;
        _requestRebuild();
    }
    co_await _hostSpecialPlayer->seek(0);
    if (self) {
        co_await _pushPlaybackState();
    }
}
