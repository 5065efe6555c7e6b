/*
 * Creates a uniquely named upload folder and holds a lock file inside it while the object lives.
 */
#include "kvo_upload_staging.h"

#include "store/kvo_leftover_files.h"

#include <QDir>

KvoUploadStaging::KvoUploadStaging(const QString& incomingDir)
    : m_dir(QDir(incomingDir).filePath(QStringLiteral("upload-XXXXXX"))) {
    if (!m_dir.isValid()) {
        return;
    }
    // Declared after m_dir, the lock is destroyed first and so released before the folder is
    // removed.
    m_lock = std::make_unique<QLockFile>(m_dir.filePath(QString::fromLatin1(kvoUploadFolderLockName)));
    // Only a lock whose program is gone counts as stale, however long an upload takes.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Dropping the lock makes isValid() false.
        m_lock.reset();
    }
}

bool KvoUploadStaging::isValid() const {
    return m_dir.isValid() && m_lock && m_lock->isLocked();
}

QString KvoUploadStaging::errorString() const {
    return m_dir.isValid() ? QStringLiteral("Sperre des Upload-Ordners nicht erhalten") : m_dir.errorString();
}

QString KvoUploadStaging::filePath(const QString& name) const {
    return m_dir.filePath(name);
}
