/*
 * Fetches one offered song version over HTTP into a temporary file, checks its size and SHA-256,
 * and provides the steps that put it into the library and into the team. The order of use is
 * target path, fetch, swap, then the changed team, because the temporary file is placed beside the
 * chosen target. During the fetch, stream handlers write the body while a worker hashes the same
 * file just behind them; the two share a SongHashFollower that carries the byte count and the end.
 * A failed fetch or swap is reported by throwing KvoPellarError with a text for the user.
 */
#include "kvo_pellar_song_download.h"

#include "control_center/kvo_worker_task.h"
#include "kvo_pellar_answer.h"
#include "model/kvo_team.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_event_loop_turn.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QUrlQuery>

#include <qcorosignal.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// How much of an error answer's body goes into the message.
constexpr qint64 kSongErrorBodyBytes = 16 * 1024;

QString songSizeMismatch(qint64 received, qint64 expected) {
    return QStringLiteral("Dateigröße stimmt nicht (") + QString::number(received) +
           QStringLiteral(" statt ") + QString::number(expected) + QStringLiteral(" Byte).");
}

// "2 GiB" for whole GiB, else the bytes.
QString songCapText(qint64 bytes) {
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    return bytes % gib == 0 ? QString::number(bytes / gib) + QStringLiteral(" GiB")
                            : QString::number(bytes) + QStringLiteral(" Byte");
}

// The seconds in these texts repeat the timeouts set in kvoFetchPellarSong, so a change there has
// to be made here too. Other codes show the stream's own message, or the bare code when it has
// none.
QString songStreamFailure(const KvoHttpStream& stream) {
    const QString code = stream.errorCode();
    if (code == QLatin1String("connect_timeout")) {
        return QStringLiteral("Keine Verbindung zur Quelle innerhalb von 8 s.");
    }
    if (code == QLatin1String("response_timeout")) {
        return QStringLiteral("Keine Antwort der Quelle innerhalb von 20 s.");
    }
    if (code == QLatin1String("stall_timeout")) {
        return QStringLiteral("Keine Daten von der Quelle seit 10 s.");
    }
    return stream.errorMessage().isEmpty() ? code : stream.errorMessage();
}

// The headers name the expected version (a missing header reads as "").
bool songHeadersMatch(const KvoHttpStream& stream, const KvoPellarSongFetch& fetch) {
    const QString hash = QString::fromUtf8(stream.header("x-korvanto-content-sha256")).trimmed().toLower();
    // The hash is compared without exception, so a source that sends no hash header is refused
    // whenever a hash is expected. Revision and server id below are compared only when the request
    // names them.
    if (hash != fetch.expectedHash) {
        return false;
    }
    if (!fetch.expectedRevision.isEmpty() &&
        QString::fromUtf8(stream.header("x-korvanto-revision")).trimmed() != fetch.expectedRevision) {
        return false;
    }
    return fetch.serverId.isEmpty() ||
           QString::fromUtf8(stream.header("x-korvanto-server-id")).trimmed() == fetch.serverId;
}

// What the writer of the temporary file tells the worker that hashes it right behind the writer:
// the bytes written so far, the end, and a wake-up after each.
struct SongHashFollower {
    // Atomic, because the stream handlers write these fields while the worker thread reads them.
    std::atomic<qint64> written{0};
    std::atomic<bool> complete{false};
    std::atomic<bool> stop{false};
    // A semaphore keeps its permits, so a wake-up sent while the worker is still busy is not lost.
    QSemaphore wake;

    // To be called only after the bytes are in the file, as the worker reads up to this count at
    // once. The count is raised before the permit is released, so a woken worker finds the new
    // value.
    void wrote(qint64 bytes) {
        written.fetch_add(bytes);
        wake.release();
    }
    // "complete" lets the worker read the remaining bytes and return the hash; "stop" makes it
    // throw even when bytes are left.
    void end(bool stopped) {
        (stopped ? stop : complete).store(true);
        wake.release();
    }
};

