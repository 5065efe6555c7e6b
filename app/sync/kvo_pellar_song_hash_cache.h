#pragma once

#include "util/kvo_json.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcorotask.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the content-hash cache compares: the length and the modification time of a file.
struct KvoPellarFileStatus {
    std::int64_t size = 0;
    std::int64_t modifiedMicros = 0; // since the epoch, from the file system's nanoseconds
};

// The status of a regular file; none when it is missing or no regular file.
std::optional<KvoPellarFileStatus> kvoPellarFileStatus(const QString& path);

// The cache key of a file: its absolute path with "." and ".." parts and doubled separators removed.
QString kvoPellarHashCacheKey(const QString& path);

// Streams the file through SHA-256 and gives the 64 lower-case hexadecimal digits; throws with a
// readable text when the file cannot be read or the stop flag is raised meanwhile.
QString kvoSha256OfFile(const QString& path, const std::atomic<bool>& stop);

// The content hashes of song files, kept in a JSON map (path key -> {size, modifiedMicros, hash})
// that the owner saves with its local state. A miss is hashed on a worker thread of its own pool;
// requests for the same file and status while it is hashed share that one hashing, and its result
// fills the map even when nobody waits for it any more.
class KvoPellarSongHashCache : public QObject {
    Q_OBJECT
public:
    // Reads a whole file and gives its hash; runs on a worker. Tests replace it to count reads.
    using FileHasher = std::function<QString(const QString& path, const std::atomic<bool>& stop)>;

    // The map is the owner's; it must outlive this object.
    explicit KvoPellarSongHashCache(KvoJson& entries, FileHasher hasher = {}, QObject* parent = nullptr);
    // Stops the hashings under way and waits for their workers.
    ~KvoPellarSongHashCache() override;

    // The hash of the file with that status: the map's entry when size and time match, else a
    // hashing on the worker. Throws when the file cannot be read.
    QCoro::Task<QString> contentHash(QString path, KvoPellarFileStatus status);

    // The map's valid hash for that key and status, if any.
    std::optional<QString> cachedHash(const QString& key, const KvoPellarFileStatus& status) const;

Q_SIGNALS:
    // A hashing has stored its result under that key.
    void stored(const QString& key);

private:
    struct Outcome {
        QString hash;
        std::string error;
        bool keep = false; // the file kept its status while it was read
    };
    using OutcomeFuture = QFuture<std::shared_ptr<Outcome>>;

    OutcomeFuture startHashing(const QString& key, const QString& path, const KvoPellarFileStatus& status);

    KvoJson& m_entries;
    FileHasher m_hasher;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // Hashings under way, by key and status.
    QHash<QString, OutcomeFuture> m_running;
    QThreadPool m_pool;
};
