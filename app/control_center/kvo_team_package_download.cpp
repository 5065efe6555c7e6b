/*
 * Fetches a package over HTTP into a temporary file, writing each chunk as it arrives. The
 * coroutine opens a stream, connects two handlers that run while it is suspended, and resumes when
 * the stream finishes. The handlers work on the coroutine's own locals: one sets the declared
 * length, the other fills the file or, for an error status, the error text. After the wait a local
 * failure is thrown before an HTTP status, and that before a failed stream.
 */
#include "kvo_team_package_download.h"

#include "store/kvo_store_error.h"
#include "util/kvo_http_client.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryFile>

#include <qcorosignal.h>

namespace {

// The body of an error answer is shown in the message; a short piece of it is enough.
constexpr qint64 kErrorBodyBytes = 4096;

// Seconds come from integer division, so 8000 ms reads as 8 s and 1500 ms as 1 s. A code without
// its own text here gives the stream's message, or the bare code when that is empty.
QString downloadFailureText(const KvoHttpStream& stream, const KvoTeamPackageDownloadLimits& limits) {
    const QString code = stream.errorCode();
    if (code == QLatin1String("connect_timeout")) {
        return QStringLiteral("Keine Verbindung zum Sender innerhalb von %1 s")
            .arg(limits.connectTimeoutMs / 1000);
    }
    if (code == QLatin1String("response_timeout")) {
        return QStringLiteral("Keine Antwort des Senders innerhalb von %1 s")
            .arg(limits.responseTimeoutMs / 1000);
    }
    if (code == QLatin1String("stall_timeout")) {
        return QStringLiteral("Keine Daten vom Sender seit %1 s").arg(limits.stallTimeoutMs / 1000);
    }
    if (code == QLatin1String("body_too_large")) {
        return QStringLiteral("Team-Paket ist zu groß");
    }
    return stream.errorMessage().isEmpty() ? code : stream.errorMessage();
}

} // namespace

QCoro::Task<std::unique_ptr<QTemporaryFile>>
kvoDownloadTeamPackage(KvoHttpClient& client, QUrl address, QString folder,
                       KvoTeamPackageDownloadLimits limits,
                       std::function<void(qint64 received, qint64 total)> progress) {
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    // Qt replaces XXXXXX with unique characters. The object deletes its file when destroyed, so
    // each throw below also removes the partial file, and the caller must keep the returned object
    // while it needs the file.
    auto file =
        std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("received-XXXXXX.zip")));
    if (!file->open()) {
        throw KvoStoreError(QStringLiteral("Temporäre Datei konnte nicht angelegt werden: ") +
                            file->errorString());
    }
    KvoHttpRequest request;
    request.url = address;
    request.connectTimeoutMs = limits.connectTimeoutMs;
    request.responseTimeoutMs = limits.responseTimeoutMs;
    request.stallTimeoutMs = limits.stallTimeoutMs;
    request.maxBodyBytes = limits.maxBytes;
    QString refusal;
    std::unique_ptr<KvoHttpStream> stream(client.open(request, &refusal));
    if (!stream) {
        throw KvoStoreError(refusal);
    }
    KvoHttpStream* raw = stream.get();
    QTemporaryFile* target = file.get();
    QString localFailure;
    QByteArray errorBody;
    qint64 declared = -1;
    QObject::connect(raw, &KvoHttpStream::headReceived, raw, [raw, &declared, &progress]() {
        // A missing or unreadable length fails the conversion and becomes -1, as does a negative
        // one. Progress starts only for a 2xx status, so an error answer reports none.
        bool known = false;
        const qint64 length = raw->header("content-length").trimmed().toLongLong(&known);
        declared = known && length >= 0 ? length : -1;
        if (progress && raw->status() >= 200 && raw->status() <= 299) {
            progress(0, declared);
        }
    });
    QObject::connect(raw, &KvoHttpStream::dataReceived, raw,
                     [raw, target, &localFailure, &errorBody, &declared, &limits,
                      &progress](const QByteArray& chunk) {
                         if (raw->status() < 200 || raw->status() > 299) {
                             // With 4000 bytes held, at most 96 more are taken; at 4096 left(0)
                             // adds nothing, so the size never passes the cap.
                             errorBody += chunk.left(kErrorBodyBytes - errorBody.size());
                             return;
                         }
                         // Exactly maxBytes is still accepted. The reason is stored before the
                         // abort, so it is in place whenever the stream finishes.
                         if (raw->bytesReceived() > limits.maxBytes) {
                             localFailure = QStringLiteral("Team-Paket ist zu groß");
                             raw->abort();
                             return;
                         }
                         // A short write, as on a full disk, counts as a failure too, since the
                         // package would have a gap.
                         if (target->write(chunk) != chunk.size()) {
                             localFailure = QStringLiteral("Team-Paket konnte nicht gespeichert werden: ") +
                                            target->errorString();
                             raw->abort();
                             return;
                         }
                         if (progress) {
                             progress(raw->bytesReceived(), declared);
                         }
                     });
    co_await qCoro(raw, &KvoHttpStream::finished);
    // Everything needed from the stream is copied out first, because raw dangles after the reset.
    // The handlers go with the stream, their sender and context, so none can touch these locals
    // later.
    const int status = raw->status();
    const bool ok = raw->ok();
    const QString streamFailure = ok ? QString() : downloadFailureText(*raw, limits);
    stream.reset(); // the connection is closed at once
    if (!localFailure.isEmpty()) {
        throw KvoStoreError(localFailure);
    }
    // Checked before ok, so a 404 whose body breaks off is still reported as HTTP 404. Status 0
    // falls through to the stream's own failure.
    if (status != 0 && (status < 200 || status > 299)) {
        throw KvoTeamPackageHttpError(status, address,
                                      QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") +
                                          QString::fromUtf8(errorBody));
    }
    if (!ok) {
        throw KvoStoreError(streamFailure);
    }
    // The flush brings out write errors still hidden in the buffer, and the seek lets the caller
    // read from the first byte.
    if (!file->flush() || !file->seek(0)) {
        throw KvoStoreError(QStringLiteral("Team-Paket konnte nicht gespeichert werden: ") +
                            file->errorString());
    }
    co_return file;
}