// The worker's part: reads the file up to what has been written, waits for more until the end,
// and gives the lower-case hexadecimal SHA-256. Throws when stopped or the file cannot be read.
QString songHashBehindWriter(const QString& path, const std::shared_ptr<SongHashFollower>& follower) {
    // The worker opens the file by its path with a handle of its own, so the writer must have
    // created the file before the worker starts.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    KvoSha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (follower->stop.load()) {
            throw std::runtime_error("abgebrochen");
        }
        // The end is read before the count, so a set end always comes with the final count.
        const bool complete = follower->complete.load();
        const qint64 available = follower->written.load();
        if (done < available) {
            // Reads no further than the announced count: with 2.5 MiB written and 2 MiB hashed,
            // the 1 MiB buffer takes just 0.5 MiB.
            const qint64 read = file.read(buffer.data(), std::min<qint64>(buffer.size(), available - done));
            // The bytes were announced as written, so even a plain end of file is an error here
            // and not a reason to wait.
            if (read <= 0) {
                throw std::runtime_error(file.errorString().toStdString());
            }
            hash.addData(QByteArrayView(buffer.constData(), read));
            done += read;
        } else if (complete) {
            return hash.hexResult();
        } else {
            // Surplus permits from earlier pieces do no harm: the loop looks at the counters again
            // and waits once more if nothing is new.
            follower->wake.acquire();
        }
    }
}

// The body's way to the temporary file; a worker hashes what has been written. A download that
// ends without reaching its end (its owner gone) stops the worker.
struct SongBodySink {
    // Without this, a worker whose download was dropped would wait for a wake-up that never comes.
    // After a normal end the call has no effect, since the worker has already returned.
    ~SongBodySink() { follower->end(true); }
    QFile file;
    // Shared with the worker, which may still be reading the flags when the sink is destroyed.
    std::shared_ptr<SongHashFollower> follower = std::make_shared<SongHashFollower>();
    // Stays empty until a matching success answer has opened the file, so refused and failed
    // answers have no worker to wait for.
    std::optional<QCoro::Task<QString>> hashing;
    QString failure;
    QByteArray errorBody;
};

} // namespace

bool KvoPellarSongFileOps::makeFolder(const QString& path) {
    return QDir().mkpath(path);
}

bool KvoPellarSongFileOps::exists(const QString& path) {
    return QFileInfo::exists(path);
}

bool KvoPellarSongFileOps::remove(const QString& path) {
    return QFile::remove(path);
}

// QFile::rename does not overwrite: it gives false when the new name already exists.
// kvoSwapPellarSongFile therefore moves the old file away first.
bool KvoPellarSongFileOps::rename(const QString& from, const QString& to) {
    return QFile::rename(from, to);
}

KvoPellarSongFileOps& kvoDefaultPellarSongFileOps() {
    static KvoPellarSongFileOps ops; // no state of its own
    return ops;
}

