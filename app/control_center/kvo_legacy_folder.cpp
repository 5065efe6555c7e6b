/*
 * Finds what an old program folder holds: its config file, its library folder and the media files
 * its JSON refers to. The config file comes first, because its location helps to find the library
 * folder, and both then serve as starting points for resolving the collected references. Each
 * lookup returns the first hit in a fixed order, so reordering candidates changes which file is
 * used.
 */
#include "kvo_legacy_folder.h"

#include "store/kvo_library_paths.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> kvoFindLegacyConfigFile(const QString& folder) {
    const QDir root(folder);
    // The suffix is the outer loop, so a main file in any place beats a backup:
    // data/studio_config.json wins over korvanto_runtime/data/studio_config.json.bak1.
    for (const char* suffix : {"", ".bak1", ".bak2"}) {
        for (const char* place : {"korvanto_runtime/data/", "data/", ""}) {
            const QString candidate = root.filePath(
                QLatin1String(place) + QStringLiteral("studio_config.json") + QLatin1String(suffix));
            if (QFileInfo(candidate).isFile()) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> kvoFindLegacyLibraryDir(const QString& folder, const QString& stateFile) {
    const QDir root(folder);
    const QDir stateFolder = QFileInfo(stateFile).absoluteDir();
    // Parent of the config's folder: for korvanto_runtime/data/studio_config.json it is
    // korvanto_runtime, where library lies beside data.
    QDir grandparent = stateFolder;
    grandparent.cdUp();
    const QStringList candidates{
        root.filePath(QStringLiteral("korvanto_runtime/library")), root.filePath(QStringLiteral("library")),
        grandparent.filePath(QStringLiteral("library")), stateFolder.filePath(QStringLiteral("library"))};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Walks values at any depth, not object keys, and keeps each exact text once, in order of first
// appearance.
void kvoCollectLegacyLibraryRefs(const KvoJson& value, QStringList& refs) {
    if (value.is_string()) {
        const QString text = kvoFromUtf8(value.get<std::string>()).trimmed();
        if (!kvoIsNoTrackReference(text) && kvoIsExportableMediaPath(text) && !refs.contains(text)) {
            refs.append(text);
        }
        return;
    }
    if (value.is_array() || value.is_object()) {
        for (const KvoJson& element : value) {
            kvoCollectLegacyLibraryRefs(element, refs);
        }
    }
}

std::optional<QString> kvoResolveLegacyLibraryFile(const QString& reference, const QString& folder,
                                                   const QString& stateFile,
                                                   const std::optional<QString>& libraryDir) {
    if (QDir::isAbsolutePath(reference) && QFileInfo(reference).isFile()) {
        return reference;
    }
    QString relative = reference;
    // Done before normalizing, so that ..\x meets the same test as ../x.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    relative = kvoPosixNormalize(relative);
    if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QDir stateFolder = QFileInfo(stateFile).absoluteDir();
    QDir grandparent = stateFolder;
    grandparent.cdUp();
    QStringList roots;
    if (libraryDir) {
        roots.append(*libraryDir);
    }
    // The library folder is tried first; a reference that itself starts with library/ can still
    // match from one of these roots.
    roots << folder << stateFolder.path() << grandparent.path();
    for (const QString& root : roots) {
        const QString candidate = QDir::cleanPath(QDir(root).filePath(relative));
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}
