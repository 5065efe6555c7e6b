/*
 * Hands out archive paths by remembering which real file holds each case-folded path and counting
 * up from 2 until a name is free or already belongs to the same file.
 */
#include "kvo_archive_media_paths.h"

#include <QFileInfo>

QString kvoNumberedArchivePath(const QString& path, int number) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (") + QString::number(number) + QLatin1Char(')');
    // The dot must lie in the file name and not begin it: "v1.2/song" becomes "v1.2/song (2)" and
    // ".cover" becomes ".cover (2)".
    if (dot > slash + 1) {
        return path.left(dot) + suffix + path.mid(dot);
    }
    return path + suffix;
}

QString kvoNumberedFolderName(const QString& folder, int number) {
    return folder + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')');
}

QString KvoArchiveMediaPaths::claim(const QString& wanted, const QString& file) {
    // The canonical path resolves symbolic links, so one file reached by two routes is packed
    // once.
    const QString source = QFileInfo(file).canonicalFilePath();
    QString candidate = wanted;
    for (int number = 2;; ++number) {
        const QString key = candidate.toCaseFolded();
        const auto taken = m_taken.constFind(key);
        if (taken == m_taken.cend()) {
            m_taken.insert(key, {candidate, source});
            return candidate;
        }
        if (taken->second == source) {
            return taken->first;
        }
        // Numbers are put on the wanted name, not on the last candidate, which gives "song
        // (3).mp3" and not "song (2) (3).mp3".
        candidate = kvoNumberedArchivePath(wanted, number);
    }
}
