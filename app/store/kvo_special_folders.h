#pragma once

#include "kvo_directory_listing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The training folders ("tabata" and "sally") and the built-in count-track folder.

// "sally" for "sally", "tabata" for everything else.
QString kvoSpecialKind(const QString& kind);
// "Kraft Ausdauer" for sally, "Power Intervall" for tabata.
QString kvoSpecialKindLabel(const QString& kind);
// The preference of the kind's chosen folder.
QString kvoSpecialFolderPreferenceKey(const QString& kind);

// The first sub-folder of the runtime library, in listing order, whose lower-cased name is the
// kind; none when there is none or the runtime library does not exist. Listing errors are thrown.
std::optional<QString> kvoFindBuiltInSpecialFolder(const QString& runtimeLibrary, const QString& kind,
                                                   const KvoDirectoryLister& list);

// The audio files of a folder (not recursive), sorted by file name in code units. Listing errors
// are thrown; a missing folder gives none.
QStringList kvoSortedAudioFiles(const QString& folder, const KvoDirectoryLister& list);

// One file of the built-in count-track folder.
struct KvoCadenzoTrackEntry {
    QString relativePath; // "Cadenzo/<file name>"
    QString name;         // the file name without extension
    QString path;         // the file's path
};

// The audio files of a count-track folder sorted by lower-cased name; none for a missing folder.
// Listing errors are thrown.
QList<KvoCadenzoTrackEntry> kvoListCadenzoEntries(const QString& folder, const KvoDirectoryLister& list);
