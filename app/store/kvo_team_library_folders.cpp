// The library's folders: copies of picked media, track references and their resolution, the
// training folders (tabata, sally) and the built-in count-track folder.
#include "kvo_team_library.h"

#include "kvo_file_picker.h"
#include "kvo_library_paths.h"
#include "kvo_paths.h"
#include "kvo_served_file.h"
#include "kvo_special_folders.h"
#include "kvo_store_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace {

// Creates the folder with its parents and copies the picked file into it under a free name.
QString copyIntoFolder(const QString& pickedPath, const QString& folder) {
    // mkpath also succeeds when the folder already exists, so a second copy into the same folder
    // passes here.
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    // The free name has to be found before copying, because QFile::copy never overwrites and fails
    // if the target exists.
    const QString target = kvoUniqueFileInDirectory(folder, QFileInfo(pickedPath).fileName());
    QFile source(pickedPath);
    if (!source.copy(target)) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht kopiert werden: ") + pickedPath +
                            QStringLiteral(" (") + source.errorString() + QLatin1Char(')'));
    }
    return target;
}

// Teams whose names give the same safe part share this folder; their files stay apart through the
// free name that copyIntoFolder picks.
QString teamFolder(const QString& libraryRoot, const QString& teamName) {
    return QDir(libraryRoot).filePath(QStringLiteral("teams/") + kvoSafeFilePart(teamName));
}

// Only an empty name takes the fallback; one made of spaces is passed on as it is.
QString nameOr(const QString& name, const QString& fallback) {
    return name.isEmpty() ? fallback : name;
}

} // namespace

QString KvoTeamLibrary::localLibraryRoot() {
    return kvoDataRoot() + QStringLiteral("/library");
}

QString KvoTeamLibrary::relativeTrackPath(const QString& file) const {
    return kvoRelativeTrackPath(file, localLibraryRoot(), m_host->libraryRuntimeDir());
}

