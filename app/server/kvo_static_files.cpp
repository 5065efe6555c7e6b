/*
 * Maps the still-encoded path of a request to a file on disk and supplies the content type and
 * headers for the answer. kvoStaticFileFor normalises the path, decodes the result, refuses
 * certain forms and then tries the library root before the runtime folder. Both lookups end in
 * kvoServedFilePath, each with its own list of extensions. A malformed escape or bad UTF-8 throws
 * std::runtime_error, while a refused or unmatched path gives nullopt, so a caller has to deal
 * with both.
 */
#include "kvo_static_files.h"

#include "store/kvo_paths.h"
#include "store/kvo_served_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <stdexcept>

KvoStaticRoots kvoDefaultStaticRoots() {
    KvoStaticRoots roots;
    roots.libraryRoot = kvoDataRoot() + QStringLiteral("/library");
    // If no runtime folder is found, the root is an empty string and not an error.
    roots.runtimeDir =
        kvoFindRuntimeDir(QCoreApplication::applicationDirPath(), QDir::currentPath()).value_or(QString());
    return roots;
}

QByteArray kvoContentTypeForAsset(const QString& path) {
    const QString extension = kvoPathExtension(path);
    if (extension == QLatin1String(".html")) {
        return "text/html; charset=utf-8";
    }
    if (extension == QLatin1String(".css")) {
        return "text/css; charset=utf-8";
    }
    if (extension == QLatin1String(".js")) {
        return "application/javascript; charset=utf-8";
    }
    if (extension == QLatin1String(".json")) {
        return "application/json; charset=utf-8";
    }
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg")) {
        return "image/jpeg";
    }
    if (extension == QLatin1String(".png")) {
        return "image/png";
    }
    if (extension == QLatin1String(".svg")) {
        return "image/svg+xml";
    }
    if (extension == QLatin1String(".mp4")) {
        return "video/mp4";
    }
    if (extension == QLatin1String(".ttf")) {
        return "font/ttf";
    }
    // Answers that carry the nosniff header keep the browser from guessing, so a newly served
    // format needs its own entry above.
    return "application/octet-stream";
}

