// The training specials: open and close a mode, load, select, skip, play and pause its tracks,
// the two mode volumes and the end of a track with its protection against premature ends.
#include "audio/kvo_special_rules.h"
#include "kvo_host_playback.h"
#include "store/kvo_special_folders.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// A day: the time since the last start when there was none.
constexpr KvoMicros kNoStartYetMicros = 86'400'000'000LL;

} // namespace

// Any state other than an open "sally" mode, including no open mode at all, yields the tabata
// volume. The result is a percentage; callers divide it by 100.0 for the player.
int KvoHostPlayback::_activeHostSpecialVolume() const {
    return m_state._activeOverlay == QStringLiteral("sally") ? m_state._volSally : m_state._volTabata;
}

// Opening a mode loads a track but does not start it. An empty search still opens the mode, with
// an empty list, and that empty list is what makes select, next and toggle return early.
QCoro::Task<> KvoHostPlayback::_openHostSpecialMode(QString mode) {
    m_host->playbackMarkInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    // Remotes may send any name; only the two modes are ever stored or published.
    const QString kind = kvoSpecialKind(mode);
    // This object can be destroyed while a co_await is suspended. The QPointer then reads null, so
    // it is tested after an await before any member is touched again.
    QPointer<KvoHostPlayback> self(this);
    const QStringList tracks = co_await m_host->playbackFindSpecialTracks(kind);
    if (!self) {
        co_return;
    }
    if (tracks.isEmpty()) {
        m_host->playbackAppendLog(kvoSpecialKindLabel(kind) +
                                  QStringLiteral(": keine Audiodateien gefunden"));
        if (m_host->playbackMounted()) {
            m_state._activeOverlay = kind;
            m_state._specialPlaying = false;
            m_state._specialTracks.clear();
            m_state._specialIndex = 0;
            m_host->playbackRebuild();
        }
    } else {
        // Only tabata with at least two files starts at a random track; a single file or the other
        // mode starts at index 0.
        const int first = kind == QStringLiteral("tabata") && tracks.size() >= 2
                              ? static_cast<int>(m_random.below(static_cast<std::uint32_t>(tracks.size())))
                              : 0;
        // The player stops before the overlay and list are replaced, so a track of the previous
        // mode does not play on under the new one.
        co_await _hostSpecialPlayer->stop();
        if (!self || !m_host->playbackMounted()) {
            co_return;
        }
        m_state._activeOverlay = kind;
        m_state._specialPlaying = false;
        m_state._specialTracks = tracks;
        m_state._specialIndex = first;
        m_host->playbackRebuild();
        co_await _loadHostSpecialTrack(first);
        if (!self) {
            co_return;
        }
    }
    co_await m_host->playbackPushState();
}

// The state is cleared only after the player has stopped. Both mode volumes are kept, so reopening
// a mode uses its last setting.
QCoro::Task<> KvoHostPlayback::_closeHostSpecialMode() {
    m_host->playbackMarkInteraction();
    QPointer<KvoHostPlayback> self(this);
    co_await _hostSpecialPlayer->stop();
    if (!self) {
        co_return;
    }
    if (m_host->playbackMounted()) {
        m_state._activeOverlay.reset();
        m_state._specialPlaying = false;
        m_state._specialTracks.clear();
        m_state._specialIndex = 0;
        m_host->playbackRebuild();
    }
    co_await m_host->playbackPushState();
}

// Prepares a track without resuming it and without storing the index: callers set _specialIndex
// themselves and decide whether to play.
QCoro::Task<> KvoHostPlayback::_loadHostSpecialTrack(int index) {
    m_host->playbackMarkInteraction();
    if (m_state._specialTracks.isEmpty()) {
        co_return;
    }
    // With three tracks, index 7 becomes 2 and -1 becomes 0. The empty check above must come
    // first, since the upper bound would otherwise be -1 and std::clamp is undefined when it lies
    // below the lower one.
    const int i = std::clamp(index, 0, static_cast<int>(m_state._specialTracks.size()) - 1);
    m_state._specialPosition = 0;
    m_state._specialDuration = 0;
    // Start time and retry count belong to one loaded track. Left in place, they would make the
    // end check judge the new track by the old one's values.
    _specialLastResumeAt.reset();
    _specialEarlyEndRetries = 0;
    const QString file = m_state._specialTracks.at(i);
    QPointer<KvoHostPlayback> self(this);
    if (_hostSpecialPlayer->source() != file) {
        // The track before goes before the next one is decoded: never both at once.
        co_await _hostSpecialPlayer->releaseSource();
        if (!self) {
            co_return;
        }
    }
    co_await _hostSpecialPlayer->setSource(file);
    if (!self) {
        co_return;
    }
    // The volume is read after the awaits, so a change made during loading is included.
    co_await _hostSpecialPlayer->setVolume(_activeHostSpecialVolume() / 100.0);
}

QCoro::Task<> KvoHostPlayback::_selectHostSpecial(int index) {
    m_host->playbackMarkInteraction();
    if (!m_state._activeOverlay || m_state._specialTracks.isEmpty()) {
        co_return;
    }
    const int i = std::clamp(index, 0, static_cast<int>(m_state._specialTracks.size()) - 1);
    if (m_host->playbackMounted()) {
        m_state._specialIndex = i;
        m_host->playbackRebuild();
    }
    // The track before is let go of before the next is loaded, which stops the player meanwhile.
    const bool playing = m_state._specialPlaying;
    QPointer<KvoHostPlayback> self(this);
    co_await _loadHostSpecialTrack(i);
    if (!self) {
        co_return;
    }
    if (playing) {
        // Taken before resume, so that an end arriving while resume is still pending is measured
        // from this start.
        _specialLastResumeAt = m_clock.nowMicros();
        co_await _hostSpecialPlayer->resume();
        if (self) {
            _markHostPlaybackActivity();
        }
        co_return;
    }
    co_await m_host->playbackPushState();
}

