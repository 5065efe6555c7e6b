/*
 * Answers whether a file may leave the machine, and which file a request really means. The
 * extension lists build on one another, audio into media into runtime, and each is made once on
 * its first call. kvoServedFilePath starts from a relative name under one root, while
 * kvoMayServeFile starts from a full path and a list of roots. Both judge the canonical path, with
 * symbolic links resolved, by servedPathIsInside, and both test the extension of the name given as
 * well as that of the file behind it.
 */
#include "kvo_served_file.h"

#include "kvo_library_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString kvoPathExtension(const QString& path) {
    return kvoFileExtension(path).toLower();
}

const QStringList& kvoAudioExtensions() {
    static const QStringList extensions = {
        QStringLiteral(".mp3"), QStringLiteral(".mpeg"), QStringLiteral(".mpg"),
        QStringLiteral(".wav"), QStringLiteral(".m4a"),  QStringLiteral(".aac"),
        QStringLiteral(".ogg"), QStringLiteral(".flac"), QStringLiteral(".opus"),
    };
    return extensions;
}

const QStringList& kvoMediaExtensions() {
    static const QStringList extensions = kvoAudioExtensions() + QStringList{
                                                                     QStringLiteral(".jpg"),
                                                                     QStringLiteral(".jpeg"),
                                                                     QStringLiteral(".png"),
                                                                     QStringLiteral(".svg"),
                                                                 };
    return extensions;
}

const QStringList& kvoRuntimeServedExtensions() {
    static const QStringList extensions =
        kvoMediaExtensions() + QStringList{
                                   QStringLiteral(".html"), QStringLiteral(".css"), QStringLiteral(".js"),
                                   QStringLiteral(".json"), QStringLiteral(".mp4"), QStringLiteral(".ttf"),
                               };
    return extensions;
}

bool kvoIsMediaPath(const QString& path) {
    return kvoMediaExtensions().contains(kvoPathExtension(path));
}

namespace {

// Expects two canonical paths. The slash added to the root keeps "/srv/music" from also matching
// "/srv/music2/a.mp3". The root "/" needs its own case, since adding a slash would give "//",
// which no canonical path begins with. The root itself is not inside; kvoIsWithinCanonicalRoot
// adds that case.
bool servedPathIsInside(const QString& canonicalRoot, const QString& canonicalPath) {
    if (canonicalRoot == QLatin1String("/")) {
        return canonicalPath.startsWith(QLatin1Char('/')) && canonicalPath.size() > 1;
    }
    return canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

std::optional<QString> kvoServedFilePath(const QString& root, const QString& relativePath,
                                         const QStringList& allowedExtensions) {
    if (root.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // QChar() is the null character, so a name with one embedded is refused.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar())) {
        return std::nullopt;
    }
    // After cleaning, ".." can stand only at the front: "a/../b.mp3" becomes "b.mp3", while
    // "a/../../b.mp3" becomes "../b.mp3" and is refused below.
    const QString normalised = QDir::cleanPath(relative);
    if (normalised.isEmpty() || normalised == QLatin1String(".") || normalised == QLatin1String("..") ||
        normalised.startsWith(QLatin1String("../")) || normalised.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    for (const QString& segment : normalised.split(QLatin1Char('/'))) {
        if (drive.match(segment).hasMatch()) {
            return std::nullopt;
        }
    }
    // The extension arrives in lower case with its dot, so entries of allowedExtensions must be
    // written that way to match. This test needs only the name and comes before the disk is
    // touched.
    if (!allowedExtensions.contains(kvoPathExtension(normalised))) {
        return std::nullopt;
    }
    // canonicalFilePath gives an empty string for a path that does not exist, so a missing root
    // ends here.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo target(canonicalRoot + QLatin1Char('/') + normalised);
    const QString canonicalPath = target.canonicalFilePath();
    // The extension is tested again because a link "a.mp3" may resolve to "notes.txt". isFile
    // turns away a folder named like a song.
    if (canonicalPath.isEmpty() || !servedPathIsInside(canonicalRoot, canonicalPath) ||
        !QFileInfo(canonicalPath).isFile() || !allowedExtensions.contains(kvoPathExtension(canonicalPath))) {
        return std::nullopt;
    }
    return canonicalPath;
}

bool kvoIsWithinCanonicalRoot(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty()) {
        return false;
    }
    return canonicalPath == canonicalRoot || servedPathIsInside(canonicalRoot, canonicalPath);
}

bool kvoMayServeFile(const QString& path, const QStringList& allowedRoots) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return false;
    }
    // The extension of the file that is actually read counts, not only the name of a link to it.
    const QString canonical = info.canonicalFilePath();
    if (!kvoIsMediaPath(canonical) || !kvoIsMediaPath(path)) {
        return false;
    }
    for (const QString& root : allowedRoots) {
        // Without isDir, a root that is itself a file would admit that file, because
        // kvoIsWithinCanonicalRoot accepts a path equal to its root.
        if (QFileInfo(root).isDir() && kvoIsWithinCanonicalRoot(canonical, root)) {
            return true;
        }
    }
    return false;
}
