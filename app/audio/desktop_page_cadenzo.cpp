// The count track (Cadenzo) on its own player: load, play, reset, the repeat runs, its volume and
// clearing its file.
#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_cz_run.h"
#include "main/desktop_page_state.h"
#include "main/kvo_task_failure_texts.h"
#include "store/kvo_cadenzo_picker.h"
#include "store/kvo_file_picker.h"

#include <QDir>
#include <QFileInfo>

#include <QPointer>

#include <algorithm>

namespace {

// Plays the count track on its own player and keeps its file, volume and repeat runs in step with
// the team record. Loading resolves the current team's reference and leaves the player paused at
// zero; play resumes it, and the completion handler either starts the next run or ends playback.
// Picking and importing both end in _applyCadenzoTrackChoice, which stores the reference and
// starts a load. _czPlayAllowed is the permission shared with the player's state handler, which
// pauses a count track that reports playing without it, so it must be set before a resume. The
// QPointer copies let a coroutine notice that the page went away during an await.
QCoro::Task<> ensureLoaded(KorvantoDesktopPageState* page) {
    co_await page->_ensureCzTrackLoaded();
}

} // namespace

QString KorvantoDesktopPageState::_normalizeCzRepeat(const KvoJson& value) {
    return kvoNormalizeCzRepeat(value);
}

// Returns true once the current team's file is the player's source. A file that is already loaded
// skips the player calls, so its position and volume stay as they are.
QCoro::Task<bool> KorvantoDesktopPageState::_ensureCzTrackLoaded() {
    const std::optional<KvoTeam> team = _currentTeam();
    const std::optional<QString> reference = team ? std::optional<QString>(team->czTrack()) : std::nullopt;
    QPointer<KorvantoDesktopPageState> self(this);
    std::optional<QString> file;
    if (reference && !reference->isEmpty()) {
        file = co_await _resolveLibraryFile(reference);
        if (!self) {
            co_return false;
        }
    }
    // Reached without a team, with an empty reference, or when the reference does not resolve. The
    // log shows a dash when there is no team.
    if (!file) {
        _appendLog(QStringLiteral("Cadenzo-Track nicht gefunden: ") +
                   reference.value_or(QStringLiteral("-")));
        co_return false;
    }
    // An empty _loadedCzPath never equals a path, so resetting it elsewhere forces a reload here
    // even for the same file.
    if (*file != _loadedCzPath) {
        // Withdrawn before the source changes, so a playing state reported during the load is
        // paused by the state handler.
        _czPlayAllowed = false;
        co_await _cadenzoPlayer->stop();
        co_await _cadenzoPlayer->setSource(*file);
        co_await _cadenzoPlayer->pause();
        co_await _cadenzoPlayer->seek(0);
        // The page keeps percent and the player takes a fraction: 80 becomes 0.8.
        co_await _cadenzoPlayer->setVolume(_volCz / 100.0);
        if (!self) {
            co_return false;
        }
        if (_mounted) {
            // Recorded after the player calls, so a load that throws does not mark the new file as
            // loaded.
            _loadedCzPath = *file;
            _czPosition = 0;
            _requestRebuild();
        }
    }
    co_return true;
}

