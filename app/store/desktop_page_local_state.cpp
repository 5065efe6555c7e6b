// Local state: the payload, its two saved copies and the backups of the state file.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "util/kvo_task_failure.h"

#include "kvo_local_state_files.h"
#include "kvo_local_state_save.h"
#include "kvo_local_state_payload.h"
#include "kvo_paths.h"
#include "kvo_save_retry.h"
#include "kvo_store_error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

// In microseconds: 120,000,000 divided by 1,000,000 is 120 seconds, or two minutes.
constexpr KvoMicros kvoTimestampBackupIntervalMicros = 120'000'000;
const QString kvoLocalPlayerStatePreference = QStringLiteral("kvo_local_player_state");

} // namespace

QString KorvantoDesktopPageState::_localDataDir() const {
    return kvoDataRoot() + QStringLiteral("/data");
}

QString KorvantoDesktopPageState::_localConfigFile() const {
    return _localDataDir() + QStringLiteral("/studio_config.json");
}

KvoJson KorvantoDesktopPageState::_localStatePayload() const {
    return _localStatePayloadWithTeams(_teams);
}

// Takes the teams from the caller and everything else from the live page, so a payload can be
// built for a team list that the page does not hold.
KvoJson KorvantoDesktopPageState::_localStatePayloadWithTeams(const KvoTeamList& teams) const {
    return kvoBuildLocalStatePayload(_localStateFields(teams));
}

// Gathers the state that one save contains. Designated initializers must follow the declaration
// order of the struct, and a member left out here would silently be saved with its default.
KvoLocalStateFields KorvantoDesktopPageState::_localStateFields(const KvoTeamList& teams) const {
    return {
        .teams = teams,
        .currentId = _currentId,
        .volMain = hostPlayback().state()._volMain,
        .volCz = hostPlayback().state()._volCz,
        .czRepeat = hostPlayback().state()._czRepeat,
        .volTabata = hostPlayback().state()._volTabata,
        .volSally = hostPlayback().state()._volSally,
        .hostName = _hostServer->hostName(),
        .extraTrackPlayedThresholdPercent = hostPlayback().state()._extraTrackPlayedThresholdPercent,
        .extraTrackPlayedVisibleMinutes = hostPlayback().state()._extraTrackPlayedVisibleMinutes,
        .pellarServerId = _pellar->_pellarServerId,
        .pellarOutbox = _pellar->_pellarOutbox,
        .pellarDeferredEvents = _pellar->_pellarDeferredEvents,
        .pellarSeenEventIds = _pellar->_pellarSeenEventIds.values(),
        .pellarCutConflicts = _pellar->_pellarCutConflicts,
        .pellarSongOffers = _pellar->_pellarSongOffers,
        .pellarSongDecisions = _pellar->_pellarSongDecisions,
        .pellarSongHashCache = _pellar->_pellarSongHashCache,
        .pellarNoticeSnoozedUntil = _pellar->_pellarNoticeSnoozedUntil,
        .pellarInfoNotices = _pellar->_pellarInfoNotices,
        .pellarLastNotice = _pellar->_pellarLastNotice,
    };
}

// The wish for a forced timestamp copy is only raised here and is lowered when a save takes its
// snapshot. A forced request followed by a plain one in the same burst therefore still gets its
// copy.
QCoro::Task<> KorvantoDesktopPageState::_saveLocalState(bool forceTimestampBackup) {
    // Requests of one burst (a batch of events, a drag of the volume) share one save at the next
    // turn of the event loop: a request never blocks its caller with a whole save, and each
    // completes with a save that contains its change.
    _localSaveForceWanted = _localSaveForceWanted || forceTimestampBackup;
    QCoro::Task<> saved = _localStateSaves.request([this]() { return _saveLocalStateNow(); });
    co_await saved;
}

// Completes when the waiting save, or else the running one, is done. With neither there is nothing
// to wait for and it returns at once.
QCoro::Task<> KorvantoDesktopPageState::_writeWaitingLocalSave() {
    if (_localStateSaves.pending()) {
        // Joins the waiting save and starts it now; it runs after any save under way.
        QCoro::Task<> joined = _saveLocalState();
        // The request has to come before the flush: made afterwards, it would no longer join this
        // save but ask for another one.
        _localStateSaves.flush();
        co_await joined;
    } else if (!_localStateSaveChain.idle()) {
        // An empty step queued behind the running save. It writes nothing, and awaiting it means
        // waiting for the steps ahead of it.
        QCoro::Task<> behind = _localStateSaveChain.run([]() -> QCoro::Task<> { co_return; });
        co_await behind;
    }
}

