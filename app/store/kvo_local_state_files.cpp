/*
 * Replaces state files whole and keeps older copies of them. New content goes to a temporary file
 * beside the target, is flushed, and takes the target's name by a rename; copying and keeping a
 * file end in the same rename. Rotation builds on this: .bak1 can be a second name for the very
 * file the state path names, so writing the state file in place would change the backup with it.
 * The timestamped backups are found by name, ordered by modification time and trimmed from the
 * oldest end.
 */
#include "kvo_local_state_files.h"

#include "kvo_store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Has to be called straight after the failed system call, before another call can change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a finished rename survive a power loss as well; failures here change nothing visible.
void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// std::rename puts the file over an existing target in one step, which QFile::rename refuses to
// do. It works only within one file system, which is why the temporary files lie beside their
// targets.
void renameReplacing(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw KvoStoreError(QStringLiteral("%1 konnte nicht in %2 umbenannt werden: %3")
                                .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName(), systemError()));
    }
}

} // namespace

// The year is put in as a number because a "yyyy" pattern would pad it to four digits. Moments
// within the same second give the same stamp.
QString kvoBackupStamp(std::int64_t micros) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return QString::number(local.date().year()) + local.toString(QStringLiteral("MMdd_HHmmss"));
}

// The dot may serve both tests, so a plain "studio_config.json" counts as well.
bool kvoIsTimestampBackupName(const QString& fileName) {
    return fileName.startsWith(QStringLiteral("studio_config.")) &&
           fileName.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
}

QStringList kvoTimestampBackupsToRemove(std::vector<KvoFileStamp> files, int keep) {
    // The sort is stable, so files with equal times keep the order in which they were passed in.
    std::stable_sort(files.begin(), files.end(), [](const KvoFileStamp& a, const KvoFileStamp& b) {
        return a.modifiedMs < b.modifiedMs;
    });
    QStringList remove;
    const auto limit = static_cast<std::size_t>(std::max(0, keep));
    // With 23 files and a limit of 20, i runs over 0, 1 and 2 (23, 22 and 21 left) and stops at
    // 20. A negative keep counts as 0 and selects every file; the subtraction then ends at 0 and
    // cannot wrap.
    for (std::size_t i = 0; files.size() - i > limit; ++i) {
        remove << files[i].path;
    }
    return remove;
}

std::optional<std::int64_t> kvoFileModifiedMs(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return std::nullopt;
    }
    return modified.toMSecsSinceEpoch();
}

std::vector<KvoFileStamp> kvoListTimestampBackups(const QString& folder) {
    std::vector<KvoFileStamp> result;
    const QDir dir(folder);
    if (!dir.exists()) {
        return result;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!kvoIsTimestampBackupName(entry.fileName())) {
            continue;
        }
        result.push_back({entry.absoluteFilePath(), entry.lastModified().toMSecsSinceEpoch()});
    }
    return result;
}

// The temporary name is fixed for a target, so two writes to the same target must not overlap.
void kvoWriteFileAtomic(const QString& targetPath, const QByteArray& bytes) {
    const QString tempPath = targetPath + QStringLiteral(".tmp");
    // Written with the system's own calls: a disk that fills up part-way through a write is then
    // reported with its reason (the system's error text), where a buffered file only sees a short
    // write without one.
    const auto failed = [&tempPath](const QString& reason) {
        return KvoStoreError(QFileInfo(tempPath).fileName() + QStringLiteral(": ") + reason);
    };
    const QByteArray name = QFile::encodeName(tempPath);
    // O_TRUNC empties a ".tmp" that an interrupted write left behind.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw failed(systemError());
    }
    QString error;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    // A write may take only part of the bytes: if 4096 of 10000 are taken, data moves on by 4096
    // and 5904 are left for the next turn.
    while (left > 0 && error.isNull()) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written < 0 && errno == EINTR) {
            // Interrupted by a signal before anything was written, so the same bytes are tried
            // again.
            continue;
        } else {
            // A write that returns 0 sets no errno, so EIO stands in for the reason; without an
            // error here the loop would never end.
            error = written < 0 ? systemError() : QString::fromLocal8Bit(std::strerror(EIO));
        }
    }
    // The flush must come before the rename, or after a power loss the target's name could stand
    // for a file whose bytes never reached the disk.
    if (error.isNull() && ::fsync(fd) != 0) {
        error = systemError();
    }
    // Closes in every case, also after an earlier error, and that earlier error is the one
    // reported.
    if (::close(fd) != 0 && error.isNull()) {
        error = systemError();
    }
    // The rename has not happened yet, so the target still holds its old content.
    if (!error.isNull()) {
        QFile::remove(tempPath);
        throw failed(error);
    }
    renameReplacing(tempPath, targetPath);
    syncFolderOf(targetPath);
}

