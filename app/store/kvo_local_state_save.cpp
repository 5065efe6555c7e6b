/*
 * Writes one save of the local state to its places and reports in the outcome what worked. The
 * payload is written twice from the same fields, compact for the preference copy and indented for
 * the state file, with both passes sharing the event cache. Older states are secured before the
 * new one replaces the file, and errors are collected by how much they matter: a failed copy is
 * noted, a failed state file ends the save.
 */
#include "kvo_local_state_save.h"

#include "kvo_local_state_files.h"
#include "kvo_store_error.h"
#include "util/kvo_task_failure.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

void kvoMakeLocalStateFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
}

// Copies what the previous save left on disk, so it has to run before the state file is replaced.
// The trim comes last and thus sees the new copy too.
void kvoCopyStateFileWithStamp(const QString& stateFile, std::int64_t now) {
    const QString backups = QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups");
    kvoMakeLocalStateFolder(backups);
    kvoCopyFileReplacing(stateFile, backups + QStringLiteral("/studio_config.") + kvoBackupStamp(now) +
                                        QStringLiteral(".json"));
    kvoTrimTimestampBackups(backups);
}

} // namespace

KvoLocalStateSaveOutcome kvoWriteLocalState(KvoLocalStateSaveJob& job) {
    KvoLocalStateSaveOutcome outcome;
    try {
        KvoLocalStateSaveBuffers& buffers = *job.buffers;
        buffers.compact.clear();
        kvoWriteLocalStatePayload(job.fields, buffers.compact, -1, &buffers.events);
        if (job.preferences) {
            outcome.preferencesError = KvoPreferences::writeElsewhere(*job.preferences, buffers.compact);
        }
        // Set even when the preference write reported an error: that error does not stop the state
        // file from being written.
        outcome.compactWritten = true;
        buffers.indented.clear();
        kvoWriteLocalStatePayload(job.fields, buffers.indented, 2, &buffers.events);
        buffers.events.sweep();
        const QString& stateFile = job.stateFile;
        kvoMakeLocalStateFolder(QFileInfo(stateFile).absolutePath());
        // A failed copy must not cost the save itself: only the write of the state file ends it.
        if (job.timestampCopyDue && QFileInfo::exists(stateFile)) {
            outcome.timestampCopyStarted = true;
            try {
                kvoCopyStateFileWithStamp(stateFile, job.now);
            } catch (const std::exception& error) {
                outcome.copyFailures << kvoErrorText(error);
            }
        }
        try {
            kvoRotateConfigBackups(stateFile);
        } catch (const std::exception& error) {
            outcome.copyFailures << kvoErrorText(error);
        }
        // fromRawData wraps the buffer without copying it, so the buffer must stay unchanged until
        // the write returns.
        kvoWriteFileAtomic(stateFile,
                           QByteArray::fromRawData(buffers.indented.data(),
                                                   static_cast<qsizetype>(buffers.indented.size())));
    } catch (const std::exception& error) {
        outcome.failure = kvoErrorText(error);
        return outcome;
    }
    // Stands outside the first try, so that unreadable backup information does not make a written
    // state look like a failed save.
    try {
        outcome.backupInfo = kvoReadBackupInfo(job.stateFile);
    } catch (const std::exception& error) {
        outcome.backupInfoError = kvoErrorText(error);
    }
    return outcome;
}
