// The count track (Cadenzo) on its own player: load, play, reset, the repeat runs, its volume and
// clearing its file.
#include "audio/kvo_cz_repeat.h"
#include "audio/kvo_cz_run.h"
#include "audio/engine/kvo_audio_error.h"
#include "kvo_host_playback.h"
#include "main/kvo_task_failure_texts.h"
#include "util/kvo_task_failure.h"
#include "model/kvo_team_field_markers.h"
#include "store/kvo_cadenzo_picker.h"
#include "store/kvo_file_picker.h"

#include <QDir>
#include <QFileInfo>

#include <QPointer>

#include <algorithm>

namespace {

// Drops the bool, so that _applyCadenzoTrackChoice can start the load as a task without a result.
QCoro::Task<> ensureLoaded(KvoHostPlayback* playback) {
    co_await playback->_ensureCzTrackLoaded();
}

} // namespace

QString KvoHostPlayback::_normalizeCzRepeat(const KvoJson& value) {
    return kvoNormalizeCzRepeat(value);
}

// True means the current team's count track is in the Cadenzo player. No track, a missing file or
// one that cannot be decoded gives false; a disposed or cancelled load throws instead. Every wait
// may outlive the playback, hence the repeated checks of self.
QCoro::Task<bool> KvoHostPlayback::_ensureCzTrackLoaded() {
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    // Without a team this is nullopt, which passes the next check and ends in the log line with
    // "-". Only a team with a blank reference returns quietly.
    const std::optional<QString> reference = team ? std::optional<QString>(team->czTrack()) : std::nullopt;
    if (reference && reference->trimmed().isEmpty()) {
        co_return false; // the team has no count track: nothing is missing
    }
    QPointer<KvoHostPlayback> self(this);
    std::optional<QString> file;
    if (reference && !reference->isEmpty()) {
        file = co_await m_host->playbackResolveFile(reference);
        if (!self) {
            co_return false;
        }
    }
    if (!file) {
        m_host->playbackAppendLog(QStringLiteral("Cadenzo-Track nicht gefunden: ") +
                                  reference.value_or(QStringLiteral("-")));
        co_return false;
    }
    // A track that is already loaded is left as it is, with its position and run count untouched.
    if (*file != m_state._loadedCzPath) {
        _czPlayAllowed = false;
        co_await _cadenzoPlayer->stop();
        // The track before goes before the new one is decoded: never both at once.
        m_state._loadedCzPath.reset();
        co_await _cadenzoPlayer->releaseSource();
        if (!self) {
            co_return false;
        }
        try {
            co_await _cadenzoPlayer->setSource(*file);
        } catch (const KvoAudioError& error) {
            // These two kinds say nothing about the file itself, so they go on to the caller
            // without a log line or notice.
            if (!self || error.kind() == KvoAudioErrorKind::disposed ||
                error.kind() == KvoAudioErrorKind::cancelled) {
                throw;
            }
            // The count track cannot be played: nothing of the one before looks ready.
            const QString text = QStringLiteral("Cadenzo-Track konnte nicht geladen werden: ") + kvoErrorText(error);
            m_host->playbackAppendLog(text);
            m_state._loadedCzPath.reset();
            if (m_host->playbackMounted()) {
                m_state._czPosition = 0;
                m_state._czDuration = 0;
                m_host->playbackShowNotice(text, false);
                m_host->playbackRebuild();
            }
            co_return false;
        }
        co_await _cadenzoPlayer->pause();
        co_await _cadenzoPlayer->seek(0);
        // The state holds percent, the player takes a fraction: 80 becomes 0.8.
        co_await _cadenzoPlayer->setVolume(m_state._volCz / 100.0);
        if (!self) {
            co_return false;
        }
        if (m_host->playbackMounted()) {
            // Recorded only after the whole sequence, so a load that broke off halfway is not
            // taken for a ready track and the next call starts over.
            m_state._loadedCzPath = *file;
            m_state._czPosition = 0;
            m_host->playbackRebuild();
        }
    }
    co_return true;
}