void kvoCopyFileReplacing(const QString& sourcePath, const QString& targetPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        throw KvoStoreError(QFileInfo(sourcePath).fileName() + QStringLiteral(": ") + source.errorString());
    }
    const QByteArray bytes = source.readAll();
    // readAll() returns what it got even when reading broke off, so the error is asked for before
    // the target is replaced.
    if (source.error() != QFileDevice::NoError) {
        throw KvoStoreError(QFileInfo(sourcePath).fileName() + QStringLiteral(": ") + source.errorString());
    }
    kvoWriteFileAtomic(targetPath, bytes);
}

void kvoKeepFileAs(const QString& sourcePath, const QString& targetPath) {
    // A second name for the same file, made beside the target and renamed over it in one step.
    const QString tempPath = targetPath + QStringLiteral(".tmp");
    // link() refuses a name that exists, so an old ".tmp" goes first; it is no matter if there is
    // none.
    const QByteArray temp = QFile::encodeName(tempPath);
    ::unlink(temp.constData());
    if (::link(QFile::encodeName(sourcePath).constData(), temp.constData()) == 0) {
        renameReplacing(tempPath, targetPath);
        return;
    }
    // A file system without links (or a source that is gone, which the copy reports).
    kvoCopyFileReplacing(sourcePath, targetPath);
}

// Each step frees the name the next one needs, so the order must stay. The state file itself is
// not moved, and it remains in place when a step throws.
void kvoRotateConfigBackups(const QString& stateFile) {
    const QString bak1 = stateFile + QStringLiteral(".bak1");
    const QString bak2 = stateFile + QStringLiteral(".bak2");
    if (QFileInfo::exists(bak2) && !QFile::remove(bak2)) {
        throw KvoStoreError(QFileInfo(bak2).fileName() + QStringLiteral(" konnte nicht gelöscht werden"));
    }
    if (QFileInfo::exists(bak1)) {
        renameReplacing(bak1, bak2);
    }
    if (QFileInfo::exists(stateFile)) {
        try {
            kvoKeepFileAs(stateFile, bak1);
        } catch (const KvoStoreError&) {
            // A state file that is still there means the copy really failed.
            if (QFileInfo::exists(stateFile)) {
                throw;
            }
        }
    }
}

void kvoTrimTimestampBackups(const QString& folder, int keep) {
    for (const QString& path : kvoTimestampBackupsToRemove(kvoListTimestampBackups(folder), keep)) {
        QFile::remove(path);
    }
}

// The state file's own time takes part, so lastBackupAt can be set while backupCount is 0. With
// backups at 1000 and 3000 and the state file at 2000, the result is 2 and 3000.
KvoBackupInfo kvoReadBackupInfo(const QString& stateFile) {
    KvoBackupInfo info;
    info.backupsPath = QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups");
    const auto newer = [&info](std::int64_t ms) {
        if (!info.lastBackupAt || ms > *info.lastBackupAt) {
            info.lastBackupAt = ms;
        }
    };
    for (const KvoFileStamp& backup : kvoListTimestampBackups(info.backupsPath)) {
        info.backupCount += 1;
        newer(backup.modifiedMs);
    }
    if (const auto stateModified = kvoFileModifiedMs(stateFile)) {
        newer(*stateModified);
    }
    return info;
}
