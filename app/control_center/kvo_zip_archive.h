#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// ZIP files on libzip, always streamed from and to files: nothing here holds a whole archive or a
// whole media file in memory. Every failure throws KvoStoreError with a German text.

// One entry to write: in-memory bytes (small documents) or a file read while the archive is closed.
struct KvoZipWriteEntry {
    QString name{};
    QByteArray data{};
    QString file{};     // when set, the entry's content is this file
    bool store = false; // stored as is instead of deflated
};

// Writes the archive at path. libzip writes every entry inside its close step: bytesRead (when
// given) gets the bytes read from the files as they are packed, so another thread can show the
// progress (it is called on the writing thread). cancel (when given) may be set from another
// thread: the writer looks at it before each chunk it reads and then fails. On any failure nothing
// is left at path and no temporary file stays behind.
void kvoWriteZipFile(const QString& path, const QList<KvoZipWriteEntry>& entries,
                     const std::function<void(std::int64_t)>& bytesRead = {},
                     const std::atomic<bool>* cancel = nullptr);

// A free name for an unfinished file beside path ("<path>.kvo-partial-XXXXXX", the mark a start
// sweeps); nothing is left at it.
QString kvoReserveMarkedName(const QString& path);

// Writes the archive as kvoWriteZipFile does, in a folder that belongs to the person: until it is
// complete the file carries the mark of an unfinished file ("<path>.kvo-partial-XXXXXX", the ZIP
// writer's own temporary file beside it with ".XXXXXX" added), so a start after a kill removes it
// and nothing else; then it takes its name (an older file of that name is replaced). On any failure
// nothing is left at path or under the mark.
void kvoWriteZipFileUnderMark(const QString& path, const QList<KvoZipWriteEntry>& entries,
                              const std::function<void(std::int64_t)>& bytesRead = {},
                              const std::atomic<bool>* cancel = nullptr);

// Whether an entry of this name is already compressed media (stored, not deflated).
bool kvoZipStoresUncompressed(const QString& name);

// One entry of an archive as its central directory declares it.
struct KvoZipEntryInfo {
    std::int64_t index = 0;
    QString name{};        // UTF-8, as written
    std::int64_t size = 0; // declared uncompressed size
    bool isFolder = false;
};

// An archive opened for reading. Entries are read in chunks; every read counts the bytes it
// inflates and fails when an entry gives more than it declares, less than it declares, or a wrong
// checksum.
class KvoZipReader {
public:
    explicit KvoZipReader(const QString& path);
    ~KvoZipReader();
    KvoZipReader(const KvoZipReader&) = delete;
    KvoZipReader& operator=(const KvoZipReader&) = delete;

    std::int64_t entryCount() const;
    KvoZipEntryInfo entry(std::int64_t index) const;
    // The whole content of a (small) entry.
    QByteArray read(const KvoZipEntryInfo& entry);
    // Streams the entry into the file (created or replaced); chunk reports each written chunk size.
    void extract(const KvoZipEntryInfo& entry, const QString& target,
                 const std::function<void(std::int64_t)>& chunk = {});

private:
    template <typename Sink> void stream(const KvoZipEntryInfo& entry, Sink sink);
    struct Archive;
    std::unique_ptr<Archive> m_archive;
    QString m_path;
};
