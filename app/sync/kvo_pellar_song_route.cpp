// The song route of KvoPellarSync: one slot's file for a peer that downloads it.
#include "kvo_pellar_songs.h"
#include "kvo_pellar_sync.h"
#include "server/kvo_http_server_response.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_canonical_json.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

namespace {

// A header value of any text: printable ASCII stays, "%" and every other byte of its UTF-8 form
// are percent-encoded, so no name can end the header or add one.
QByteArray pellarSongHeaderText(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // A plain char may be negative for bytes from 0x80 on, which would break both the range
        // test and the hexadecimal text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '%') {
            out.append(c);
        } else {
            // Padding keeps two digits per byte: a line feed becomes "%0A", "%" becomes "%25" and
            // "ü", two bytes in UTF-8, becomes "%C3%BC".
            out.append('%').append(QByteArray::number(byte, 16).rightJustified(2, '0').toUpper());
        }
    }
    return out;
}

} // namespace

// Answers in three ways: 404 when team, slot, reference or file is missing, 409 when the file is
// not the version asked for, else the file as a stream. The file is hashed before it is opened for
// sending, so a wrong version costs the peer no transfer.
QCoro::Task<KvoHttpServerResponse> KvoPellarSync::_pellarSongResponse(QString teamId, QString slot,
                                                                      QString expectedHash,
                                                                      QString expectedRevision) {
    const auto notFound = [] { return KvoHttpServerResponse::error(404, QStringLiteral("song_not_found")); };
    // A copy of the pointer lives in the coroutine, so it can be asked even when the object is
    // gone after the wait.
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<KvoTeam> team = teamById(teamId);
    const std::optional<QString> reference = team ? kvoPellarSongSlotTrack(*team, slot) : std::nullopt;
    if (!reference || reference->trimmed().isEmpty()) {
        co_return notFound();
    }
    const std::optional<QString> file = m_host.pellarResolveLibraryFile(*reference);
    // Only a media file that a slot names goes out, whatever a reference was made to point at.
    if (!file || !kvoIsExportableMediaPath(*file)) {
        co_return notFound();
    }
    const std::optional<KvoPellarFileStatus> status = kvoPellarFileStatus(*file);
    if (!status) {
        co_return notFound();
    }
    const QString hash = co_await _pellarContentHash(*file, *status);
    // Hashing a large file may take long, and members such as _pellarServerId may be read below
    // just because this test has passed.
    if (!*alive) {
        throw std::runtime_error("Pellar beendet");
    }
    const double modifiedAt = kvoPellarSongModifiedAt(status->modifiedMicros);
    // The hash takes precedence and the revision counts when no hash was given; with neither, the
    // present version is sent. The revision is the content hash here, so both are compared with
    // the same value. The 409 answer describes the present version for the peer.
    if ((!expectedHash.isEmpty() && expectedHash != hash) ||
        (expectedHash.isEmpty() && !expectedRevision.isEmpty() && expectedRevision != hash)) {
        co_return KvoHttpServerResponse::json(KvoJson{{"ok", false},
                                                      {"error", "song_version_changed"},
                                                      {"serverId", kvoToUtf8(_pellarServerId)},
                                                      {"teamId", kvoToUtf8(teamId)},
                                                      {"slot", kvoToUtf8(slot)},
                                                      {"contentHash", kvoToUtf8(hash)},
                                                      {"revision", kvoToUtf8(hash)},
                                                      {"size", status->size},
                                                      {"modifiedAt", modifiedAt}},
                                              409);
    }
    auto stream = std::make_shared<QFile>(*file);
    // The file may have vanished since its status was taken; the peer then gets the same answer as
    // for a missing song.
    if (!stream->open(QIODevice::ReadOnly)) {
        co_return notFound();
    }
    KvoHttpServerResponse response;
    response.setHeader("Content-Type", "application/octet-stream");
    response.setHeader("x-korvanto-file-name", pellarSongHeaderText(QFileInfo(*file).fileName()));
    response.setHeader("x-korvanto-track-path", pellarSongHeaderText(reference->trimmed()));
    response.setHeader("x-korvanto-modified-at", kvoCanonicalReal(modifiedAt).value_or(QByteArray("0.0")));
    response.setHeader("x-korvanto-content-sha256", hash.toLatin1());
    response.setHeader("x-korvanto-revision", hash.toLatin1());
    response.setHeader("x-korvanto-server-id", pellarSongHeaderText(_pellarServerId));
    response.streamLength = status->size;
    // The response shares ownership of the open file, which therefore stays open after this
    // coroutine has ended.
    response.stream = std::move(stream);
    co_return response;
}
