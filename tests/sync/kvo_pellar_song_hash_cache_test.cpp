// The content-hash cache of song files: worker hashing, sharing, and hits across restarts.
#include "kvo_task_wait.h"
#include "kvo_thread_names.h"
#include "sync/kvo_pellar_song_hash_cache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>

namespace {

// Counts the files a cache reads and the threads it reads them on, with their names.
struct SongHashReads {
    // Atomic because the hasher runs on worker threads while the test reads the number on its own
    // thread.
    std::atomic<int> count{0};
    // Guards the two lists below against hashers running at the same time. The tests read them
    // without the lock, after the awaited hash has come back.
    QMutex mutex;
    QList<QThread*> threads;
    QStringList threadNames;

    // The returned function points back to this object, so it must outlive the cache that holds
    // the function. The tests declare it before the cache for that reason.
    KvoPellarSongHashCache::FileHasher hasher() {
        return [this](const QString& path, const std::atomic<bool>& stop) {
            // Counted before the file is opened, so a read that fails or is stopped counts too.
            ++count;
            {
                const QMutexLocker lock(&mutex);
                threads.append(QThread::currentThread());
                threadNames.append(kvoThisThreadName());
            }
            return kvoSha256OfFile(path, stop);
        };
    }
};

QString songHashWrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out buffered bytes now. A later flush would change the modification time
    // again after a test has set it.
    file.close();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void songHashSetTime(const QString& path, std::int64_t seconds) {
    // Sets access and modification time to the same whole second, which makes the status in
    // microseconds predictable.
    const struct utimbuf times { static_cast<time_t>(seconds), static_cast<time_t>(seconds) };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(PellarSongHashCache, StatusKeyAndDigest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.mp3"));
    // The length of 3145735 bytes is odd, so a reader that works in blocks of a power of two ends
    // on a partial block.
    const QString expected = songHashWrite(path, QByteArray(3 * 1024 * 1024 + 7, 'x'));
    songHashSetTime(path, 1700000000);
    const std::optional<KvoPellarFileStatus> status = kvoPellarFileStatus(path);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 3 * 1024 * 1024 + 7);
    EXPECT_EQ(status->modifiedMicros, 1700000000LL * 1000000);
    EXPECT_FALSE(kvoPellarFileStatus(dir.filePath(QStringLiteral("missing.mp3"))).has_value());
    // A directory exists but gives no status, just like a missing file.
    EXPECT_FALSE(kvoPellarFileStatus(dir.path()).has_value());

    // The folder x does not exist. The key is made by cleaning the text of the path, so different
    // spellings of one file share an entry.
    EXPECT_EQ(kvoPellarHashCacheKey(dir.path() + QStringLiteral("/x/..//a.mp3")), path);
    const std::atomic<bool> running{false};
    EXPECT_EQ(kvoSha256OfFile(path, running), expected);
    EXPECT_THROW(kvoSha256OfFile(dir.filePath(QStringLiteral("missing.mp3")), running), std::runtime_error);
    // With the flag set from the start, even a readable file ends in an exception and not in a
    // digest of part of it.
    const std::atomic<bool> stopped{true};
    EXPECT_THROW(kvoSha256OfFile(path, stopped), std::runtime_error);
}

TEST(PellarSongHashCache, AMissIsHashedOnAWorkerAndAHitAfterRestartReadsNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QString first = songHashWrite(path, QByteArray("first content"));
    songHashSetTime(path, 1700000000);

    KvoJson saved;
    {
        // The cache writes its results into this object, so it is declared first and outlives the
        // cache.
        KvoJson entries = KvoJson::object();
        SongHashReads reads;
        KvoPellarSongHashCache cache(entries, reads.hasher());
        EXPECT_EQ(kvoWait(cache.contentHash(path, *kvoPellarFileStatus(path))), first);
        EXPECT_EQ(reads.count.load(), 1);
        ASSERT_EQ(reads.threads.size(), 1);
        EXPECT_NE(reads.threads.front(), QThread::currentThread());
        EXPECT_EQ(reads.threadNames, QStringList{QStringLiteral("kvo-song-hash")});
        // Going through text and back stands in for a restart: only what survives as JSON reaches
        // the second cache.
        saved = KvoJson::parse(kvoJsonCompact(entries).toStdString());
    }

    // The same length and time, other bytes: a restarted cache answers from its saved entries.
    songHashWrite(path, QByteArray("other content"));
    songHashSetTime(path, 1700000000);
    KvoJson entries = saved;
    SongHashReads reads;
    KvoPellarSongHashCache cache(entries, reads.hasher());
    EXPECT_EQ(kvoWait(cache.contentHash(path, *kvoPellarFileStatus(path))), first);
    EXPECT_EQ(reads.count.load(), 0);

    // A new time is a new status: read again.
    songHashSetTime(path, 1700000001);
    EXPECT_EQ(
        kvoWait(cache.contentHash(path, *kvoPellarFileStatus(path))),
        QString::fromLatin1(QCryptographicHash::hash("other content", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(reads.count.load(), 1);
    // The new hash replaced the old entry, since the key is the path alone and does not include
    // the time.
    EXPECT_EQ(entries.size(), 1u);
}

TEST(PellarSongHashCache, RequestsShareOneHashingThatFillsTheCacheWithoutWaiters) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QString expected = songHashWrite(path, QByteArray(100000, 'q'));
    const KvoPellarFileStatus status = *kvoPellarFileStatus(path);
    KvoJson entries = KvoJson::object();
    SongHashReads reads;
    KvoPellarSongHashCache cache(entries, reads.hasher());
    // Connected before the first request, so the signal cannot be missed.
    QSignalSpy stored(&cache, &KvoPellarSongHashCache::stored);

    // The first requester gives up at once; the second, in the same turn of the loop, waits. The
    // hashing ends for this thread only when the loop hands its result back, so both share it.
    { QCoro::Task<QString> dropped = cache.contentHash(path, status); }
    QCoro::Task<QString> waiting = cache.contentHash(path, status);
    EXPECT_EQ(kvoWait(std::move(waiting)), expected);
    // The signal may already have come while the second requester was waiting. Waiting without
    // looking at the count first would then run into the timeout.
    ASSERT_TRUE(stored.count() > 0 || stored.wait(10000));
    EXPECT_EQ(reads.count.load(), 1);
    EXPECT_EQ(cache.cachedHash(kvoPellarHashCacheKey(path), status), expected);

    // Without any waiter the result still lands in the map.
    KvoJson lone = KvoJson::object();
    KvoPellarSongHashCache loneCache(lone);
    QSignalSpy loneStored(&loneCache, &KvoPellarSongHashCache::stored);
    { QCoro::Task<QString> dropped = loneCache.contentHash(path, status); }
    // The loop has not run since the request, so the signal is still to come and can be waited for
    // directly.
    ASSERT_TRUE(loneStored.wait(10000));
    EXPECT_EQ(lone[kvoToUtf8(kvoPellarHashCacheKey(path))]["hash"], kvoToUtf8(expected));
}

TEST(PellarSongHashCache, EntriesThatDoNotFitAreNotUsed) {
    const KvoPellarFileStatus status{10, 1700000000000000};
    // An entry counts only if size and time both match as numbers and the hash is not blank. One
    // microsecond off or a size stored as "10" is a miss, while " ABCD " is trimmed and lowered to
    // "abcd".
    const struct {
        const char* entry;
        bool hit;
    } cases[] = {
        {R"({"size":10,"modifiedMicros":1700000000000000,"hash":" ABCD "})", true},
        {R"({"size":11,"modifiedMicros":1700000000000000,"hash":"abcd"})", false},
        {R"({"size":10,"modifiedMicros":1700000000000001,"hash":"abcd"})", false},
        {R"({"size":10,"modifiedMicros":1700000000000000,"hash":"  "})", false},
        {R"({"size":"10","modifiedMicros":1700000000000000,"hash":"abcd"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        KvoJson entries{{"/music/a.mp3", KvoJson::parse(c.entry)}};
        // The file named here need not exist, because cachedHash() looks only at the entry and the
        // status it is given.
        const KvoPellarSongHashCache cache(entries);
        EXPECT_EQ(cache.cachedHash(QStringLiteral("/music/a.mp3"), status),
                  c.hit ? std::optional<QString>(QStringLiteral("abcd")) : std::nullopt);
    }
}

} // namespace