// Stops the main track's warm-up, loads the count track if needed, silences the main player and
// its analyzer, and only then starts. The deck's state changes after the player has resumed, in
// one rebuild.
QCoro::Task<> KvoHostPlayback::_playCadenzo() {
    m_host->playbackMarkInteraction();
    if (_stagePlaybackActive()) {
        co_return;
    }
    m_host->playbackLookAgainAtMissedFiles();
    QPointer<KvoHostPlayback> self(this);
    // Has to be balanced on every way out while the playback lives: the catch block lowers it
    // after an exception, the line after the wait otherwise.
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
        // Nothing will play, so the warm-up that was stopped above may go on.
        _resumeMainTrackWarmupAfterPlayback();
        co_return;
    }
    // The main player pauses before the count track resumes, so the two do not sound together.
    co_await _mainPlayer->pause();
    co_await _pauseLinuxSpectrumAnalyzer();
    co_await _cadenzoPlayer->setVolume(m_state._volCz / 100.0);
    if (!self) {
        co_return;
    }
    // Each start gets the full number of runs, whatever an earlier start left over.
    _czRepeatsRemaining = kvoCzRunCount(m_state._czRepeat);
    // Set only after loading, because _ensureCzTrackLoaded takes it back whenever it changes the
    // file.
    _czPlayAllowed = true;
    co_await _cadenzoPlayer->resume();
    if (!self) {
        co_return;
    }
    if (m_host->playbackMounted()) {
        m_state._isCzPlaying = true;
        m_state._mainPlaying = false;
        m_state._activeCutIndex.reset();
        m_state._activeCutStart.reset();
        m_state._activeCutEnd.reset();
        m_state._activeExtraTrackId.reset();
        m_host->playbackRebuild();
    }
    _markHostPlaybackActivity();
    co_await m_host->playbackPushState();
}

QCoro::Task<> KvoHostPlayback::_resetCadenzo() {
    m_host->playbackMarkInteraction();
    // A running count track is not rewound; reset works only while it is stopped.
    if (m_state._isCzPlaying) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    co_await _ensureCzTrackLoaded();
    if (!self) {
        co_return;
    }
    _czRepeatsRemaining = kvoCzRunCount(m_state._czRepeat);
    co_await _cadenzoPlayer->seek(0);
    if (!self) {
        co_return;
    }
    if (m_host->playbackMounted()) {
        m_state._czPosition = 0;
        m_host->playbackRebuild();
    }
    co_await m_host->playbackPushState();
}

// Runs when the count track reaches its end and either starts the next run or closes the series.
// The remaining count is stored before the first wait, so this run is already accounted for if
// something else happens meanwhile.
QCoro::Task<> KvoHostPlayback::_handleCadenzoComplete() {
    const KvoCzCompletionStep step = kvoCzCompletionStep(m_state._czRepeat, _czRepeatsRemaining);
    _czRepeatsRemaining = step.remaining;
    QPointer<KvoHostPlayback> self(this);
    if (step.playAgain) {
        // The player stands at the end of the track, so it has to go back before it can resume.
        co_await _cadenzoPlayer->seek(0);
        if (!self) {
            co_return;
        }
        if (m_host->playbackMounted()) {
            m_state._czPosition = 0;
            m_state._isCzPlaying = true;
            m_host->playbackRebuild();
        }
        co_await _cadenzoPlayer->resume();
    } else {
        _czPlayAllowed = false;
        if (m_host->playbackMounted()) {
            m_state._isCzPlaying = false;
            m_state._czPosition = 0;
            m_host->playbackRebuild();
        }
        // Rewinding here matters for the next start: _playCadenzo resumes without a seek when the
        // track is already loaded.
        co_await _cadenzoPlayer->seek(0);
    }
    if (self) {
        co_await m_host->playbackPushState();
    }
}

