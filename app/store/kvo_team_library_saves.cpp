// The library's local state: the payload, its two saved copies and the backups of the state file.
#include "kvo_team_library.h"
#include "util/kvo_task_failure.h"

#include "kvo_local_state_files.h"
#include "kvo_local_state_payload.h"
#include "kvo_local_state_save.h"
#include "kvo_paths.h"
#include "kvo_save_retry.h"
#include "kvo_store_error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <utility>

namespace {

constexpr std::int64_t kvoTimestampBackupIntervalMicros = 120'000'000;
const QString kvoLocalPlayerStatePreference = QStringLiteral("kvo_local_player_state");

} // namespace

QString KvoTeamLibrary::localDataDir() {
    return kvoDataRoot() + QStringLiteral("/data");
}

QString KvoTeamLibrary::localConfigFile() {
    return localDataDir() + QStringLiteral("/studio_config.json");
}

KvoJson KvoTeamLibrary::localStatePayload() const {
    return localStatePayloadWithTeams(m_teams);
}

KvoJson KvoTeamLibrary::localStatePayloadWithTeams(const KvoTeamList& teams) const {
    return kvoBuildLocalStatePayload(localStateFields(teams));
}

KvoLocalStateFields KvoTeamLibrary::localStateFields(const KvoTeamList& teams) const {
    KvoLocalStateFields fields{};
    fields.teams = teams;
    fields.currentId = m_currentId;
    m_host->libraryFillStateFields(fields);
    return fields;
}

QCoro::Task<> KvoTeamLibrary::saveLocalState(bool forceTimestampBackup) {
    // Requests of one burst (a batch of events, a drag of the volume) share one save at the next
    // turn of the event loop: a request never blocks its caller with a whole save, and each
    // completes with a save that contains its change.
    m_localSaveForceWanted = m_localSaveForceWanted || forceTimestampBackup;
    QCoro::Task<> saved = m_localStateSaves.request([this]() { return saveLocalStateNow(); });
    co_await saved;
}

QCoro::Task<> KvoTeamLibrary::saveLocalStateOrFail(bool forceTimestampBackup) {
    // Every save from this number on takes its snapshot after the caller's changes. Saves end in
    // the order they start, so the last one that ended tells, once the request is done: a later
    // save that wrote the file holds the changes as well.
    const std::int64_t holdsChanges = m_localSavesStarted + 1;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<> saved = saveLocalState(forceTimestampBackup);
    co_await saved;
    if (*alive && m_localSavesEnded >= holdsChanges && !m_lastLocalSaveFailure.isEmpty()) {
        throw KvoStoreError(QStringLiteral("Änderung konnte nicht gespeichert werden: ") +
                            m_lastLocalSaveFailure);
    }
}

QCoro::Task<> KvoTeamLibrary::writeWaitingLocalSave() {
    if (m_localStateSaves.pending()) {
        // Joins the waiting save and starts it now; it runs after any save under way.
        QCoro::Task<> joined = saveLocalState();
        m_localStateSaves.flush();
        co_await joined;
    } else if (!m_localStateSaveChain.idle()) {
        QCoro::Task<> behind = m_localStateSaveChain.run([]() -> QCoro::Task<> { co_return; });
        co_await behind;
    }
}

void KvoTeamLibrary::finishLocalSaves() {
    // Each round writes what waits and completes its requesters, who may ask for one more save.
    do {
        m_localStateSaves.flush();
    } while (m_localStateWriter.finishAll());
}

QCoro::Task<> KvoTeamLibrary::saveLocalStateNow() {
    // The snapshot is taken here, at the save's turn; building and writing its bytes is the
    // worker's. The preference copy is written first; the disk copies follow.
    const bool forceTimestampBackup = std::exchange(m_localSaveForceWanted, false);
    const std::int64_t number = ++m_localSavesStarted;
    const std::int64_t now = m_clock.nowMicros();
    auto job = std::make_shared<KvoLocalStateSaveJob>(KvoLocalStateSaveJob{
        .fields = localStateFields(m_teams),
        .stateFile = localConfigFile(),
        .now = now,
        .timestampCopyDue =
            forceTimestampBackup || now - m_lastTimestampBackupAt >= kvoTimestampBackupIntervalMicros,
        .preferences = m_preferences.beginWriteElsewhere(kvoLocalPlayerStatePreference),
        .buffers = m_localStateSaveBuffers,
    });
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await saveLocalStateToDisk(std::move(job));
    } catch (const std::exception& error) {
        if (*alive) {
            m_localSavesEnded = number;
            m_lastLocalSaveFailure = kvoErrorText(error);
        }
        throw;
    }
    if (*alive) {
        m_localSavesEnded = number;
    }
}

QCoro::Task<> KvoTeamLibrary::saveLocalStateToDisk(std::shared_ptr<KvoLocalStateSaveJob> job) {
    QCoro::Task<> step =
        m_localStateSaveChain.run([this, job = std::move(job)]() { return saveLocalStateToDiskNow(job); });
    co_await step;
}

