#pragma once

#include <QHash>
#include <QString>

#include <utility>

// The paths under which the media files of one archive (a team package, a season archive) are
// packed, so that every path holds exactly one file.

// "song.mp3" -> "song (2).mp3": another name in the same folder, the extension kept.
QString kvoNumberedArchivePath(const QString& path, int number);
// "Rot" -> "Rot (2)": another folder name beside the folder.
QString kvoNumberedFolderName(const QString& folder, int number);

class KvoArchiveMediaPaths {
public:
    // The path the file is packed under: the wanted one, or the path this file already has; a path
    // that holds another file (also one differing only in case, which is the same file on some
    // receivers) gives way to a numbered name, so no file ever replaces another.
    QString claim(const QString& wanted, const QString& file);

private:
    QHash<QString, std::pair<QString, QString>> m_taken; // case-folded path -> (path, real file)
};
