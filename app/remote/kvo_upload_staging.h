#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The folder a remote packs an upload into, in the incoming folder: "upload-XXXXXX" with a lock
// file that the running upload holds. It goes when the upload ends; one whose program was killed
// stays until the next start's sweep (kvoSweepLeftoversAtStart()) finds its lock no longer held.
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