void KorvantoDesktopPageState::_finishLocalSaves() {
    // Each round writes what waits and completes its requesters, who may ask for one more save.
    do {
        // Flushed first, so that the waiting save has reached the writer before the writer is told
        // to finish.
        _localStateSaves.flush();
    } while (_localStateWriter.finishAll());
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateNow() {
    // The snapshot is taken here, at the save's turn; building and writing its bytes is the
    // worker's. The preference copy is written first; the disk copies follow.
    const bool forceTimestampBackup = std::exchange(_localSaveForceWanted, false);
    // The exchange above clears the wish while reading it, so a force that arrives during this
    // save counts for the next one.
    const KvoMicros now = m_clock.nowMicros();
    // A timestamp copy is due when it is forced or when the interval has passed: with the last one
    // at 0 seconds, a save at 90 seconds makes none and one at 130 seconds does. The job is shared
    // because both the queued step and the worker's callable hold it.
    auto job = std::make_shared<KvoLocalStateSaveJob>(KvoLocalStateSaveJob{
        .fields = _localStateFields(_teams),
        .stateFile = _localConfigFile(),
        .now = now,
        .timestampCopyDue =
            forceTimestampBackup || now - _lastTimestampBackupAt >= kvoTimestampBackupIntervalMicros,
        .preferences = m_preferences.beginWriteElsewhere(kvoLocalPlayerStatePreference),
    });
    co_await _saveLocalStateToDisk(std::move(job));
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateToDisk(std::shared_ptr<KvoLocalStateSaveJob> job) {
    // Disk work goes through the chain, so a save starts only after the one before it and an older
    // snapshot cannot overwrite a newer one.
    QCoro::Task<> step = _localStateSaveChain.run(
        [this, job = std::move(job)]() { return _saveLocalStateToDiskNow(job); });
    co_await step;
}

// Lets the worker write the files, then settles the results in turn: the preference write, the
// time of the last timestamp copy, the log, the retry and the backup info.
QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateToDiskNow(std::shared_ptr<KvoLocalStateSaveJob> job) {
    const auto logFailure = [this](const QString& error) {
        const QString line = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ") + error;
        qDebug().noquote() << line;
        _appendLog(line);
    };
    // Taken out of the job before it is moved into the worker's callable, since the pointer is
    // null afterwards.
    const std::optional<KvoPreferences::WriteElsewhere> preferences = job->preferences;
    const KvoMicros now = job->now;
    KvoLocalStateSaveOutcome outcome;
    try {
        // The job is the worker's from here on.
        QCoro::Task<KvoLocalStateSaveOutcome> writing = _localStateWriter.run<KvoLocalStateSaveOutcome>(
            [job = std::move(job)]() { return kvoWriteLocalState(*job); });
        outcome = co_await writing;
    } catch (const std::exception& error) {
        // An exception becomes an ordinary failed outcome, so the steps below still run and the
        // preference write that was begun gets finished.
        outcome.failure = kvoErrorText(error);
        outcome.preferencesError = outcome.failure;
    }
    // A write that was begun is finished even after a failure. An empty compact text is passed on
    // as nullopt, together with the error.
    if (preferences) {
        std::optional<std::string> text;
        if (!outcome.compact.empty()) {
            text = std::move(outcome.compact);
        }
        if (!m_preferences.finishWriteElsewhere(*preferences, std::move(text), outcome.preferencesError)) {
            qWarning().noquote() << "kvo_local_player_state:" << m_preferences.lastError();
        }
    } else {
        qWarning().noquote() << "kvo_local_player_state:" << m_preferences.lastError();
    }
    // Uses the time of the snapshot, not of completion. If no copy was started the old time stays,
    // so the next save finds the copy still due.
    if (outcome.timestampCopyStarted) {
        _lastTimestampBackupAt = now;
    }
    // A failed copy is only logged. Just outcome.failure makes the save count as failed and brings
    // on a retry.
    for (const QString& failure : std::as_const(outcome.copyFailures)) {
        logFailure(failure);
    }
    if (!outcome.failure.isEmpty()) {
        logFailure(outcome.failure);
        // The state stays unsaved: the save is tried again until one succeeds.
        _localStateSaveRetry->saveFailed();
        co_return;
    }
    _localStateSaveRetry->saveSucceeded();
    // The save has succeeded by now, so unreadable backup info costs no more than a log line.
    if (!outcome.backupInfo) {
        _appendLog(QStringLiteral("Backup-Info konnte nicht gelesen werden: ") + outcome.backupInfoError);
    } else if (_mounted) {
        _backupInfo = *outcome.backupInfo;
        _requestRebuild();
    }
}

void KorvantoDesktopPageState::_maybeCreateLocalTimestampBackup(const QString& stateFile, bool force) {
    const KvoMicros now = m_clock.nowMicros();
    if (!force && now - _lastTimestampBackupAt < kvoTimestampBackupIntervalMicros) {
        return;
    }
    // Set before the folder and the copy are attempted, so after a failure the next unforced call
    // still waits out the interval.
    _lastTimestampBackupAt = now;
    const QString backups = QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups");
    if (!QDir().mkpath(backups)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + backups);
    }
    kvoCopyFileReplacing(stateFile, backups + QStringLiteral("/studio_config.") + _backupTimestamp(now) +
                                        QStringLiteral(".json"));
    // Trimming follows the copy, so the new backup is among those considered.
    _trimLocalTimestampBackups(backups);
}

void KorvantoDesktopPageState::_trimLocalTimestampBackups(const QString& backupsFolder) {
    kvoTrimTimestampBackups(backupsFolder);
}

void KorvantoDesktopPageState::_rotateLocalConfigBackups(const QString& stateFile) {
    kvoRotateConfigBackups(stateFile);
}

void KorvantoDesktopPageState::_writeLocalConfigAtomic(const QString& targetFile, const KvoJson& value) {
    kvoWriteFileAtomic(targetFile, kvoJsonIndented(value));
}

QString KorvantoDesktopPageState::_backupTimestamp(std::optional<KvoMicros> time) const {
    return kvoBackupStamp(time.value_or(m_clock.nowMicros()));
}

// If reading fails, the error is logged and the page keeps the backup info that it had.
void KorvantoDesktopPageState::_refreshBackupInfo() {
    KvoBackupInfo info;
    try {
        info = kvoReadBackupInfo(_localConfigFile());
    } catch (const std::exception& error) {
        _appendLog(QStringLiteral("Backup-Info konnte nicht gelesen werden: ") + kvoErrorText(error));
        return;
    }
    if (!_mounted) {
        return;
    }
    _backupInfo = info;
    _requestRebuild();
}
