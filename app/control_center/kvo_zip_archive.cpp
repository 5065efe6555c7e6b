/*
 * Writes and reads ZIP archives through libzip and turns its failures into KvoStoreError. When
 * writing, entries are only registered at first. The data is read, compressed and stored when the
 * archive is closed, which is when byte counts are reported and a cancellation takes effect. The
 * variant that writes under a marked name builds the archive beside its destination and renames it
 * once complete. When reading, the constructor opens the archive, entry() supplies the declared
 * name and size, and read() and extract() share one loop that holds the data to that size.
 */
#include "kvo_zip_archive.h"

#include "store/kvo_leftover_files.h"
#include "store/kvo_library_paths.h"
#include "store/kvo_store_error.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtGlobal>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

// The text is copied into a QString, so it remains usable after the archive has been discarded.
QString archiveErrorText(zip_t* archive) {
    return zipErrorText(zip_get_error(archive));
}

// A file read by libzip through our own source, so the bytes read can be counted.
struct FileSource {
    QString path;
    // Both pointers refer to objects of the caller of kvoWriteZipFile. They have to stay valid
    // until the archive is closed or discarded, because libzip uses this source until then.
    const std::function<void(std::int64_t)>* bytesRead = nullptr;
    // Set from another thread when the write is to end: no further chunk is read.
    const std::atomic<bool>* cancel = nullptr;
    // Non-null only between the open and close commands, so waiting entries do not each hold a
    // file open.
    std::FILE* file = nullptr;
    zip_error_t error{};
};

