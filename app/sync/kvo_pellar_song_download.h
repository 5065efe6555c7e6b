#pragma once

#include "util/kvo_json.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>

class KvoHttpClient;

// Without an offered size a song body may hold at most this many bytes.
inline constexpr qint64 kvoPellarSongMaxBytes = 2LL * 1024 * 1024 * 1024;

// The file operations of a song swap. The default ones act on the disk; a test overrides one to
// make it fail. Each returns false on failure.
class KvoPellarSongFileOps {
public:
    virtual ~KvoPellarSongFileOps() = default;
    virtual bool makeFolder(const QString& path);
    virtual bool exists(const QString& path);
    virtual bool remove(const QString& path);
    virtual bool rename(const QString& from, const QString& to);
};

// The operations on the disk (stateless).
KvoPellarSongFileOps& kvoDefaultPellarSongFileOps();

// One download of an offered song from one source.
struct KvoPellarSongFetch {
    QUrl base;
    QString teamId;
    QString slot;
    QString expectedHash;     // lower case
    QString expectedRevision; // "" : not checked
    QString serverId;         // "" : not checked
    qint64 expectedSize = 0;  // 0 : unknown, then at most maxBytes
    qint64 maxBytes = kvoPellarSongMaxBytes;
    QString tempPath; // the body goes here while it is hashed
};

struct KvoPellarSongFetched {
    qint64 size = 0;
    QString hash;
};

// The song route's URL for the fetch.
QUrl kvoPellarSongUrl(const KvoPellarSongFetch& fetch);

// Fetches the song into fetch.tempPath (a leftover there is replaced) while a worker hashes the
// file right behind the writer, and checks the answer's headers before the body and then its length and
// SHA-256. The body is never held whole in memory; bytes beyond the offered size end the transfer at once.
// Throws KvoPellarError with the message of the first failure; the temporary file is then gone.
QCoro::Task<KvoPellarSongFetched> kvoFetchPellarSong(KvoHttpClient& client, KvoPellarSongFetch fetch,
                                                     KvoPellarSongFileOps& ops);

// Puts the temporary file in place of the target through a backup beside it. When a step fails
// after the old file was moved away, the old file is moved back; throws KvoPellarError then.
void kvoSwapPellarSongFile(KvoPellarSongFileOps& ops, const QString& tempPath, const QString& target);

// What the target path of an offered song depends on beside the offer.
struct KvoPellarSongTargetInputs {
    QString teamName;
    QString slot;
    QString libraryRoot;
    // Whether the absolute file is named by a local slot other than the offer's own.
    std::function<bool(const QString& absolute)> usedByOtherSlot;
    KvoPellarSongFileOps* ops = nullptr;
};

// The library-relative path the song is written to: the peer's path when it is a safe relative
// media path whose file is absent or belongs to no other slot; else "teams/<team>/<folder>/<file>",
// made unique in its folder when that file belongs to another slot. None when no safe path results.
std::optional<QString> kvoPellarSongTargetPath(const KvoJson& offer, const KvoPellarSongTargetInputs& inputs);

// The library root joined with the parts of the relative path.
QString kvoPellarSongAbsolutePath(const QString& libraryRoot, const QString& relative);

class KvoTeam;

// The team whose slot names the relative path: an extra track's or a program's track (a program
// keeps its anchors only for an unchanged path), the team's own track for "main", the count track
// for "cadenzo". A missing extra track is appended, named displayName or "Einspieler".
KvoTeam kvoPellarTeamWithSong(const KvoTeam& team, const QString& slot, const QString& relative,
                              const QString& displayName);