QCoro::Task<> KvoTeamLibrary::saveLocalStateToDiskNow(std::shared_ptr<KvoLocalStateSaveJob> job) {
    const auto logFailure = [this](const QString& error) {
        const QString line = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ") + error;
        qDebug().noquote() << line;
        m_host->libraryAppendLog(line);
    };
    const std::optional<KvoPreferences::WriteElsewhere> preferences = job->preferences;
    const std::shared_ptr<KvoLocalStateSaveBuffers> buffers = job->buffers;
    const std::int64_t now = job->now;
    KvoLocalStateSaveOutcome outcome;
    try {
        // The job is the worker's from here on.
        QCoro::Task<KvoLocalStateSaveOutcome> writing = m_localStateWriter.run<KvoLocalStateSaveOutcome>(
            [job = std::move(job)]() { return kvoWriteLocalState(*job); });
        outcome = co_await writing;
    } catch (const std::exception& error) {
        outcome.failure = kvoErrorText(error);
        outcome.preferencesError = outcome.failure;
    }
    if (preferences) {
        // The compact form stays in the buffer until the next save, which begins after this one.
        std::optional<std::string_view> text;
        if (outcome.compactWritten && !buffers->compact.empty()) {
            text = buffers->compact;
        }
        if (!m_preferences.finishWriteElsewhere(*preferences, text, outcome.preferencesError)) {
            qWarning().noquote() << "kvo_local_player_state:" << m_preferences.lastError();
        }
    } else {
        qWarning().noquote() << "kvo_local_player_state:" << m_preferences.lastError();
    }
    if (outcome.timestampCopyStarted) {
        m_lastTimestampBackupAt = now;
    }
    for (const QString& failure : std::as_const(outcome.copyFailures)) {
        logFailure(failure);
    }
    if (!outcome.failure.isEmpty()) {
        logFailure(outcome.failure);
        m_lastLocalSaveFailure = outcome.failure;
        // The state stays unsaved: the save is tried again until one succeeds.
        m_localStateSaveRetry->saveFailed();
        co_return;
    }
    m_lastLocalSaveFailure.clear();
    m_localStateSaveRetry->saveSucceeded();
    if (!outcome.backupInfo) {
        m_host->libraryAppendLog(QStringLiteral("Backup-Info konnte nicht gelesen werden: ") +
                                 outcome.backupInfoError);
    } else if (m_host->libraryMounted()) {
        m_backupInfo = *outcome.backupInfo;
        m_host->libraryRebuild();
    }
}

void KvoTeamLibrary::disposeSaves() {
    // Operations ended before (a Pellar send that was aborted) may have asked for one more save; a
    // state whose last save failed gets one more try before the page goes.
    if (m_localStateSaveRetry->unsaved() && !m_localStateSaves.pending()) {
        m_host->libraryStartUnawaited(saveLocalState(),
                                      QStringLiteral("Lokales Config-Backup fehlgeschlagen: "));
    }
    m_localStateSaveRetry->stop();
    finishLocalSaves();
}

void KvoTeamLibrary::maybeCreateLocalTimestampBackup(const QString& stateFile, bool force) {
    const std::int64_t now = m_clock.nowMicros();
    if (!force && now - m_lastTimestampBackupAt < kvoTimestampBackupIntervalMicros) {
        return;
    }
    m_lastTimestampBackupAt = now;
    const QString backups = QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups");
    if (!QDir().mkpath(backups)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + backups);
    }
    kvoCopyFileReplacing(stateFile, backups + QStringLiteral("/studio_config.") + backupTimestamp(now) +
                                        QStringLiteral(".json"));
    trimLocalTimestampBackups(backups);
}

void KvoTeamLibrary::trimLocalTimestampBackups(const QString& backupsFolder) {
    kvoTrimTimestampBackups(backupsFolder);
}

void KvoTeamLibrary::rotateLocalConfigBackups(const QString& stateFile) {
    kvoRotateConfigBackups(stateFile);
}

void KvoTeamLibrary::writeLocalConfigAtomic(const QString& targetFile, const KvoJson& value) {
    kvoWriteFileAtomic(targetFile, kvoJsonIndented(value));
}

QString KvoTeamLibrary::backupTimestamp(std::optional<std::int64_t> time) const {
    return kvoBackupStamp(time.value_or(m_clock.nowMicros()));
}

void KvoTeamLibrary::refreshBackupInfo() {
    KvoBackupInfo info;
    try {
        info = kvoReadBackupInfo(localConfigFile());
    } catch (const std::exception& error) {
        m_host->libraryAppendLog(QStringLiteral("Backup-Info konnte nicht gelesen werden: ") +
                                 kvoErrorText(error));
        return;
    }
    if (!m_host->libraryMounted()) {
        return;
    }
    m_backupInfo = info;
    m_host->libraryRebuild();
}
