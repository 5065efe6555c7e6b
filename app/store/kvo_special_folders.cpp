/*
 * Maps a training kind to its label, preference key and built-in folder, and lists the audio files
 * of a folder. Every function that takes a kind passes it through kvoSpecialKind first, so just
 * two kinds can come out. The disk is reached only through the lister handed in, and a listing
 * without a value counts as an empty folder.
 */
#include "kvo_special_folders.h"

#include "kvo_library_paths.h"

#include <algorithm>

// The match is exact: "Sally" with a capital gives "tabata".
QString kvoSpecialKind(const QString& kind) {
    return kind == QStringLiteral("sally") ? QStringLiteral("sally") : QStringLiteral("tabata");
}

QString kvoSpecialKindLabel(const QString& kind) {
    return kvoSpecialKind(kind) == QStringLiteral("sally") ? QStringLiteral("Kraft Ausdauer")
                                                           : QStringLiteral("Power Intervall");
}

// The normalised kind leaves two possible keys, such as "kvo_special_sally_folder". Changing this
// text would lose folders stored under the old key.
QString kvoSpecialFolderPreferenceKey(const QString& kind) {
    return QStringLiteral("kvo_special_") + kvoSpecialKind(kind) + QStringLiteral("_folder");
}

std::optional<QString> kvoFindBuiltInSpecialFolder(const QString& runtimeLibrary, const QString& kind,
                                                   const KvoDirectoryLister& list) {
    const QString wanted = kvoSpecialKind(kind);
    for (const KvoDirEntry& entry : list(runtimeLibrary).value_or(QList<KvoDirEntry>())) {
        if (entry.isDir && entry.name.toLower() == wanted) {
            return entry.path;
        }
    }
    return std::nullopt;
}

QStringList kvoSortedAudioFiles(const QString& folder, const KvoDirectoryLister& list) {
    QList<KvoDirEntry> audio;
    for (const KvoDirEntry& entry : list(folder).value_or(QList<KvoDirEntry>())) {
        if (entry.isFile && kvoIsAudioPath(entry.name)) {
            audio.append(entry);
        }
    }
    // Compares code units, so "B.mp3" comes before "a.mp3", unlike the order in
    // kvoListCadenzoEntries.
    std::sort(audio.begin(), audio.end(),
              [](const KvoDirEntry& a, const KvoDirEntry& b) { return a.name < b.name; });
    QStringList paths;
    for (const KvoDirEntry& entry : std::as_const(audio)) {
        paths.append(entry.path);
    }
    return paths;
}

QList<KvoCadenzoTrackEntry> kvoListCadenzoEntries(const QString& folder, const KvoDirectoryLister& list) {
    QList<KvoCadenzoTrackEntry> entries;
    for (const KvoDirEntry& entry : list(folder).value_or(QList<KvoDirEntry>())) {
        if (entry.isFile && kvoIsAudioPath(entry.name)) {
            entries.append({QStringLiteral("Cadenzo/") + entry.name, kvoBaseNameWithoutExtension(entry.name),
                            entry.path});
        }
    }
    // The names compared have no extension, so "a.mp3" and "A.wav" are equal here; the stable sort
    // keeps such files in listing order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KvoCadenzoTrackEntry& a, const KvoCadenzoTrackEntry& b) {
                         return a.name.toLower() < b.name.toLower();
                     });
    return entries;
}
