/*
 * Turns a track reference into the path of an existing file, or none. Absolute paths are only
 * normalised, while relative ones are placed under the library folder and must stay in it.
 */
#include "kvo_playback_track_file.h"

#include "store/kvo_paths.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> kvoResolvePlaybackTrackFile(const QString& reference) {
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null") || trimmed == QLatin1String("None")) {
        return std::nullopt;
    }
    QString path;
    if (QDir::isAbsolutePath(trimmed)) {
        path = QDir::cleanPath(trimmed);
    } else {
        const QString relative = QDir::cleanPath(trimmed);
        // Tested after cleaning, when a path that climbs out begins with "..": "a/../../b" becomes
        // "../b" and is refused, while "a/../b" becomes "b" and passes.
        if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))) {
            return std::nullopt;
        }
        path = QDir::cleanPath(kvoDataRoot() + QStringLiteral("/library/") + relative);
    }
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}