// Unlike selecting, skipping starts the new track even if the mode was paused.
QCoro::Task<> KvoHostPlayback::_nextHostSpecial() {
    m_host->playbackMarkInteraction();
    if (!m_state._activeOverlay || m_state._specialTracks.isEmpty()) {
        co_return;
    }
    const int n = static_cast<int>(m_state._specialTracks.size());
    // Tabata draws at random and may hit the current track again. Otherwise the list wraps around:
    // with three tracks, index 2 leads to (2 + 1) % 3 = 0.
    const int next = m_state._activeOverlay == QStringLiteral("tabata") && n >= 2
                         ? static_cast<int>(m_random.below(static_cast<std::uint32_t>(n)))
                         : (m_state._specialIndex + 1) % n;
    if (m_host->playbackMounted()) {
        m_state._specialIndex = next;
        m_host->playbackRebuild();
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _loadHostSpecialTrack(next);
    if (!self) {
        co_return;
    }
    _specialLastResumeAt = m_clock.nowMicros();
    co_await _hostSpecialPlayer->resume();
    if (self) {
        _markHostPlaybackActivity();
    }
}

// Rewinds without changing whether the track plays; the state is pushed from here only when it is
// not playing.
QCoro::Task<> KvoHostPlayback::_resetHostSpecial() {
    m_host->playbackMarkInteraction();
    if (!m_state._activeOverlay) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _hostSpecialPlayer->seek(0);
    if (self && !m_state._specialPlaying) {
        co_await m_host->playbackPushState();
    }
}

QCoro::Task<> KvoHostPlayback::_toggleHostSpecialPlayback() {
    m_host->playbackMarkInteraction();
    if (!m_state._activeOverlay || m_state._specialTracks.isEmpty()) {
        co_return;
    }
    // Pausing is checked before the conditions below, so they can block a start but not a pause.
    if (m_state._specialPlaying) {
        co_await _hostSpecialPlayer->pause();
        co_return;
    }
    // A special may not start while other audio plays, a cut is being captured, or a cut or extra
    // track is active.
    if (m_state._mainPlaying || m_state._extraTrackPlaying || m_state._isCzPlaying ||
        m_host->playbackCutCaptureStart() || m_state._activeCutIndex || m_state._activeExtraTrackId) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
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

QCoro::Task<> KvoHostPlayback::_setHostSpecialVolume(int value, std::optional<QString> mode) {
    m_host->playbackMarkInteraction();
    const int volume = std::clamp(value, 0, 100);
    // An unknown or missing mode falls back to the open one. With none open, the value is stored
    // as the tabata volume.
    const std::optional<QString> target =
        mode && (*mode == QStringLiteral("sally") || *mode == QStringLiteral("tabata"))
            ? mode
            : m_state._activeOverlay;
    if (m_host->playbackMounted()) {
        if (target == QStringLiteral("sally")) {
            m_state._volSally = volume;
        } else {
            m_state._volTabata = volume;
        }
        m_host->playbackRebuild();
    }
    // A volume for the mode that is not open is only stored and published. The player keeps its
    // level, and the stored value is applied when that mode next loads a track.
    if (target && target != m_state._activeOverlay) {
        m_host->playbackScheduleVolumePush(std::nullopt);
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _hostSpecialPlayer->setVolume(volume / 100.0);
    if (self) {
        m_host->playbackScheduleVolumePush(std::nullopt);
    }
}

QCoro::Task<> KvoHostPlayback::_handleHostSpecialComplete() {
    if (!m_state._activeOverlay || m_state._specialTracks.isEmpty()) {
        co_return;
    }
    // The player reports milliseconds while the state holds microseconds, hence the division: a
    // stored 90'000'000 becomes 90'000.
    const std::int64_t positionMs =
        _hostSpecialPlayer->hasSource() ? _hostSpecialPlayer->position() : m_state._specialPosition / 1000;
    const std::int64_t durationMs =
        _hostSpecialPlayer->duration() > 0 ? _hostSpecialPlayer->duration() : m_state._specialDuration / 1000;
    // Without a recorded start, a full day is assumed, which becomes 86'400'000 ms below, so the
    // end does not look like one right after a start.
    const KvoMicros sinceStart =
        _specialLastResumeAt ? m_clock.nowMicros() - *_specialLastResumeAt : kNoStartYetMicros;
    QPointer<KvoHostPlayback> self(this);
    // The retry limit keeps a file that ends early every time from looping through seek and resume
    // forever.
    if (kvoSpecialEndPremature(positionMs, durationMs, sinceStart / 1000) &&
        _specialEarlyEndRetries < kvoSpecialEarlyEndRetryLimit) {
        ++_specialEarlyEndRetries;
        const int index =
            std::clamp(m_state._specialIndex, 0, static_cast<int>(m_state._specialTracks.size()) - 1);
        m_host->playbackAppendLog(QStringLiteral("Special-Player: verfruehtes Ende ignoriert (") +
                                  QFileInfo(m_state._specialTracks.at(index)).fileName() +
                                  QStringLiteral(")"));
        // Playback continues from where it broke off, not from the beginning. The start time is
        // not renewed, so a further end is still measured from the original start.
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
    // An accepted end does not advance to the next track. The same one stays selected, rewound, so
    // the next toggle plays it from the beginning with a fresh retry count.
    _specialEarlyEndRetries = 0;
    if (m_host->playbackMounted()) {
        m_state._specialPlaying = false;
        m_host->playbackRebuild();
    }
    co_await _hostSpecialPlayer->seek(0);
    if (self) {
        co_await m_host->playbackPushState();
    }
}