void KvoHostPlayback::_setCzRepeat(const QString& repeat) {
    m_host->playbackMarkInteraction();
    const QString value = _normalizeCzRepeat(KvoJson(repeat.toStdString()));
    // Choosing the same repeat again leaves the runs of a playing series alone and saves nothing.
    if (value == m_state._czRepeat) {
        return;
    }
    m_state._czRepeat = value;
    // A change during playback counts from here: the current run is followed by as many as the new
    // value allows, not by the rest of the old count.
    _czRepeatsRemaining = kvoCzRunCount(value);
    m_host->playbackRebuild();
    m_host->playbackStartUnawaited(m_host->playbackPushState(), kvoPlaybackPushFailure);
    // The repeat is kept in the local state: the next start brings it back.
    m_host->playbackStartUnawaited(m_host->playbackSaveLocalState(), kvoLocalSaveFailure);
}

void KvoHostPlayback::_setCzVolume(int value, std::optional<QString> teamId) {
    m_host->playbackMarkInteraction();
    // Out-of-range input is pulled in rather than refused: 130 becomes 100, -5 becomes 0.
    const int volume = std::clamp(value, 0, 100);
    const std::optional<QString> targetId =
        teamId && !teamId->isEmpty() ? teamId : m_host->playbackCurrentTeamId();
    // Also true when there is no team at all; then only the local volume and the player change.
    const bool targetIsCurrent = !targetId || targetId == m_host->playbackCurrentTeamId();
    const std::optional<KvoTeam> target = m_host->playbackTeamById(targetId);
    // Both places must already hold the value. If the state has 80 but the team 60, a call with 80
    // still goes through and brings the team to 80.
    if (targetIsCurrent && volume == m_state._volCz && (!target || target->volCz() == volume)) {
        return;
    }
    if (targetId) {
        m_host->playbackUpdateTeams(
            *targetId, [volume](const KvoTeam& team) { return team.copyWith({.volCz = volume}); });
    }
    if (targetIsCurrent) {
        m_state._volCz = volume;
    }
    m_host->playbackRebuild();
    if (targetIsCurrent) {
        // Editing another team's volume must not be heard, so the player is left alone in that
        // case.
        m_host->playbackStartUnawaited(_cadenzoPlayer->setVolume(volume / 100.0), kvoPlayerVolumeFailure);
    }
    if (targetId) {
        m_host->playbackNoteFieldEdit(kvoFieldKeyVolCz(), *targetId);
    }
    m_host->playbackScheduleVolumePush(targetId);
}

void KvoHostPlayback::_clearCadenzoTrack() {
    m_host->playbackMarkInteraction();
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    // The track is not taken away while the main, count or special playback is running.
    if (!team || m_state._mainPlaying || m_state._isCzPlaying || m_state._specialPlaying) {
        return;
    }
    _czPlayAllowed = false;
    m_host->playbackStartUnawaited(_cadenzoPlayer->stop(),
                                   QStringLiteral("Count-Track konnte nicht gestoppt werden: "));
    // Forgotten together with position and duration, so a later load of the same file is not
    // skipped.
    m_state._loadedCzPath.reset();
    m_state._czPosition = 0;
    m_state._czDuration = 0;
    m_host->playbackRebuild();
    m_host->playbackReplaceCurrentTeam(team->copyWith({.clearCzTrack = true}));
    KvoJson payload = KvoJson::object();
    // An empty text stands for no track, just as _ensureCzTrackLoaded reads a blank reference.
    payload["czTrack"] = "";
    m_host->playbackQueueEvent(QStringLiteral("team.czTrack"), payload, team->id());
    m_host->playbackStartUnawaited(m_host->playbackPushTeams(), kvoTeamsPushFailure);
}

