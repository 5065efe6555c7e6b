#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The folder a remote packs an upload into, in the incoming folder: "upload-XXXXXX" with a lock
// file that the running upload holds. It goes when the upload ends; one whose program was killed
// stays until kvoSweepAbandonedUploads() finds its lock no longer held.
class KvoUploadStaging {
public:
    explicit KvoUploadStaging(const QString& incomingDir);

    // Whether the folder was made and its lock is held; errorString() says why not.
    bool isValid() const;
    QString errorString() const;
    QString filePath(const QString& name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QLockFile> m_lock;
};

// Removes the upload folders of the incoming folder that no running upload holds (those of a
// program that was killed, and those made before uploads held a lock); the incoming folder's other
// entries (received packages waiting for import, a host's received bodies) stay. Returns how many
// went.
int kvoSweepAbandonedUploads(const QString& incomingDir);