QUrl kvoPellarSongUrl(const KvoPellarSongFetch& fetch) {
    QUrl url = fetch.base;
    if (url.port() < 0) {
        url.setPort(8000);
    }
    url.setPath(QStringLiteral("/api/pellar/song"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("teamId"), fetch.teamId);
    query.addQueryItem(QStringLiteral("slot"), fetch.slot);
    query.addQueryItem(QStringLiteral("expectedHash"), fetch.expectedHash);
    query.addQueryItem(QStringLiteral("expectedRevision"), fetch.expectedRevision);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Throws KvoPellarError on a failed download and returns the size and hash only when each check
// has passed. The request is taken by value and lives in the coroutine; client and ops are
// references and must outlast the wait.
QCoro::Task<KvoPellarSongFetched> kvoFetchPellarSong(KvoHttpClient& client, KvoPellarSongFetch fetch,
                                                     KvoPellarSongFileOps& ops) {
    KvoHttpRequest request;
    request.url = kvoPellarSongUrl(fetch);
    request.connectTimeoutMs = 8000;
    request.responseTimeoutMs = 20000;
    // No total deadline: a large song takes as long as it takes while its bytes keep coming.
    request.stallTimeoutMs = 10000;
    // A known size is also the upper limit, so one byte too many ends the download early. Without
    // a size, maxBytes applies.
    const qint64 limit = fetch.expectedSize > 0 ? fetch.expectedSize : fetch.maxBytes;
    QString refusal;
    std::unique_ptr<KvoHttpStream> stream(client.open(request, &refusal));
    if (!stream) {
        throw KvoPellarError(refusal);
    }
    KvoHttpStream* raw = stream.get();
    // Shared by the handlers and the coroutine, so file and failure text are still there after the
    // stream has been destroyed.
    auto sink = std::make_shared<SongBodySink>();
    sink->file.setFileName(fetch.tempPath);
    // The first cause is kept, because the abort itself makes the stream look failed and a later
    // text would hide the reason.
    const auto fail = [raw, sink](const QString& text) {
        if (sink->failure.isEmpty()) {
            sink->failure = text;
        }
        raw->abort();
    };
    QObject::connect(raw, &KvoHttpStream::headReceived, raw, [raw, sink, fetch, fail, &ops, &client]() {
        // An error answer opens no file; its body is collected by the data handler for the
        // message.
        if (raw->status() < 200 || raw->status() > 299) {
            return;
        }
        // Checked on the head alone, so a changed version is refused before its body is written.
        if (!songHeadersMatch(*raw, fetch)) {
            fail(QStringLiteral("Die angebotene Liedversion hat sich geändert."));
            return;
        }
        // A file left at this path by an earlier attempt is removed first, and if that fails the
        // download ends here.
        if (ops.exists(fetch.tempPath) && !ops.remove(fetch.tempPath)) {
            fail(QStringLiteral("Alte temporäre Datei konnte nicht gelöscht werden: ") + fetch.tempPath);
            return;
        }
        // Unbuffered, so each piece reaches the file before the worker is told about it.
        if (!sink->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            fail(QStringLiteral("Temporäre Datei konnte nicht angelegt werden: ") + sink->file.errorString());
            return;
        }
        // The hash is the client's download's: its wait ends with the client.
        sink->hashing.emplace(
            kvoRunOnWorker<QString>(client, [path = fetch.tempPath, follower = sink->follower]() {
                // The worker gets the path and the follower by value and not the sink, so it
                // depends on neither the sink nor the stream staying alive.
                return songHashBehindWriter(path, follower);
            }));
    });
    QObject::connect(
        raw, &KvoHttpStream::dataReceived, raw, [raw, sink, limit, fetch, fail](const QByteArray& chunk) {
            if (raw->status() < 200 || raw->status() > 299) {
                // Fills up to the limit and then adds nothing: with 16000 bytes held, a piece of
                // 1000 adds 384, and later pieces add empty arrays.
                sink->errorBody += chunk.left(kSongErrorBodyBytes - sink->errorBody.size());
                return;
            }
            // After a refused head, pieces may still arrive although no file was opened; they are
            // dropped.
            if (!sink->file.isOpen()) {
                return;
            }
            // Tested before the write, so the piece that goes over the limit never reaches the
            // disk.
            if (raw->bytesReceived() > limit) {
                fail(fetch.expectedSize > 0 ? songSizeMismatch(raw->bytesReceived(), fetch.expectedSize)
                                            : QStringLiteral("Die Datei ist größer als ") +
                                                  songCapText(fetch.maxBytes) + QLatin1Char('.'));
                return;
            }
            // Covers both an error (-1) and a short write; in either case the follower must not be
            // told the full length.
            if (sink->file.write(chunk) != chunk.size()) {
                fail(QStringLiteral("Temporäre Datei konnte nicht geschrieben werden: ") +
                     sink->file.errorString());
                return;
            }
            sink->follower->wrote(chunk.size());
        });
    co_await qCoro(raw, &KvoHttpStream::finished);
    // Copied now, because the stream is destroyed a few lines below.
    const int status = raw->status();
    const bool ok = raw->ok();
    const qint64 received = raw->bytesReceived();
    const QString streamFailure = ok ? QString() : songStreamFailure(*raw);
    stream.reset(); // the connection closes at once
    QString failure = sink->failure;
    // Causes are ranked: a text set by a handler, then the HTTP status, then the stream's own
    // error. Status 0 is passed over here, so the stream's error text is used instead.
    if (failure.isEmpty() && status != 0 && (status < 200 || status > 299)) {
        failure = QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") +
                  QString::fromUtf8(sink->errorBody);
    }
    if (failure.isEmpty() && !ok) {
        failure = streamFailure;
    }
    // The bytes are forced to disk before the caller renames the file over the old song; otherwise
    // a power cut could leave the new name with incomplete content.
    if (failure.isEmpty() && (!sink->file.flush() || ::fsync(sink->file.handle()) != 0)) {
        failure =
            QStringLiteral("Temporäre Datei konnte nicht geschrieben werden: ") + sink->file.errorString();
    }
    // Finds a body that ended early, such as 900 of 1000 bytes; too many bytes were already
    // refused while receiving.
    if (failure.isEmpty() && fetch.expectedSize > 0 && received != fetch.expectedSize) {
        failure = songSizeMismatch(received, fetch.expectedSize);
    }
    // The worker ends either way before the file goes; a stopped one has nothing to say.
    QString hash;
    if (sink->hashing) {
        // The worker may finish its hash only if nothing has failed so far; otherwise it is
        // stopped, as its result would not be used.
        sink->follower->end(!failure.isEmpty());
        QCoro::Task<QString> hashing = std::move(*sink->hashing);
        sink->hashing.reset();
        try {
            hash = co_await std::move(hashing);
        } catch (const KvoContextEnded&) {
            // The client is gone, and with it whoever asked: nothing more is done for it.
            throw;
        } catch (const std::exception& error) {
            // A stopped worker throws too, and its "abgebrochen" must not replace the real cause.
            if (failure.isEmpty()) {
                failure = QStringLiteral("Temporäre Datei konnte nicht gelesen werden: ") +
                          QString::fromUtf8(error.what());
            }
        }
    }
    // The hash comes from the file as read back, so it also covers errors made while writing. If
    // no worker ever ran it is empty and does not match a real expected hash.
    if (failure.isEmpty() && hash != fetch.expectedHash) {
        failure = QStringLiteral("SHA-256-Prüfung fehlgeschlagen.");
    }
    // Remembered before closing, so that only a file opened by this download is removed; a failure
    // before that leaves the path alone.
    const bool opened = sink->file.isOpen();
    sink->file.close();
    if (!failure.isEmpty()) {
        if (opened) {
            ops.remove(fetch.tempPath);
        }
        throw KvoPellarError(failure);
    }
    co_return KvoPellarSongFetched{received, hash};
}

// Moves the old file to a backup name, gives the new one the target name and then deletes the
// backup. A failed rename of the new file brings the old one back, so the song is not lost.
void kvoSwapPellarSongFile(KvoPellarSongFileOps& ops, const QString& tempPath, const QString& target) {
    const QString backup = target + QStringLiteral(".pellar-backup");
    bool backedUp = false;
    const auto failWith = [&](const QString& text) {
        // Rolls back only when the target name is free and the backup exists. Once the new file
        // has its name it stays, even if the backup cannot be deleted.
        if (backedUp && !ops.exists(target) && ops.exists(backup)) {
            ops.rename(backup, target);
        }
        throw KvoPellarError(text);
    };
    // A backup left from an earlier swap would block the rename below, which does not overwrite.
    if (ops.exists(backup) && !ops.remove(backup)) {
        failWith(QStringLiteral("Alte Sicherung konnte nicht gelöscht werden: ") + backup);
    }
    // Without an old file there is nothing to back up, and backedUp stays false, so neither the
    // rollback nor the final delete runs.
    if (ops.exists(target)) {
        if (!ops.rename(target, backup)) {
            failWith(QStringLiteral("Alte Datei konnte nicht gesichert werden: ") + target);
        }
        backedUp = true;
    }
    if (!ops.rename(tempPath, target)) {
        failWith(QStringLiteral("Neue Datei konnte nicht umbenannt werden: ") + target);
    }
    if (backedUp && ops.exists(backup) && !ops.remove(backup)) {
        failWith(QStringLiteral("Sicherung konnte nicht gelöscht werden: ") + backup);
    }
}

// Empty parts are dropped: "/lib" with "teams//a/x.mp3" gives "/lib/teams/a/x.mp3". Whether the
// result stays below the root is not checked here; the target choice uses
// kvoSafeLibraryRelativePath for that.
QString kvoPellarSongAbsolutePath(const QString& libraryRoot, const QString& relative) {
    QString path = libraryRoot;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
    }
    return QDir::cleanPath(path);
}

std::optional<QString> kvoPellarSongTargetPath(const KvoJson& offer,
                                               const KvoPellarSongTargetInputs& inputs) {
    KvoPellarSongFileOps& ops = inputs.ops ? *inputs.ops : kvoDefaultPellarSongFileOps();
    const auto takenByOther = [&](const QString& relative) {
        const QString absolute = kvoPellarSongAbsolutePath(inputs.libraryRoot, relative);
        // Both conditions are needed: an existing file that no other slot refers to may be
        // replaced, so repeated versions of one song do not pile up under new names.
        return ops.exists(absolute) && inputs.usedByOtherSlot && inputs.usedByOtherSlot(absolute);
    };
    const std::optional<QString> peerPath = kvoSafeLibraryRelativePath(kvoReadText(kvoField(offer, "path")));
    if (peerPath && kvoIsExportableMediaPath(*peerPath) && !takenByOther(*peerPath)) {
        return peerPath;
    }
    const QString& slot = inputs.slot;
    // "program:p2" shares the folder "main"; "extra:" slots and any unknown slot name go to
    // "extra".
    const QString folder =
        slot == QLatin1String("main") || slot.startsWith(QLatin1String("program:"))
            ? QStringLiteral("main")
            : (slot == QLatin1String("cadenzo") ? QStringLiteral("cadenzo") : QStringLiteral("extra"));
    QString teamPart = kvoSafeFilePart(inputs.teamName);
    // As a folder name, "." or ".." would shift the path to another level, for example
    // "teams/../main/x.mp3".
    if (teamPart == QLatin1String(".") || teamPart == QLatin1String("..")) {
        teamPart = QStringLiteral("team");
    }
    const QString offeredName = kvoReadText(kvoField(offer, "fileName")).trimmed();
    QString filePart = kvoSafeFilePart(offeredName.isEmpty() ? QStringLiteral("lied.mp3") : offeredName);
    if (filePart == QLatin1String(".") || filePart == QLatin1String("..")) {
        filePart = QStringLiteral("lied.mp3");
    }
    const QString folderPath = QStringLiteral("teams/") + teamPart + QLatin1Char('/') + folder;
    QString derived = folderPath + QLatin1Char('/') + filePart;
    // Only the file name is taken from the unique path, so the result stays relative to the
    // library: a taken "teams/A/main/lied.mp3" keeps its folder and gets another file name.
    if (takenByOther(derived)) {
        const QString unique =
            kvoUniqueFileInDirectory(kvoPellarSongAbsolutePath(inputs.libraryRoot, folderPath), filePart);
        derived = folderPath + QLatin1Char('/') + QFileInfo(unique).fileName();
    }
    // The joined path must stay what it says: four parts under the library.
    const std::optional<QString> checked = kvoSafeLibraryRelativePath(derived);
    // A path that the check had to alter is refused as well, since takenByOther was asked about
    // the unaltered one.
    if (!checked || *checked != derived) {
        return std::nullopt;
    }
    return checked;
}

// Returns a changed copy and leaves the given team as it is. For a slot name that fits no case,
// the copy is made with an empty set of changes.
KvoTeam kvoPellarTeamWithSong(const KvoTeam& team, const QString& slot, const QString& relative,
                              const QString& displayName) {
    if (slot.startsWith(QLatin1String("extra:"))) {
        // 6 is the length of "extra:", so "extra:x1" gives "x1".
        const QString extraId = slot.mid(6);
        KvoExtraTrackList extras = team.extraTracks();
        const auto found = std::find_if(extras.begin(), extras.end(),
                                        [&](const KvoExtraTrack& extra) { return extra.id() == extraId; });
        // A known track keeps its id and its local name; the offered display name is used only for
        // a track that is added.
        if (found != extras.end()) {
            *found = KvoExtraTrack(found->id(), found->name(), relative);
        } else {
            const QString name = displayName.trimmed();
            extras.append(
                KvoExtraTrack(extraId, name.isEmpty() ? QStringLiteral("Einspieler") : name, relative));
        }
        KvoTeam::Changes changes;
        changes.extraTracks = extras;
        return team.copyWith(changes);
    }
    if (slot.startsWith(QLatin1String("program:"))) {
        const QString programId = slot.mid(8);
        // An id that matches no program leaves the list unchanged; the acceptance refuses such
        // offers beforehand with its own lookup.
        KvoMainProgramList programs = team.resolvedMainPrograms();
        for (KvoMainProgram& program : programs) {
            if (program.id() == programId) {
                // copyWith keeps the anchors only while the track stays the same.
                program = program.copyWith({.track = relative});
            }
        }
        return team.withMainPrograms(programs);
    }
    KvoTeam::Changes changes;
    if (slot == QLatin1String("main")) {
        changes.track = relative;
    } else if (slot == QLatin1String("cadenzo")) {
        changes.czTrack = relative;
    }
    return team.copyWith(changes);
}