// libzip drives this callback with one command at a time. A failing command stores its reason in
// source->error and returns -1, and libzip then fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->file = std::fopen(QFile::encodeName(source->path).constData(), "rb");
        if (!source->file) {
            zip_error_set(&source->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        // Checked before each chunk, so even a large file stops soon after the flag is set. The
        // error makes zip_close fail, which leads kvoWriteZipFile into its cleanup.
        if (source->cancel && source->cancel->load()) {
            zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(length), source->file);
        // A short read is normal at the end of the file, and only ferror() tells it from a real
        // failure. A return of 0 further down tells libzip that the data has ended.
        if (got < length && std::ferror(source->file)) {
            zip_error_set(&source->error, ZIP_ER_READ, errno);
            return -1;
        }
        if (source->bytesRead && *source->bytesRead && got > 0) {
            (*source->bytesRead)(static_cast<std::int64_t>(got));
        }
        return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
        if (source->file) {
            std::fclose(source->file);
            // Reset so that the free command does not close the same file a second time.
            source->file = nullptr;
        }
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->mtime = QFileInfo(source->path).lastModified().toSecsSinceEpoch();
        // Only the modification time is marked as valid. The size is left out, so the length of
        // the entry comes from the bytes actually read.
        stat->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        if (source->file) {
            std::fclose(source->file);
        }
        zip_error_fini(&source->error);
        // Once the source has been created, libzip owns the state, and this command is the one
        // place that deletes it.
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* fileSource(zip_t* archive, const QString& path,
                         const std::function<void(std::int64_t)>* bytesRead, const std::atomic<bool>* cancel) {
    auto* state = new FileSource{path, bytesRead, cancel};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, &fileSourceCallback, state);
    // If no source was created, libzip never sends the free command, so the state has to be
    // released here.
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

// The final 0 tells libzip not to free the buffer, which still belongs to the QByteArray.
zip_source_t* bufferSource(zip_t* archive, const QByteArray& data) {
    // libzip copies nothing; the entries outlive the close step, which reads the buffer.
    return zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
}

} // namespace

bool kvoZipStoresUncompressed(const QString& name) {
    // These formats are already compressed, so deflating them again would cost time and save
    // almost nothing. The extension is lowered first, so upper-case endings match too.
    static const QStringList stored{QStringLiteral(".mp3"), QStringLiteral(".m4a"),  QStringLiteral(".aac"),
                                    QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".flac"),
                                    QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
    return stored.contains(kvoFileExtension(name).toLower());
}

void kvoWriteZipFile(const QString& path, const QList<KvoZipWriteEntry>& entries,
                     const std::function<void(std::int64_t)>& bytesRead, const std::atomic<bool>* cancel) {
    const auto cancelled = [cancel]() { return cancel && cancel->load(); };
    const auto failCancelled = [&path]() {
        throw KvoStoreError(QStringLiteral("ZIP-Datei wurde abgebrochen: ") + path);
    };
    // Checked before the archive is opened, so this exit leaves a file already at the path alone.
    // Later failures remove it.
    if (cancelled()) {
        failCancelled();
    }
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw KvoStoreError(QStringLiteral("ZIP-Datei konnte nicht angelegt werden: ") + path +
                            QStringLiteral(" (") + text + QLatin1Char(')'));
    }
    // Does not return, and the code after each call relies on that. The error text is read first
    // because zip_discard frees the archive. That call is also needed after a failed zip_close,
    // which leaves the archive allocated. If the flag is set, the failure is reported as a
    // cancellation instead of with libzip's text.
    const auto fail = [&](const QString& what) {
        const QString text = what + QStringLiteral(" (") + archiveErrorText(archive) + QLatin1Char(')');
        zip_discard(archive);
        QFile::remove(path);
        if (cancelled()) {
            failCancelled();
        }
        throw KvoStoreError(text);
    };
    for (const KvoZipWriteEntry& entry : entries) {
        // An entry without a file path takes its content from entry.data, so an empty entry is
        // possible as well.
        zip_source_t* source = entry.file.isEmpty() ? bufferSource(archive, entry.data)
                                                    : fileSource(archive, entry.file, &bytesRead, cancel);
        if (!source) {
            fail(QStringLiteral("ZIP-Eintrag konnte nicht vorbereitet werden: ") + entry.name);
        }
        // With the overwrite flag, a later entry of the same name replaces the earlier one instead
        // of failing.
        const zip_int64_t index = zip_file_add(archive, entry.name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes over the source only when adding succeeds, so after a failure it is
            // still ours to free.
            zip_source_free(source);
            fail(QStringLiteral("ZIP-Eintrag konnte nicht angelegt werden: ") + entry.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        // The upper 16 bits hold the Unix mode: octal 0100644, a regular file with rw-r--r--, is
        // 0x81A4 and becomes 0x81A40000. Unpacking tools on Unix can then restore ordinary
        // permissions.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0100644) << 16);
    }
    // The actual work happens here, including all calls of bytesRead for file entries. On success
    // the archive is freed as well and must not be touched again.
    if (zip_close(archive) != 0) {
        fail(QStringLiteral("ZIP-Datei konnte nicht geschrieben werden: ") + path);
    }
}

QString kvoReserveMarkedName(const QString& path) {
    QString partial;
    {
        // The name extends the full destination path, so both files lie in the same folder and the
        // later rename stays within one file system.
        QTemporaryFile reserve(path + QString::fromLatin1(kvoPartialFileMark) + QStringLiteral("XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) {
            throw KvoStoreError(QStringLiteral("Temporäre Datei konnte nicht angelegt werden: ") +
                                reserve.errorString());
        }
        partial = reserve.fileName();
    }
    // The ZIP writer gives its file the permissions of one it replaces: the name stays reserved
    // by its random part, and the writer makes the file anew with the usual ones.
    QFile::remove(partial);
    return partial;
}

// Until the rename, anything already at the path stays as it was, so a failed or cancelled write
// does not cost the older archive.
void kvoWriteZipFileUnderMark(const QString& path, const QList<KvoZipWriteEntry>& entries,
                              const std::function<void(std::int64_t)>& bytesRead,
                              const std::atomic<bool>* cancel) {
    const QString partial = kvoReserveMarkedName(path);
    try {
        kvoWriteZipFile(partial, entries, bytesRead, cancel); // removes partial when it fails
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // rename() replaces an older file of the name in one step, as the ZIP writer's own rename does.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        // Read before the removal below, which may change errno.
        const QString reason = qt_error_string(errno);
        QFile::remove(partial);
        throw KvoStoreError(QStringLiteral("ZIP-Datei konnte nicht geschrieben werden: ") + path +
                            QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
}

struct KvoZipReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        // Null when opening failed: the constructor then throws, and this destructor still runs
        // for the member. Discarding is enough for an archive that was only read.
        if (zip) {
            zip_discard(zip);
        }
    }
};

KvoZipReader::KvoZipReader(const QString& path) : m_archive(std::make_unique<Archive>()), m_path(path) {
    int errorCode = 0;
    // The consistency check makes libzip compare the archive's headers on opening, so a
    // contradictory file is refused here and not while an entry is being read.
    m_archive->zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!m_archive->zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw KvoStoreError(QStringLiteral("Keine gültige ZIP-Datei (") + text + QLatin1Char(')'));
    }
}

// Defaulted here because the unique_ptr needs the complete Archive type to delete it.
KvoZipReader::~KvoZipReader() = default;

std::int64_t KvoZipReader::entryCount() const {
    return zip_get_num_entries(m_archive->zip, 0);
}

KvoZipEntryInfo KvoZipReader::entry(std::int64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Name and size must both be known, since stream() measures the data against the declared
    // size.
    if (zip_stat_index(m_archive->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
        throw KvoStoreError(QStringLiteral("ZIP-Eintrag nicht lesbar (") + archiveErrorText(m_archive->zip) +
                            QLatin1Char(')'));
    }
    KvoZipEntryInfo info;
    info.index = index;
    info.name = QString::fromUtf8(stat.name);
    // Sizes beyond the signed range are capped at INT64_MAX instead of turning negative.
    info.size =
        stat.size > static_cast<zip_uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(stat.size);
    info.isFolder = info.name.endsWith(QLatin1Char('/'));
    return info;
}

// Hands the entry's data to the sink in pieces of at most 256 KiB and throws if the length differs
// from entry.size. The sink has already received the earlier pieces by then, so its result counts
// only when this returns normally.
template <typename Sink> void KvoZipReader::stream(const KvoZipEntryInfo& entry, Sink sink) {
    const auto close = [](zip_file_t* file) { zip_fclose(file); };
    const std::unique_ptr<zip_file_t, decltype(close)> file(
        zip_fopen_index(m_archive->zip, static_cast<zip_uint64_t>(entry.index), 0), close);
    if (!file) {
        throw KvoStoreError(QStringLiteral("ZIP-Eintrag nicht lesbar: ") + entry.name + QStringLiteral(" (") +
                            archiveErrorText(m_archive->zip) + QLatin1Char(')'));
    }
    const auto damaged = [&entry](const QString& what) {
        return KvoStoreError(what + QStringLiteral(": ") + entry.name);
    };
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    std::int64_t total = 0;
    for (;;) {
        // One byte more than declared may be asked for: an entry that gives it is damaged.
        const std::int64_t wanted = std::min<std::int64_t>(chunk.size(), entry.size - total + 1);
        // For a declared size of 10, the first call asks for 11 bytes and gets 10, and the second
        // asks for 1 and should get 0. If it gets 1, the total of 11 exceeds the size and the
        // entry is refused.
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), static_cast<zip_uint64_t>(wanted));
        if (got < 0) {
            throw damaged(QStringLiteral("ZIP-Eintrag beschädigt (") +
                          QString::fromUtf8(zip_error_strerror(zip_file_get_error(file.get()))) +
                          QLatin1Char(')'));
        }
        // Reading on to this 0, even when the declared size is reached, also lets libzip compare
        // the checksum, which it does at the end of the data.
        if (got == 0) {
            break;
        }
        total += got;
        // Tested before the sink is called, so the piece that goes over the declared size is not
        // passed on.
        if (total > entry.size) {
            throw damaged(QStringLiteral("ZIP-Eintrag größer als angegeben"));
        }
        sink(chunk.constData(), got);
    }
    if (total != entry.size) {
        throw damaged(QStringLiteral("ZIP-Eintrag unvollständig"));
    }
}

QByteArray KvoZipReader::read(const KvoZipEntryInfo& entry) {
    QByteArray bytes;
    // The declared size is not yet confirmed by the data, so at most 64 MiB are reserved up front.
    // Larger entries still fit, as append() grows the array.
    bytes.reserve(static_cast<qsizetype>(std::min<std::int64_t>(entry.size, 64 * 1024 * 1024)));
    stream(entry, [&bytes](const char* data, std::int64_t size) {
        bytes.append(data, static_cast<qsizetype>(size));
    });
    return bytes;
}

void KvoZipReader::extract(const KvoZipEntryInfo& entry, const QString& target,
                           const std::function<void(std::int64_t)>& chunk) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + target +
                            QStringLiteral(" (") + out.errorString() + QLatin1Char(')'));
    }
    // An exception from the sink passes through stream(), which closes the entry on the way out.
    // The bytes written so far stay at the target.
    stream(entry, [&](const char* data, std::int64_t size) {
        if (out.write(data, size) != size) {
            throw KvoStoreError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + target +
                                QStringLiteral(" (") + out.errorString() + QLatin1Char(')'));
        }
        if (chunk) {
            chunk(size);
        }
    });
    // QFile buffers its writes, so a full disk may show only now. Without this call, the error
    // would be lost when the file is closed by its destructor.
    if (!out.flush()) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + target);
    }
}