namespace {

// The closing slash makes a prefix match a whole folder name: "/Teams/a.png" fits,
// "/TeamsOld/a.png" does not. The comparison is case-sensitive, hence the two spellings of teams.
const QStringList& libraryRootFolders() {
    static const QStringList folders = {
        QStringLiteral("/Teams/"), QStringLiteral("/teams/"),  QStringLiteral("/Cadenzo/"),
        QStringLiteral("/Sally/"), QStringLiteral("/Tabata/"), QStringLiteral("/TeamIcons/"),
    };
    return folders;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the C0 range, DEL and the C1 range.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool kvoIsLibraryRootRequest(const QString& decodedPath) {
    for (const QString& folder : libraryRootFolders()) {
        if (decodedPath.startsWith(folder)) {
            return true;
        }
    }
    return false;
}

// Works on encoded bytes: "/a//./b/../c" becomes "/a/c", and ".." at the root is dropped. An
// encoded "%2e%2e" passes as an ordinary segment and is left to the check in kvoStaticFileFor. A
// trailing slash is lost, so "/Teams/" becomes "/Teams" and no longer matches a library folder.
QByteArray kvoNormalizeUrlPath(const QByteArray& path) {
    QList<QByteArray> segments;
    for (const QByteArray& segment : path.split('/')) {
        if (segment.isEmpty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (!segments.isEmpty()) {
                segments.removeLast();
            }
            continue;
        }
        segments.append(segment);
    }
    return '/' + segments.join('/');
}

// Decodes exactly once: "%2541" becomes "%41", not "A".
QString kvoDecodeUrlPath(const QByteArray& path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        if (c != '%') {
            bytes += c;
            continue;
        }
        // Both digits must lie inside the path, so a "%4" at the end counts as malformed.
        const int high = i + 2 < path.size() ? hexValue(path.at(i + 1)) : -1;
        const int low = i + 2 < path.size() ? hexValue(path.at(i + 2)) : -1;
        if (high < 0 || low < 0) {
            throw std::runtime_error("Ungueltige Prozent-Kodierung im Pfad");
        }
        // For "%41" the digits 4 and 1 give 65, the letter A.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Decoded only after all bytes are gathered, since one character can span several escapes, as
    // in "%C3%A4". Stateless makes a sequence cut off at the end an error instead of keeping it
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::runtime_error("Ungueltiges UTF-8 im Pfad");
    }
    return text;
}

const QList<KvoRuntimeShortName>& kvoRuntimeShortNames() {
    static const QList<KvoRuntimeShortName> names = {
        {"/intro.mp4", QStringLiteral("static/media/intro.mp4")},
        {"/asset/logo.jpg", QStringLiteral("static/media/logo.jpg")},
    };
    return names;
}

namespace {

// The key under the runtime folder of a request path, empty for none.
QString runtimeKeyFor(const QByteArray& normalised, const QString& decoded) {
    for (const KvoRuntimeShortName& shortName : kvoRuntimeShortNames()) {
        if (normalised == shortName.path) {
            return shortName.key;
        }
    }
    // The prefixes are tested on the encoded path, so "/%73tatic/a.css" gets no key although it
    // decodes to "/static/a.css".
    if (normalised.startsWith("/static/") || normalised.startsWith("/library/")) {
        return decoded.mid(1);
    }
    if (kvoIsLibraryRootRequest(QString::fromLatin1(normalised))) {
        // Puts the short form under the library folder: "/Teams/a.png" becomes
        // "library/Teams/a.png".
        return QStringLiteral("library") + decoded;
    }
    return {};
}

} // namespace

std::optional<QString> kvoStaticFileFor(const QByteArray& encodedPath, const KvoStaticRoots& roots) {
    const QByteArray normalised = kvoNormalizeUrlPath(encodedPath);
    const QString decoded = kvoDecodeUrlPath(normalised);
    const QByteArray lowered = normalised.toLower();
    // These tests follow normalisation because decoding can bring back what it removed:
    // "/library/%2e%2e/x" decodes to "/library/../x". Encoded slashes and backslashes would become
    // new separators, and lowering the path catches "%2F" as well as "%2f". A name that merely
    // contains two dots in a row, such as "a..b", is refused too.
    if (normalised.contains("..") || decoded.contains(QLatin1String("..")) || lowered.contains("%2f") ||
        lowered.contains("%5c") || hasControlCharacter(decoded)) {
        return std::nullopt;
    }

    // Both forms lead to the same relative path: "/library/Teams/a.png" loses nine characters,
    // "/Teams/a.png" one, and each leaves "Teams/a.png".
    std::optional<QString> libraryRelative;
    if (decoded.startsWith(QLatin1String("/library/"))) {
        libraryRelative = decoded.mid(9);
    } else if (kvoIsLibraryRootRequest(decoded)) {
        libraryRelative = decoded.mid(1);
    }
    if (libraryRelative) {
        // A miss is not final: the request goes on to the library folder inside the runtime
        // folder, so a file in the library root takes precedence over one there.
        if (auto file = kvoServedFilePath(roots.libraryRoot, *libraryRelative, kvoMediaExtensions())) {
            return file;
        }
    }

    const QString key = runtimeKeyFor(normalised, decoded);
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return kvoRuntimeAssetFile(roots.runtimeDir, key);
}

std::optional<QString> kvoRuntimeAssetFile(const QString& runtimeDir, const QString& key) {
    return kvoServedFilePath(runtimeDir, key, kvoRuntimeServedExtensions());
}

void kvoAddStaticFileHeaders(KvoHttpServerResponse& response) {
    // Applies when the file is opened as a document of its own: it then runs no scripts and loads
    // nothing. An image or script embedded in a page follows that page's policy.
    response.setHeader("Content-Security-Policy", "sandbox; default-src 'none'");
    response.setHeader("X-Content-Type-Options", "nosniff");
}