std::optional<QString> KvoTeamLibrary::runtimeDirOrSearch() const {
    if (std::optional<QString> known = m_host->libraryRuntimeDir()) {
        return known;
    }
    return kvoFindRuntimeDir(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

// A missing reference is resolved as an empty one, and the task finishes without ever suspending.
QCoro::Task<std::optional<QString>> KvoTeamLibrary::resolveLibraryFile(std::optional<QString> reference) {
    co_return resolveLibraryFileNow(reference.value_or(QString()));
}

// Tries the cache, then an absolute path, the local library and last the runtime folder; the first
// existing file wins. Hits and misses are both recorded under the trimmed reference, so " a.mp3"
// and "a.mp3" share an entry. A cached hit is returned without checking the disk again, which is
// why the cache must be cleared when references change.
std::optional<QString> KvoTeamLibrary::resolveLibraryFileNow(const QString& reference) {
    const QString trimmed = reference.trimmed();
    if (kvoIsNoTrackReference(trimmed)) {
        return std::nullopt;
    }
    // Two levels of empty: a null pointer means the reference was never looked up, while a pointer
    // to an empty optional is a recorded miss and is returned as such.
    if (const std::optional<QString>* cached = m_libraryFileCache.find(trimmed)) {
        return std::optional<QString>(*cached);
    }
    const auto remember = [this, &trimmed](std::optional<QString> file) {
        m_libraryFileCache.insertOrAssign(trimmed, file);
        return file;
    };
    // An absolute reference is used where it points: it is only ever played here.
    if (QDir::isAbsolutePath(trimmed) && QFileInfo(trimmed).isFile()) {
        return remember(trimmed);
    }
    // A reference that yields no relative path here is not given up yet; the runtime folder below
    // still gets its turn.
    if (const std::optional<QString> relative = kvoSafeLibraryRelativePath(trimmed)) {
        const QString inLibrary = QDir(localLibraryRoot()).filePath(*relative);
        if (QFileInfo(inLibrary).isFile()) {
            return remember(inLibrary);
        }
    }
    // The runtime folder answers only with files that really lie inside it, so a reference from a
    // remote or a peer cannot climb out of it.
    if (const std::optional<QString> runtime = runtimeDirOrSearch()) {
        const QDir runtimeDir(*runtime);
        // The "library" subfolder goes first: "teams/x/main/a.mp3" is looked for as
        // library/teams/x/main/a.mp3 under the runtime folder, then as teams/x/main/a.mp3 directly
        // under it.
        for (const QString& candidate :
             {QDir::cleanPath(runtimeDir.filePath(QStringLiteral("library/") + trimmed)),
              QDir::cleanPath(runtimeDir.filePath(trimmed))}) {
            if (QFileInfo(candidate).isFile() && kvoIsWithinCanonicalRoot(candidate, *runtime)) {
                return remember(candidate);
            }
        }
    }
    // The miss is recorded too, so repeated calls for an absent file don't search the folders each
    // time.
    return remember(std::nullopt);
}

std::optional<QString> KvoTeamLibrary::resolveLibraryFileAgainNow(const QString& reference) {
    const QString trimmed = reference.trimmed();
    // The key must be trimmed just as resolveLibraryFileNow trims it, or the recorded miss would
    // not be found and would answer again. A recorded hit is left alone.
    if (const std::optional<QString>* cached = m_libraryFileCache.find(trimmed); cached && !*cached) {
        m_libraryFileCache.remove(trimmed);
    }
    return resolveLibraryFileNow(trimmed);
}

QCoro::Task<QString> KvoTeamLibrary::copyPickedNewTeamTrackToLocalStore(QString pickedPath,
                                                                        QString teamName) {
    const QString folder = teamFolder(localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath, folder + QStringLiteral("/main"));
}

// Each program gets a subfolder below the team's "main" folder, named after the program, or
// "hauptlied" if it has no name.
QCoro::Task<QString> KvoTeamLibrary::copyPickedMainProgramTrackToLocalStore(QString pickedPath,
                                                                            QString teamName,
                                                                            QString programName) {
    const QString folder = teamFolder(localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath,
                             folder + QStringLiteral("/main/") +
                                 kvoSafeFilePart(nameOr(programName, QStringLiteral("hauptlied"))));
}

QCoro::Task<QString> KvoTeamLibrary::copyPickedExtraTrackToLocalStore(QString pickedPath, QString teamName,
                                                                      QString extraTrackName) {
    const QString folder = teamFolder(localLibraryRoot(), nameOr(teamName, QStringLiteral("team")));
    co_return copyIntoFolder(pickedPath,
                             folder + QStringLiteral("/extra/") +
                                 kvoSafeFilePart(nameOr(extraTrackName, QStringLiteral("extra"))));
}

QCoro::Task<QString> KvoTeamLibrary::copyPickedCadenzoTrackToLocalStore(QString pickedFile, KvoTeam team) {
    // An unnamed team falls back to its id here, not to the fixed "team" of the other copies.
    const QString folder = teamFolder(localLibraryRoot(), nameOr(team.name(), team.id()));
    co_return copyIntoFolder(pickedFile, folder + QStringLiteral("/cadenzo"));
}

// Takes only the runtime folder the host already knows and starts no search; without one, the
// local library is the single root.
bool KvoTeamLibrary::mayServeFile(const QString& path) const {
    QStringList roots{localLibraryRoot()};
    if (const std::optional<QString> runtime = m_host->libraryRuntimeDir()) {
        roots.append(*runtime);
    }
    return kvoMayServeFile(path, roots);
}

namespace {

const QString listingFailurePrefix = QStringLiteral("Special-Ordner konnte nicht gelesen werden: ");

} // namespace

// Every kind that kvoSpecialKind does not map to "sally" lands on the tabata folder. The result is
// a reference to the member, so callers assign to it or clear it in place.
QString& KvoTeamLibrary::specialFolderOf(const QString& kind) {
    return kvoSpecialKind(kind) == QStringLiteral("sally") ? m_specialSallyFolder : m_specialTabataFolder;
}

// Uses the configured folder if it exists, otherwise the built-in one below the runtime folder. A
// configured folder that has vanished is logged and then treated like an unset one. The caller
// gets an empty list when no folder is found or when listing throws, so emptiness alone does not
// tell these cases apart.
QCoro::Task<QStringList> KvoTeamLibrary::findSpecialTracks(QString kind) {
    const QString label = kvoSpecialKindLabel(kind);
    const std::optional<QString> runtime = runtimeDirOrSearch();
    const QString configured = specialFolderOf(kind).trimmed();
    std::optional<QString> folder;
    if (!configured.isEmpty()) {
        if (QFileInfo(configured).isDir()) {
            folder = configured;
        } else {
            m_host->libraryAppendLog(label + QStringLiteral(" Ordner nicht gefunden: ") +
                                     specialFolderOf(kind));
        }
    }
    try {
        if (!folder) {
            // The runtime folder matters only for the built-in fallback; a configured folder is
            // listed without it.
            if (!runtime) {
                co_return QStringList();
            }
            folder = kvoFindBuiltInSpecialFolder(QDir(*runtime).filePath(QStringLiteral("library")), kind,
                                                 m_listDirectory);
            if (!folder) {
                co_return QStringList();
            }
        }
        const QStringList files = kvoSortedAudioFiles(*folder, m_listDirectory);
        m_host->libraryAppendLog(label + QStringLiteral(": ") + QString::number(files.size()) +
                                 QStringLiteral(" Audiodateien gefunden"));
        co_return files;
    } catch (const std::exception& error) {
        m_host->libraryAppendLog(listingFailurePrefix + QString::fromUtf8(error.what()));
    }
    co_return QStringList();
}

QCoro::Task<> KvoTeamLibrary::pickSpecialFolder(QString kind) {
    KvoFilePicker* picker = m_host->libraryFilePicker();
    if (!picker) {
        co_return;
    }
    const QString label = kvoSpecialKindLabel(kind);
    const QString current = specialFolderOf(kind);
    // The library can be destroyed while the folder dialog is open. After the co_await no member
    // may be touched until this pointer has been checked; label and kind are held by the coroutine
    // itself and stay valid.
    QPointer<KvoTeamLibrary> self(this);
    const QString title = label + QStringLiteral(" Ordner auswählen");
    const std::optional<QString> initial = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    const std::optional<QString> chosen = co_await picker->pickFolder(title, initial);
    // A cancelled dialog and a blank path both leave the stored folder as it was.
    if (!self || !chosen || chosen->trimmed().isEmpty()) {
        co_return;
    }
    if (!QFileInfo(*chosen).isDir()) {
        m_host->libraryAppendLog(label + QStringLiteral(" Ordner nicht gefunden: ") + *chosen);
        co_return;
    }
    // The preference is written even if the page is no longer mounted; the member and the rebuild
    // are only for a mounted page.
    m_preferences.setString(kvoSpecialFolderPreferenceKey(kind), *chosen);
    if (m_host->libraryMounted()) {
        specialFolderOf(kind) = *chosen;
        m_host->libraryRebuild();
    }
    m_host->libraryAppendLog(label + QStringLiteral(" Ordner gespeichert: ") + *chosen);
    // An open training mode of this kind is opened again so that it plays the new folder's files.
    co_await m_host->libraryReopenSpecialMode(kvoSpecialKind(kind));
}

QCoro::Task<> KvoTeamLibrary::resetSpecialFolder(QString kind) {
    m_preferences.remove(kvoSpecialFolderPreferenceKey(kind));
    if (m_host->libraryMounted()) {
        // With the member empty, findSpecialTracks goes to the built-in folder again.
        specialFolderOf(kind).clear();
        m_host->libraryRebuild();
    }
    m_host->libraryAppendLog(kvoSpecialKindLabel(kind) + QStringLiteral(" nutzt wieder den Standardordner."));
    // Nothing is awaited here, so this co_return is what makes the function a coroutine.
    co_return;
}

QCoro::Task<QList<KvoCadenzoTrackEntry>> KvoTeamLibrary::listCadenzoFiles(QString folder) {
    // Unlike findSpecialTracks, this catches nothing: an exception from the listing reaches
    // whoever awaits the task.
    co_return kvoListCadenzoEntries(folder, m_listDirectory);
}