// Starts or continues the count track. It does not seek: a track that is already loaded goes on
// from where it stands, but with its full number of runs again.
QCoro::Task<> KorvantoDesktopPageState::_playCadenzo() {
    _markHostInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    // Tells the idle check that a start is under way before any playing flag is set. Each way out
    // while the page exists must take it back once, including the rethrow below.
    ++_playbackStartsInProgress;
    bool loaded = false;
    try {
        co_await _stopMainTrackWarmupForPlayback();
        if (self) {
            loaded = co_await _ensureCzTrackLoaded();
        }
    } catch (...) {
        if (self) {
            --_playbackStartsInProgress;
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    --_playbackStartsInProgress;
    if (!loaded) {
        // The warm-up was stopped for a start that did not happen, so it may go on.
        _resumeMainTrackWarmupAfterPlayback();
        co_return;
    }
    co_await _mainPlayer->pause();
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _cadenzoPlayer->setVolume(_volCz / 100.0);
    if (!self) {
        co_return;
    }
    _czRepeatsRemaining = kvoCzRunCount(_czRepeat);
    // Must come before the resume: the state handler pauses and rewinds a count track that reports
    // playing while this is false.
    _czPlayAllowed = true;
    co_await _cadenzoPlayer->resume();
    if (!self) {
        co_return;
    }
    if (_mounted) {
        _isCzPlaying = true;
        _mainPlaying = false;
        // The main player is paused now. A cut end left behind would let a later main position
        // report finish a cut that no longer runs.
        _activeCutIndex.reset();
        _activeCutStart.reset();
        _activeCutEnd.reset();
        _activeExtraTrackId.reset();
        _requestRebuild();
    }
    _markHostPlaybackActivity();
    co_await _pushPlaybackState();
}

// Puts the count track back to the start with a full set of runs. It does nothing while the track
// plays.
QCoro::Task<> KorvantoDesktopPageState::_resetCadenzo() {
    _markHostInteraction();
    if (_isCzPlaying) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    co_await _ensureCzTrackLoaded();
    if (!self) {
        co_return;
    }
    _czRepeatsRemaining = kvoCzRunCount(_czRepeat);
    // Needed although a fresh load already ends at zero, because a track that was loaded before
    // skips that part.
    co_await _cadenzoPlayer->seek(0);
    if (!self) {
        co_return;
    }
    if (_mounted) {
        _czPosition = 0;
        _requestRebuild();
    }
    co_await _pushPlaybackState();
}

// Called when one run has ended. The step gives both the new remaining count and whether to play
// again; _czPlayAllowed stays set between runs, so the resume gets past the state handler.
QCoro::Task<> KorvantoDesktopPageState::_handleCadenzoComplete() {
    const KvoCzCompletionStep step = kvoCzCompletionStep(_czRepeat, _czRepeatsRemaining);
    _czRepeatsRemaining = step.remaining;
    QPointer<KorvantoDesktopPageState> self(this);
    if (step.playAgain) {
        co_await _cadenzoPlayer->seek(0);
        if (!self) {
            co_return;
        }
        if (_mounted) {
            _czPosition = 0;
            _isCzPlaying = true;
            _requestRebuild();
        }
        co_await _cadenzoPlayer->resume();
    } else {
        // Withdrawn before the last seek, so a playing state arriving after the final run is
        // stopped.
        _czPlayAllowed = false;
        if (_mounted) {
            _isCzPlaying = false;
            _czPosition = 0;
            _requestRebuild();
        }
        co_await _cadenzoPlayer->seek(0);
    }
    if (self) {
        co_await _pushPlaybackState();
    }
}

void KorvantoDesktopPageState::_setCzRepeat(const QString& repeat) {
    _markHostInteraction();
    const QString value = _normalizeCzRepeat(KvoJson(repeat.toStdString()));
    // Choosing the same mode again leaves the running count alone. A different mode refills it,
    // even in the middle of playback.
    if (value == _czRepeat) {
        return;
    }
    _czRepeat = value;
    _czRepeatsRemaining = kvoCzRunCount(value);
    _requestRebuild();
    _startUnawaited(_pushPlaybackState(), kvoPlaybackPushFailure);
}

// Sets the count volume of one team, by default the current one. Another team's record can be
// changed without touching the volume being heard.
void KorvantoDesktopPageState::_setCzVolume(int value, std::optional<QString> teamId) {
    _markHostInteraction();
    // Out-of-range input is limited, not refused: 130 becomes 100 and -5 becomes 0.
    const int volume = std::clamp(value, 0, 100);
    const std::optional<QString> targetId = teamId && !teamId->isEmpty() ? teamId : _teamLibrary->currentId();
    // Without any team the change still counts as current, so the live volume follows the control.
    const bool targetIsCurrent = !targetId || targetId == _teamLibrary->currentId();
    const std::optional<KvoTeam> target = _teamById(targetId);
    // Both the live value and the stored one must match. With 80 live and 70 in the record,
    // setting 80 still goes on and corrects the record.
    if (targetIsCurrent && volume == _volCz && (!target || target->volCz() == volume)) {
        return;
    }
    if (targetId) {
        KvoTeamList next;
        for (const KvoTeam& team : std::as_const(_teamLibrary->teams())) {
            next.append(team.id() == *targetId ? team.copyWith({.volCz = volume}) : team);
        }
        _teamLibrary->setTeams(next);
    }
    if (targetIsCurrent) {
        _volCz = volume;
    }
    _requestRebuild();
    if (targetIsCurrent) {
        _startUnawaited(_cadenzoPlayer->setVolume(volume / 100.0), kvoPlayerVolumeFailure);
    }
    if (targetId) {
        _pellar->_notePellarLocalFieldEdit(QStringLiteral("team.volumes"), *targetId);
    }
    _scheduleVolumePush();
}

// Removes the count track from the current team and empties the player's page state. It is refused
// while the main, count or special track plays.
void KorvantoDesktopPageState::_clearCadenzoTrack() {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || _mainPlaying || _isCzPlaying || _specialPlaying) {
        return;
    }
    _czPlayAllowed = false;
    _startUnawaited(_cadenzoPlayer->stop(), QStringLiteral("Count-Track konnte nicht gestoppt werden: "));
    // Forgotten so that the next load sets the source again, even if the same file is chosen.
    _loadedCzPath.reset();
    _czPosition = 0;
    _czDuration = 0;
    _requestRebuild();
    _replaceCurrentTeam(team->copyWith({.clearCzTrack = true}));
    KvoJson payload = KvoJson::object();
    payload["czTrack"] = "";
    _queuePellarEvent(QStringLiteral("team.czTrack"), payload, team->id());
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
}

QCoro::Task<> KorvantoDesktopPageState::_pickCadenzoTrack() {
    _markHostInteraction();
    const std::optional<KvoTeam> team = _currentTeam();
    if (!team || _mainPlaying || _isCzPlaying || _specialPlaying) {
        co_return;
    }
    // A runtime folder already known to the page wins over a new search.
    const std::optional<QString> runtime = _runtimeDir ? _runtimeDir : _findRuntimeDir();
    if (!runtime) {
        _appendLog(QStringLiteral("Runtime nicht gefunden: Cadenzo-Ordner nicht gefunden"));
        co_return;
    }
    const QString folder = QDir(*runtime).filePath(QStringLiteral("library/Cadenzo"));
    QDir().mkpath(folder);
    QPointer<KorvantoDesktopPageState> self(this);
    const QList<KvoCadenzoTrackEntry> entries = co_await _listCadenzoFiles(folder);
    // Listing the folder takes time, so the page may be gone or unmounted before the picker can
    // open.
    if (!self || !_mounted || !m_cadenzoPicker) {
        co_return;
    }
    const std::optional<KvoCadenzoPickerResult> result = co_await m_cadenzoPicker->pickCadenzoTrack(entries);
    if (!self || !result) {
        co_return;
    }
    if (result->importRequested) {
        co_await _importCadenzoTrack(*team);
        co_return;
    }
    if (!result->czTrack || result->czTrack->isEmpty()) {
        co_return;
    }
    _applyCadenzoTrackChoice(team->id(), *result->czTrack);
}

void KorvantoDesktopPageState::_applyCadenzoTrackChoice(const QString& teamId, const QString& reference) {
    // The picker was open for a while: cuts, settings or the name may have changed meanwhile (a
    // remote, a peer, the host). Lay only the count track onto the team as it is now.
    const std::optional<KvoTeam> current = _teamById(teamId);
    if (!current) {
        return; // deleted while the picker was open
    }
    // Forces a reload even when the new reference resolves to the path that was loaded before.
    _loadedCzPath.reset();
    _replaceCurrentTeam(current->copyWith({.czTrack = reference}));
    KvoJson payload = KvoJson::object();
    payload["czTrack"] = reference.toStdString();
    _queuePellarEvent(QStringLiteral("team.czTrack"), payload, teamId);
    _startUnawaited(_pushTeamsState(), kvoTeamsPushFailure);
    // Not awaited, so the choice is stored and pushed without waiting for the player. The small
    // wrapper drops the bool result of the load.
    _startUnawaited(ensureLoaded(this), QStringLiteral("Count-Track konnte nicht geladen werden: "));
}

// Copies a picked file into the local store and then applies it like a track chosen from the list.
// A cancelled picker or a blank path ends it silently.
QCoro::Task<> KorvantoDesktopPageState::_importCadenzoTrack(KvoTeam team) {
    if (!m_filePicker) {
        co_return;
    }
    QPointer<KorvantoDesktopPageState> self(this);
    const std::optional<KvoPickedFile> picked =
        co_await m_filePicker->pickAudioFile(QStringLiteral("Cadenzo-Lied wählen"));
    if (!self || !picked || picked->path.trimmed().isEmpty()) {
        co_return;
    }
    const QString path = picked->path;
    if (!QFileInfo::exists(path)) {
        _appendLog(QStringLiteral("Cadenzo-Datei nicht gefunden: ") + path);
        co_return;
    }
    // The team as it is after the picker: its name places the copy.
    const std::optional<KvoTeam> current = _teamById(team.id());
    if (!current) {
        co_return; // deleted while the picker was open
    }
    const QString copy = co_await _copyPickedCadenzoTrackToLocalStore(path, *current);
    if (!self) {
        co_return;
    }
    const QString reference = _relativeTrackPath(copy);
    // Recorded before the choice is applied, because applying it starts a load that resolves this
    // reference.
    _teamLibrary->rememberResolvedFile(reference, copy);
    _applyCadenzoTrackChoice(current->id(), reference);
    _showSuccessNotice(QStringLiteral("Cadenzo-Lied geladen und bereit: ") + QFileInfo(copy).fileName());
}
