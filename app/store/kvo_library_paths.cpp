/*
 * Turns file names and library references into the forms the store uses, almost entirely as text
 * work; the disk is asked only when a free file name is sought. The extension and base name
 * functions split the last segment, and the free name is put together from the same two parts.
 * References are normalised first and judged afterwards, so that "." and ".." segments cannot hide
 * where a path really leads.
 */
#include "kvo_library_paths.h"

#include "kvo_served_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString lastSegment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The path relative to root when it lies inside it (both already cleaned); none otherwise.
std::optional<QString> relativeInside(const QString& path, const QString& root) {
    // The root itself counts as inside and gives ".", not an empty text.
    if (path == root) {
        return QStringLiteral(".");
    }
    // The closing "/" keeps "/lib2/a.mp3" from counting as inside "/lib". A root of "/" already
    // ends in one.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix)) {
        return path.mid(prefix.size());
    }
    return std::nullopt;
}

// Cleaning matters for the prefix test: "/lib/../x.mp3" would otherwise look as if it lay inside
// "/lib". Links are not resolved, and a relative path is taken from the working directory.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString kvoFileExtension(const QString& path) {
    const QString segment = lastSegment(path);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot and 0 a leading one, so ".mp3" has no extension while "mix.final.mp3" has
    // ".mp3".
    return dot <= 0 ? QString() : segment.mid(dot);
}

QString kvoBaseNameWithoutExtension(const QString& path) {
    const QString segment = lastSegment(path);
    return segment.left(segment.size() - kvoFileExtension(segment).size());
}

bool kvoIsAudioPath(const QString& path) {
    return kvoAudioExtensions().contains(kvoPathExtension(path));
}

bool kvoIsExportableMediaPath(const QString& path) {
    return kvoIsMediaPath(path);
}

bool kvoIsNoTrackReference(const QString& reference) {
    const QString trimmed = reference.trimmed();
    return trimmed.isEmpty() || trimmed == QStringLiteral("null") || trimmed == QStringLiteral("None");
}

QString kvoSafeFilePart(const QString& text) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString result = text.trimmed();
    result.replace(forbidden, QStringLiteral("_"));
    result.replace(whitespace, QStringLiteral(" "));
    return result.isEmpty() ? QStringLiteral("team") : result;
}

QString kvoPosixNormalize(const QString& path) {
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QStringLiteral(".")) {
            continue;
        }
        if (segment == QStringLiteral("..")) {
            // ".." takes back the segment before it, unless that is itself a ".." that had nothing
            // to take back: "a/../../b" gives "../b". An absolute path drops the surplus one, so
            // "/../a" gives "/a".
            if (!kept.isEmpty() && kept.last() != QStringLiteral("..")) {
                kept.removeLast();
            } else if (!absolute) {
                kept.append(segment);
            }
            continue;
        }
        kept.append(segment);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute) {
        return QLatin1Char('/') + joined;
    }
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

std::optional<QString> kvoSafeLibraryRelativePath(const QString& text) {
    QString slashed = text.trimmed();
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString normalized = kvoPosixNormalize(slashed);
    // Tested after normalising, so "a/../../b" is refused as "../b", while "a/../b" passes as "b".
    // A name such as "..a" passes too, because the test includes the slash.
    if (normalized.isEmpty() || normalized == QStringLiteral(".") || normalized == QStringLiteral("..") ||
        normalized.startsWith(QStringLiteral("../")) || normalized.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return normalized;
}

QString kvoRelativeTrackPath(const QString& file, const QString& libraryRoot,
                             const std::optional<QString>& runtimeDir) {
    const QString path = cleanAbsolute(file);
    // The library root is tried first and wins when the file lies inside both roots.
    if (const auto inside = relativeInside(path, cleanAbsolute(libraryRoot))) {
        return *inside;
    }
    if (runtimeDir) {
        if (const auto inside =
                relativeInside(path, cleanAbsolute(*runtimeDir + QStringLiteral("/library")))) {
            return *inside;
        }
    }
    return file;
}

QString kvoUniqueFileInDirectory(const QString& folder, const QString& fileName,
                                 const std::function<bool(const QString& path)>& takeExisting) {
    const QString extension = kvoFileExtension(fileName);
    QString base = kvoBaseNameWithoutExtension(fileName);
    // Reached by a name such as "  .mp3", which gives "cadenzo.mp3".
    if (base.trimmed().isEmpty()) {
        base = QStringLiteral("cadenzo");
    }
    const QDir dir(folder);
    QString candidate = dir.filePath(base + extension);
    // With "song.mp3" and "song-1.mp3" present the answer is "song-2.mp3". Since nothing is
    // reserved, a second call before the caller creates the file gives the same path.
    for (qint64 n = 1; QFileInfo::exists(candidate); ++n) {
        if (takeExisting && takeExisting(candidate)) {
            return candidate;
        }
        candidate = dir.filePath(base + QLatin1Char('-') + QString::number(n) + extension);
    }
    return candidate;
}
