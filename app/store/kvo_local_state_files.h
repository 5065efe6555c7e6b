#pragma once

#include "kvo_backup_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// File rules of the local state: the state file, its rotating copies .bak1 and .bak2 and the
// timestamped copies in the folder "backups". Every function that touches files throws
// KvoStoreError on failure unless it says otherwise.

inline constexpr int kvoTimestampBackupLimit = 20;

// The local date and time of the moment as 20250314_070509 (year without leading zeros).
QString kvoBackupStamp(std::int64_t micros);

// A timestamped backup name: begins with "studio_config." and ends in ".json" in any letter case.
bool kvoIsTimestampBackupName(const QString& fileName);

struct KvoFileStamp {
    QString path;
    std::int64_t modifiedMs = 0;
};

// The files to delete so that only the `keep` newest remain: the oldest first.
QStringList kvoTimestampBackupsToRemove(std::vector<KvoFileStamp> files, int keep = kvoTimestampBackupLimit);

// The timestamped backups directly in the folder, with their modification times; empty when the
// folder does not exist.
std::vector<KvoFileStamp> kvoListTimestampBackups(const QString& folder);

// Modification time in whole milliseconds; none when it cannot be read.
std::optional<std::int64_t> kvoFileModifiedMs(const QString& path);

// Writes the bytes to path + ".tmp", flushes them to the disk and renames the temporary file over
// the target in one step, so the target always holds either the old or the new content.
void kvoWriteFileAtomic(const QString& targetPath, const QByteArray& bytes);

// Copies a file through a temporary file beside the target, replacing an existing target.
void kvoCopyFileReplacing(const QString& sourcePath, const QString& targetPath);

// Keeps what the source holds now under the target's name: a second name for the same file where
// the file system allows it, else a copy. Only for files that are never written in place, only
// replaced whole (kvoWriteFileAtomic): a later replacement of the source leaves the target as it
// was.
void kvoKeepFileAs(const QString& sourcePath, const QString& targetPath);

// .bak2 goes, .bak1 becomes .bak2, the state file is kept as .bak1 (a state file that is gone by
// the time of the copy is no failure).
void kvoRotateConfigBackups(const QString& stateFile);

// Deletes the oldest timestamped backups beyond the limit; a delete that fails is ignored.
void kvoTrimTimestampBackups(const QString& folder, int keep = kvoTimestampBackupLimit);

// Count of the timestamped backups in "backups" beside the state file and the newest
// modification time among them and the state file.
KvoBackupInfo kvoReadBackupInfo(const QString& stateFile);
