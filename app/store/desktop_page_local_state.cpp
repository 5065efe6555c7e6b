// Local state: the payload, its two saved copies and the backups of the state file.
#include "main/desktop_page_state.h"
#include "util/kvo_task_failure.h"

#include "kvo_local_state_files.h"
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

constexpr KvoMicros kvoTimestampBackupIntervalMicros = 120'000'000;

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

KvoJson KorvantoDesktopPageState::_localStatePayloadWithTeams(const KvoTeamList& teams) const {
    return kvoBuildLocalStatePayload({
        .teams = teams,
        .currentId = _currentId,
        .volMain = _volMain,
        .volCz = _volCz,
        .czRepeat = _czRepeat,
        .volTabata = _volTabata,
        .volSally = _volSally,
        .hostName = _hostName,
        .extraTrackPlayedThresholdPercent = _extraTrackPlayedThresholdPercent,
        .extraTrackPlayedVisibleMinutes = _extraTrackPlayedVisibleMinutes,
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
    });
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalState(bool forceTimestampBackup) {
    // Requests of one burst (a batch of events, a drag of the volume) share one save at the next
    // turn of the event loop: a request never blocks its caller with a whole save, and each
    // completes with a save that contains its change.
    _localSaveForceWanted = _localSaveForceWanted || forceTimestampBackup;
    QCoro::Task<> saved = _localStateSaves.request([this]() { return _saveLocalStateNow(); });
    co_await saved;
}

void KorvantoDesktopPageState::_writeWaitingLocalSave() {
    _localStateSaves.flush();
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateNow() {
    const bool forceTimestampBackup = std::exchange(_localSaveForceWanted, false);
    KvoJson payload = _localStatePayload();
    // The preference copy is written first; the disk copies queue.
    if (!m_preferences.setString(QStringLiteral("kvo_local_player_state"),
                                 QString::fromUtf8(kvoJsonCompact(payload)))) {
        qWarning().noquote() << "kvo_local_player_state:" << m_preferences.lastError();
    }
    co_await _saveLocalStateToDisk(std::move(payload), forceTimestampBackup);
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateToDisk(KvoJson payload, bool forceTimestampBackup) {
    QCoro::Task<> step =
        _localStateSaveChain.run([this, payload = std::move(payload), forceTimestampBackup]() {
            return _saveLocalStateToDiskNow(payload, forceTimestampBackup);
        });
    co_await step;
}

QCoro::Task<> KorvantoDesktopPageState::_saveLocalStateToDiskNow(KvoJson payload, bool forceTimestampBackup) {
    const auto logFailure = [this](const QString& error) {
        const QString line = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ") + error;
        qDebug().noquote() << line;
        _appendLog(line);
    };
    try {
        const QString stateFile = _localConfigFile();
        const QString folder = QFileInfo(stateFile).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
        }
        // A failed copy must not cost the save itself: only the write of the state file ends it.
        if (QFileInfo::exists(stateFile)) {
            try {
                _maybeCreateLocalTimestampBackup(stateFile, forceTimestampBackup);
            } catch (const std::exception& error) {
                logFailure(kvoErrorText(error));
            }
        }
        try {
            _rotateLocalConfigBackups(stateFile);
        } catch (const std::exception& error) {
            logFailure(kvoErrorText(error));
        }
        _writeLocalConfigAtomic(stateFile, payload);
    } catch (const std::exception& error) {
        logFailure(kvoErrorText(error));
        // The state stays unsaved: the save is tried again until one succeeds.
        _localStateSaveRetry->saveFailed();
        co_return;
    }
    _localStateSaveRetry->saveSucceeded();
    _refreshBackupInfo();
}

void KorvantoDesktopPageState::_maybeCreateLocalTimestampBackup(const QString& stateFile, bool force) {
    const KvoMicros now = m_clock.nowMicros();
    if (!force && now - _lastTimestampBackupAt < kvoTimestampBackupIntervalMicros) {
        return;
    }
    _lastTimestampBackupAt = now;
    const QString backups = QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups");
    if (!QDir().mkpath(backups)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + backups);
    }
    kvoCopyFileReplacing(stateFile, backups + QStringLiteral("/studio_config.") + _backupTimestamp(now) +
                                        QStringLiteral(".json"));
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