QCoro::Task<> KvoHostPlayback::_pickCadenzoTrack() {
    m_host->playbackMarkInteraction();
    const std::optional<KvoTeam> team = m_host->playbackCurrentTeam();
    if (!team || m_state._mainPlaying || m_state._isCzPlaying || m_state._specialPlaying) {
        co_return;
    }
    const std::optional<QString> runtime = m_host->playbackRuntimeDir();
    if (!runtime) {
        m_host->playbackAppendLog(QStringLiteral("Runtime nicht gefunden: Cadenzo-Ordner nicht gefunden"));
        co_return;
    }
    const QString folder = QDir(*runtime).filePath(QStringLiteral("library/Cadenzo"));
    // Creates missing parent folders too and does nothing if the folder exists, so the first
    // listing has a folder to read.
    QDir().mkpath(folder);
    QPointer<KvoHostPlayback> self(this);
    const QList<KvoCadenzoTrackEntry> entries = co_await m_host->playbackListCadenzoFiles(folder);
    // The picker is asked for again after the wait, as it may have gone while the files were
    // listed.
    if (!self || !m_host->playbackMounted() || !m_host->playbackCadenzoPicker()) {
        co_return;
    }
    const std::optional<KvoCadenzoPickerResult> result =
        co_await m_host->playbackCadenzoPicker()->pickCadenzoTrack(entries);
    if (!self || !result) {
        co_return;
    }
    // An import request comes first, even if the result also names a track.
    if (result->importRequested) {
        co_await _importCadenzoTrack(*team);
        co_return;
    }
    if (!result->czTrack || result->czTrack->isEmpty()) {
        co_return;
    }
    _applyCadenzoTrackChoice(team->id(), *result->czTrack);
}

void KvoHostPlayback::_applyCadenzoTrackChoice(const QString& teamId, const QString& reference) {
    // The picker was open for a while: cuts, settings or the name may have changed meanwhile (a
    // remote, a peer, the host). Lay only the count track onto the team as it is now.
    const std::optional<KvoTeam> current = m_host->playbackTeamById(teamId);
    if (!current) {
        return; // deleted while the picker was open
    }
    // Makes the load below run even if the chosen file is the one already loaded.
    m_state._loadedCzPath.reset();
    // Must come before the load is started: a QCoro task runs at once up to its first wait, and
    // ensureLoaded reads the reference from the current team right at its beginning.
    m_host->playbackReplaceCurrentTeam(current->copyWith({.czTrack = reference}));
    KvoJson payload = KvoJson::object();
    payload["czTrack"] = reference.toStdString();
    m_host->playbackQueueEvent(QStringLiteral("team.czTrack"), payload, teamId);
    m_host->playbackStartUnawaited(m_host->playbackPushTeams(), kvoTeamsPushFailure);
    m_host->playbackStartUnawaited(ensureLoaded(this),
                                   QStringLiteral("Count-Track konnte nicht geladen werden: "));
}

// The team is passed by value because the picker may stay open for long. Only its id is used; the
// data is fetched again afterwards.
QCoro::Task<> KvoHostPlayback::_importCadenzoTrack(KvoTeam team) {
    if (!m_host->playbackFilePicker()) {
        co_return;
    }
    QPointer<KvoHostPlayback> self(this);
    const std::optional<KvoPickedFile> picked =
        co_await m_host->playbackFilePicker()->pickAudioFile(QStringLiteral("Cadenzo-Lied wählen"));
    // Closing the picker without a choice ends here without a message.
    if (!self || !picked || picked->path.trimmed().isEmpty()) {
        co_return;
    }
    const QString path = picked->path;
    if (!QFileInfo::exists(path)) {
        m_host->playbackAppendLog(QStringLiteral("Cadenzo-Datei nicht gefunden: ") + path);
        co_return;
    }
    // The team as it is after the picker: its name places the copy.
    const std::optional<KvoTeam> current = m_host->playbackTeamById(team.id());
    if (!current) {
        co_return; // deleted while the picker was open
    }
    const QString copy = co_await m_host->playbackCopyCadenzoTrack(path, *current);
    if (!self) {
        co_return;
    }
    const QString reference = m_host->playbackRelativeTrackPath(copy);
    // Noted before the choice is applied, since that starts a load which looks up this same
    // reference.
    m_host->playbackRememberLibraryFile(reference, copy);
    _applyCadenzoTrackChoice(current->id(), reference);
    m_host->playbackShowNotice(
        QStringLiteral("Cadenzo-Lied geladen und bereit: ") + QFileInfo(copy).fileName(), true);
}
