// The library folder: copies of picked media, track references and their resolution.
#include "main/desktop_page_state.h"

#include "kvo_library_paths.h"
#include "kvo_paths.h"
#include "kvo_served_file.h"
#include "kvo_store_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Creates the folder with its parents and copies the picked file into it under a free name.
QString copyIntoFolder(const QString& pickedPath, const QString& folder) {
    // mkpath also succeeds when the folder is already there, so a false result means that it could
    // not be made.
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    // QFile::copy refuses to overwrite an existing file, so the free name has to be found first.
    // Picking two different files called song.mp3 therefore keeps both.
    const QString target = kvoUniqueFileInDirectory(folder, QFileInfo(pickedPath).fileName());
    QFile source(pickedPath);
    if (!source.copy(target)) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht kopiert werden: ") + pickedPath +
                            QStringLiteral(" (") + source.errorString() + QLatin1Char(')'));
    }
    return target;
}

// The name becomes a folder name of its own, so it goes through kvoSafeFilePart before it is
// joined to the path.
QString teamFolder(const QString& libraryRoot, const QString& teamName) {
    return QDir(libraryRoot).filePath(QStringLiteral("teams/") + kvoSafeFilePart(teamName));
}

// Tests for empty text only; a name made of spaces is passed on as it is.
QString nameOr(const QString& name, const QString& fallback) {
    return name.isEmpty() ? fallback : name;
}

} // namespace

QString KorvantoDesktopPageState::_localLibraryRoot() const {
    return kvoDataRoot() + QStringLiteral("/library");
}

QString KorvantoDesktopPageState::_relativeTrackPath(const QString& file) const {
    return kvoRelativeTrackPath(file, _localLibraryRoot(), _runtimeDir);
}

