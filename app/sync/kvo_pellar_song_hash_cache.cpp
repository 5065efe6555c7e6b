/*
 * Finds the SHA-256 of song files and remembers it in a JSON map, so that a file with unchanged
 * length and time is not read again. A request looks in the map first, then joins a hashing of the
 * same file and status under way, and else starts one on the pool. The worker touches copies and
 * shared pointers but not the cache object; the map and the list of running hashings are changed
 * on the object's own thread, when the watcher reports the end. The flag shared with the workers
 * lets the destructor cut a long read short.
 */
#include "kvo_pellar_song_hash_cache.h"

#include "kvo_pellar_songs.h"
#include "util/kvo_sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include <qcorofuture.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 songHashChunkBytes = 1024 * 1024;

// Size and time belong to the key so that a file changed during a hashing gets a new one instead
// of joining the old.
QString songHashRunningKey(const QString& key, const KvoPellarFileStatus& status) {
    return key + QLatin1Char('\n') + QString::number(status.size) + QLatin1Char('\n') +
           QString::number(status.modifiedMicros);
}

} // namespace

std::optional<KvoPellarFileStatus> kvoPellarFileStatus(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // Nanoseconds are cut down to whole microseconds: 12 s and 345,678,999 ns give 12,345,678.
    return KvoPellarFileStatus{static_cast<std::int64_t>(status.st_size),
                               static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 +
                                   static_cast<std::int64_t>(status.st_mtim.tv_nsec) / 1000};
}

// Symbolic links are not resolved, so two links to one file have two keys. The file need not
// exist.
QString kvoPellarHashCacheKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString kvoSha256OfFile(const QString& path, const std::atomic<bool>& stop) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(kvoToUtf8(
            QStringLiteral("Datei konnte nicht gelesen werden: %1 (%2)").arg(path, file.errorString())));
    }
    KvoSha256 hash;
    std::vector<char> buffer(static_cast<std::size_t>(songHashChunkBytes));
    for (;;) {
        // Checked before each chunk, so a raised flag takes effect after at most one more read of
        // 1 MiB.
        if (stop.load()) {
            throw std::runtime_error("Prüfsumme abgebrochen");
        }
        const qint64 read = file.read(buffer.data(), songHashChunkBytes);
        // A negative count is a read error and 0 is the end of the file. Taking the error for the
        // end would give the hash of a cut-off file.
        if (read < 0) {
            throw std::runtime_error(kvoToUtf8(
                QStringLiteral("Datei konnte nicht gelesen werden: %1 (%2)").arg(path, file.errorString())));
        }
        if (read == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(read)));
    }
    return hash.hexResult();
}

KvoPellarSongHashCache::KvoPellarSongHashCache(KvoJson& entries, FileHasher hasher, QObject* parent)
    : QObject(parent), m_entries(entries),
      m_hasher(hasher ? std::move(hasher) : FileHasher(&kvoSha256OfFile)) {
    // Hashing is bound by the disk: two files at a time keep it busy without flooding it.
    m_pool.setMaxThreadCount(2);
    m_pool.setObjectName(QStringLiteral("kvo-song-hash"));
}

KvoPellarSongHashCache::~KvoPellarSongHashCache() {
    // The flag must go up before the wait, or the wait would last until the files are read to
    // their end.
    m_stop->store(true);
    m_pool.waitForDone();
}

std::optional<QString> KvoPellarSongHashCache::cachedHash(const QString& key,
                                                          const KvoPellarFileStatus& status) const {
    if (!m_entries.is_object()) {
        return std::nullopt;
    }
    const auto it = m_entries.find(kvoToUtf8(key));
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    const std::optional<KvoPellarHashCacheEntry> entry = KvoPellarHashCacheEntry::fromJson(*it);
    // Both values must match exactly; one microsecond of difference is a miss. The outdated entry
    // stays until a new hashing overwrites it.
    if (!entry || entry->size != status.size || entry->modifiedMicros != status.modifiedMicros) {
        return std::nullopt;
    }
    const QString hash = entry->hash.trimmed().toLower();
    return hash.isEmpty() ? std::nullopt : std::optional<QString>(hash);
}

// The arguments are taken by value because the coroutine may outlive its caller's variables.
QCoro::Task<QString> KvoPellarSongHashCache::contentHash(QString path, KvoPellarFileStatus status) {
    const QString key = kvoPellarHashCacheKey(path);
    if (const std::optional<QString> hash = cachedHash(key, status)) {
        co_return *hash;
    }
    const QString runningKey = songHashRunningKey(key, status);
    OutcomeFuture future = m_running.value(runningKey);
    if (!m_running.contains(runningKey)) {
        future = startHashing(key, path, status);
    }
    // Nothing of this object is touched after the wait: it may be gone by then.
    // Read only: every requester of this hashing holds the same outcome (and co_return moves
    // from what it is given unless that is const).
    const std::shared_ptr<const Outcome> outcome = co_await future;
    // A failure reaches the waiting callers here: the worker stores its text in the outcome, and
    // each caller throws it for itself.
    if (!outcome || outcome->hash.isEmpty()) {
        throw std::runtime_error(outcome ? outcome->error : std::string("Prüfsumme abgebrochen"));
    }
    co_return outcome->hash;
}

KvoPellarSongHashCache::OutcomeFuture
KvoPellarSongHashCache::startHashing(const QString& key, const QString& path,
                                     const KvoPellarFileStatus& status) {
    // A promise cannot be copied, so the worker's function holds it through a shared pointer.
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    OutcomeFuture future = promise->future();
    promise->start();
    const QString runningKey = songHashRunningKey(key, status);
    // Entered before the worker starts, so that the next request for the same status finds it.
    m_running.insert(runningKey, future);

    // The watcher belongs to this object: the result lands in the map whoever still waits for it.
    auto* watcher = new QFutureWatcher<std::shared_ptr<Outcome>>(this);
    // Connected before the future is set, so that the end of a very quick hashing is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, runningKey, status] {
        // Removed whatever the outcome, so a failed hashing is tried afresh at the next request.
        m_running.remove(runningKey);
        const std::shared_ptr<Outcome> outcome =
            watcher->future().resultCount() > 0 ? watcher->future().result() : nullptr;
        watcher->deleteLater();
        if (!outcome || outcome->hash.isEmpty() || !outcome->keep) {
            return;
        }
        if (!m_entries.is_object()) {
            m_entries = KvoJson::object();
        }
        m_entries[kvoToUtf8(key)] =
            KvoPellarHashCacheEntry{status.size, status.modifiedMicros, outcome->hash}.toJson();
        Q_EMIT stored(key);
    });
    watcher->setFuture(future);

    m_pool.start([promise, path, status, hasher = m_hasher, stop = m_stop]() {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->hash = hasher(path, *stop).trimmed().toLower();
            // A file that changed while it was read gives its hash to the waiting callers, but it
            // is no hash of the status asked about and so is not kept.
            const std::optional<KvoPellarFileStatus> after = kvoPellarFileStatus(path);
            outcome->keep =
                after && after->size == status.size && after->modifiedMicros == status.modifiedMicros;
        } catch (const std::exception& error) {
            // An exception must not leave the worker function, so it becomes a text in the
            // outcome.
            outcome->error = error.what();
        } catch (...) {
            outcome->error = "unbekannter Fehler";
        }
        // The result goes in before the promise is finished, because finishing wakes those who
        // wait for it.
        promise->addResult(outcome);
        promise->finish();
    });
    return future;
}
