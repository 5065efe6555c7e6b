/*
 * Finds the Linux package to offer, turns a file into a download answer and writes the HTML page
 * that leads visitors to the downloads. The three functions share no state: each works from its
 * arguments and the file system. The package search returns an optional path, the form in which
 * the page takes its files, so a missing package simply changes the page. The page itself only
 * links to fixed paths, /remote.apk and /korvanto.deb, which the server's routes have to answer.
 */
#include "kvo_app_downloads.h"

#include "kvo_http_header_text.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

std::optional<QString> kvoLinuxDebFile(const QString& envPath, const QString& workingDir,
                                       const QString& home) {
    // The environment's path wins when it names an existing file. If it is blank or points
    // elsewhere, the folders below are searched instead.
    if (!envPath.trimmed().isEmpty() && QFileInfo(envPath).isFile()) {
        return QFileInfo(envPath).absoluteFilePath();
    }
    const QStringList folders = {
        QDir(workingDir).filePath(QStringLiteral("build/deb")),
        QDir(home).filePath(QStringLiteral("Schreibtisch/KVO Mirel version/kvo_app/build/deb")),
    };
    // Kept across both folders, so the newest package of all is taken, not the first folder's
    // newest.
    std::optional<QFileInfo> newest;
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files)) {
            const QString name = entry.fileName();
            // The test is case-sensitive and needs the underscore: "korvanto_2.deb" passes,
            // "korvanto.deb" does not.
            if (!name.startsWith(QStringLiteral("korvanto_")) || !name.endsWith(QStringLiteral(".deb"))) {
                continue;
            }
            // With equal times the one found first stays, so the working directory's folder wins a
            // tie.
            if (!newest || entry.lastModified() > newest->lastModified()) {
                newest = entry;
            }
        }
    }
    return newest ? std::optional(newest->absoluteFilePath()) : std::nullopt;
}

KvoHttpServerResponse kvoDownloadResponse(const QString& path, const QByteArray& contentType,
                                          const QString& fileName) {
    std::optional<KvoHttpServerResponse> response = KvoHttpServerResponse::file(path, contentType);
    if (!response) {
        // The message names only the file, not its folder.
        throw std::runtime_error("Datei konnte nicht geöffnet werden: " +
                                 QFileInfo(path).fileName().toStdString());
    }
    // The download paths stay the same when a new build replaces the file, so the answer must not
    // be kept. The two headers after this say the same to older HTTP/1.0 caches.
    response->setHeader("Cache-Control", "no-cache, no-store, must-revalidate");
    response->setHeader("Pragma", "no-cache");
    response->setHeader("Expires", "0");
    // Makes the browser save the file under the given name, which may differ from its name on
    // disk.
    response->setHeader("Content-Disposition", kvoAttachmentDisposition(fileName));
    return *response;
}

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

QByteArray kvoRemoteUpdatePageHtml(const std::optional<QString>& apkFile,
                                   const std::optional<QString>& debFile, const QByteArray& userAgent) {
    const QByteArray agent = userAgent.toLower();
    const bool linuxVisitor = agent.contains("linux") || agent.contains("x11");
    // The package comes first only when it exists; a Linux visitor without one gets the page with
    // the APK first.
    const bool debFirst = linuxVisitor && debFile.has_value();
    // Both branches are parameters of the same type, so these references bind to them directly and
    // no optional is copied.
    const std::optional<QString>& mainFile = debFirst ? debFile : apkFile;
    const std::optional<QString>& otherFile = debFirst ? apkFile : debFile;
    const QString mainHref = debFirst ? QStringLiteral("/korvanto.deb") : QStringLiteral("/remote.apk");
    const QString mainLabel = debFirst ? QStringLiteral("Linux-App herunterladen (.deb)")
                                       : QStringLiteral("Android-App herunterladen (.apk)");
    QString status;
    if (mainFile) {
        const QFileInfo info(*mainFile);
        // The size is divided by 1024 * 1024 and shown with one decimal: 15728640 bytes read "15.0
        // MB".
        status = info.fileName() + QStringLiteral(" bereit - ") +
                 QString::number(static_cast<double>(info.size()) / 1048576.0, 'f', 1) +
                 QStringLiteral(" MB");
    } else {
        status = QStringLiteral("Keine passende App-Datei gefunden. Erst APK/DEB bauen.");
    }
    QString alternative;
    // Shown even when the main file is missing. With only a package on disk, a visitor who is not
    // on Linux sees a disabled APK button and the package link below it.
    if (otherFile) {
        alternative =
            debFirst ? QStringLiteral(
                           "<a class=\"alt\" href=\"/remote.apk\">Stattdessen Android-App (.apk) laden</a>")
                     : QStringLiteral(
                           "<a class=\"alt\" href=\"/korvanto.deb\">Stattdessen Linux-App (.deb) laden</a>");
    }
    // Without a main file the link stays in the page but is greyed out, and its style blocks
    // clicks.
    const QString button =
        QStringLiteral("<a class=\"button%1\" href=\"%2\"%3>%4</a>")
            .arg(mainFile ? QString() : QStringLiteral(" disabled"), mainHref,
                 mainFile ? QString() : QStringLiteral(" aria-disabled=\"true\""), mainLabel);
    // All three values go in with one arg() call, so a file name that contains "%2" is not filled
    // in again. Only the status is escaped, as it holds a file name; the other two are finished
    // HTML. In the styles a percent sign must not be followed by a digit, or it would count as a
    // place marker.
    const QString page =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Korvanto Update</title>\n<style>\n"
            "body{margin:0;background:#101214;color:#f2f2f2;font-family:sans-serif}\n"
            ".column{max-width:460px;margin:0 auto;padding:32px 20px;text-align:center}\n"
            ".logo{width:120px;height:120px;border-radius:24px;object-fit:cover}\n"
            ".status{margin:16px 0 24px;color:#c8c8c8}\n"
            ".button{display:block;width:100%;box-sizing:border-box;padding:16px;border-radius:999px;"
            "background:#dd5648;color:#fff;font-size:18px;font-weight:700;text-decoration:none}\n"
            ".button.disabled{opacity:.35;pointer-events:none}\n"
            ".alt{display:block;margin-top:18px;color:#9fc6ff}\n"
            "</style>\n</head>\n<body>\n<div class=\"column\">\n"
            "<img class=\"logo\" src=\"/static/media/logo.jpg\" alt=\"Korvanto\">\n"
            "<h1>Korvanto Update</h1>\n<p class=\"status\">%1</p>\n%2\n%3\n</div>\n</body>\n</html>\n")
            .arg(escaped(status), button, alternative);
    return page.toUtf8();
}