// A known runtime folder is returned without a search. The result of a search is not stored, so
// later calls search again.
std::optional<QString> KorvantoDesktopPageState::_runtimeDirOrSearch() const {
    if (_runtimeDir) {
        return _runtimeDir;
    }
    return kvoFindRuntimeDir(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

// The lookup is done without suspending, and a missing reference is treated like an empty text.
QCoro::Task<std::optional<QString>>
KorvantoDesktopPageState::_resolveLibraryFile(std::optional<QString> reference) {
    co_return _resolveLibraryFileNow(reference.value_or(QString()));
}

// Turns a track reference into the path of an existing file, or nullopt. The first hit wins, in
// this order: the absolute path itself, the library, the library folder inside the runtime folder,
// the runtime folder. For "teams/A/x.mp3" that means teams/A/x.mp3 under the library root, then
// library/teams/A/x.mp3 and teams/A/x.mp3 under the runtime folder.
std::optional<QString> KorvantoDesktopPageState::_resolveLibraryFileNow(const QString& reference) {
    const QString trimmed = reference.trimmed();
    // Answered before the cache is asked, so such references never take up an entry.
    if (kvoIsNoTrackReference(trimmed)) {
        return std::nullopt;
    }
    // Two kinds of nothing meet here: a null pointer means that the reference was not looked up
    // yet, while a pointer to nullopt is a remembered miss and is returned as such.
    if (const std::optional<QString>* cached = _libraryFileCache.find(trimmed)) {
        return std::optional<QString>(*cached);
    }
    const auto remember = [this, &trimmed](std::optional<QString> file) {
        _libraryFileCache.insertOrAssign(trimmed, file);
        return file;
    };
    // An absolute reference is used where it points: it is only ever played here.
    if (QDir::isAbsolutePath(trimmed) && QFileInfo(trimmed).isFile()) {
        return remember(trimmed);
    }
    // Only a reference that passes as a relative path is joined to the library root. One that is
    // refused falls through to the runtime folder and its own check.
    if (const std::optional<QString> relative = kvoSafeLibraryRelativePath(trimmed)) {
        const QString inLibrary = QDir(_localLibraryRoot()).filePath(*relative);
        if (QFileInfo(inLibrary).isFile()) {
            return remember(inLibrary);
        }
    }
    // The runtime folder answers only with files that really lie inside it, so a reference from a
    // remote or a peer cannot climb out of it.
    if (const std::optional<QString> runtime = _runtimeDirOrSearch()) {
        const QDir runtimeDir(*runtime);
        for (const QString& candidate :
             {QDir::cleanPath(runtimeDir.filePath(QStringLiteral("library/") + trimmed)),
              QDir::cleanPath(runtimeDir.filePath(trimmed))}) {
            if (QFileInfo(candidate).isFile() && kvoIsWithinCanonicalRoot(candidate, *runtime)) {
                return remember(candidate);
            }
        }
    }
    // Misses are remembered as well, which spares the disk on repeated lookups. A file that turns
    // up later is found under this reference only after the cache has been cleared.
    return remember(std::nullopt);
}

QString KorvantoDesktopPageState::_safeFilePart(const QString& text) {
    return kvoSafeFilePart(text);
}

std::optional<QString> KorvantoDesktopPageState::_safeLibraryRelativePath(const QString& text) {
    return kvoSafeLibraryRelativePath(text);
}

bool KorvantoDesktopPageState::_isExportableMediaPath(const QString& path) {
    return kvoIsExportableMediaPath(path);
}

QString KorvantoDesktopPageState::_uniqueFileInDirectory(const QString& folder, const QString& fileName) {
    return kvoUniqueFileInDirectory(folder, fileName);
}

// The copy is done without suspending. If it fails, the KvoStoreError reaches the caller when the
// task is awaited.
QCoro::Task<QString> KorvantoDesktopPageState::_copyPickedNewTeamTrackToLocalStore(QString pickedPath,
                                                                                   QString teamName) {
    const QString folder = teamFolder(_localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath, folder + QStringLiteral("/main"));
}

// Each program gets a folder of its own below main, so files of different programs do not mix. If
// the names pass unchanged, team "Blau" and program "Finale" give teams/Blau/main/Finale, and an
// empty program name gives teams/Blau/main/hauptlied.
QCoro::Task<QString> KorvantoDesktopPageState::_copyPickedMainProgramTrackToLocalStore(QString pickedPath,
                                                                                       QString teamName,
                                                                                       QString programName) {
    const QString folder = teamFolder(_localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath,
                             folder + QStringLiteral("/main/") +
                                 kvoSafeFilePart(nameOr(programName, QStringLiteral("hauptlied"))));
}

// Works like the main program copy, but below extra and with the track name as the last folder.
QCoro::Task<QString> KorvantoDesktopPageState::_copyPickedExtraTrackToLocalStore(QString pickedPath,
                                                                                 QString teamName,
                                                                                 QString extraTrackName) {
    const QString folder = teamFolder(_localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath,
                             folder + QStringLiteral("/extra/") +
                                 kvoSafeFilePart(nameOr(extraTrackName, QStringLiteral("extra"))));
}

// A team without a name falls back to its id instead of the fixed word "team", so unnamed teams
// with different ids do not share one fallback name.
QCoro::Task<QString> KorvantoDesktopPageState::_copyPickedCadenzoTrackToLocalStore(QString pickedFile,
                                                                                   KvoTeam team) {
    const QString folder = teamFolder(_localLibraryRoot(), nameOr(team.name(), team.id()));
    co_return copyIntoFolder(pickedFile, folder + QStringLiteral("/cadenzo"));
}

// The runtime folder counts as a root only when it is set. Unlike the file lookup, this does not
// search for one.
bool KorvantoDesktopPageState::_mayServeFile(const QString& path) const {
    QStringList roots{_localLibraryRoot()};
    if (_runtimeDir) {
        roots.append(*_runtimeDir);
    }
    return kvoMayServeFile(path, roots);
}
