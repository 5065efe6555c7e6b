#include "kvo_incoming_team_folders.h"

#include "kvo_archive_media_paths.h"
#include "kvo_team_package_rules.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <optional>

namespace {

// The team folder of a library-relative path: its second segment when the first is "teams" in any
// case and a file name follows.
std::optional<QString> teamFolderOf(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() < 3 || segments[0].compare(QStringLiteral("teams"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return segments[1];
}

// Every track reference of a team's JSON as written: track, count track, programs, extra tracks.
QStringList referencesOf(const KvoJson& team) {
    QStringList references{kvoReadText(kvoField(team, "track")), kvoReadText(kvoField(team, "czTrack"))};
    for (const char* list : {"mainPrograms", "extraTracks"}) {
        const KvoJson& entries = kvoField(team, list);
        if (entries.is_array()) {
            for (const KvoJson& entry : entries) {
                references.append(kvoReadText(kvoField(entry, "track")));
            }
        }
    }
    return references;
}

// The team folder a reference lies in, case-folded.
std::optional<QString> referenceFolder(const QString& reference) {
    const std::optional<QString> path = kvoSafeLibraryRelativePath(reference);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<QString> folder = teamFolderOf(*path);
    return folder ? std::optional<QString>(folder->toCaseFolded()) : std::nullopt;
}

} // namespace

std::function<bool(const QString& folder)> kvoTeamFolderOnDisk(const QString& libraryRoot) {
    return [root = QDir(libraryRoot)](const QString& folder) {
        return QFileInfo::exists(root.filePath(QStringLiteral("teams/") + folder)) ||
               QFileInfo::exists(root.filePath(QStringLiteral("Teams/") + folder));
    };
}

KvoIncomingFolderMoves kvoIncomingTeamFolderMoves(const KvoJson& incomingTeams, const QStringList& paths,
                                                  const KvoJson& localTeams,
                                                  const std::function<bool(const QString& folder)>& folderInUse) {
    QHash<QString, QSet<QString>> owners; // case-folded folder -> package keys of the local teams
    if (localTeams.is_array()) {
        for (const KvoJson& team : localTeams) {
            const QString key = kvoTeamPackageKey(team);
            const QString name = kvoReadText(kvoField(team, "name"));
            owners[kvoSafeFilePart(name.isEmpty() ? kvoReadText(kvoField(team, "id")) : name).toCaseFolded()]
                .insert(key);
            for (const QString& reference : referencesOf(team)) {
                if (const std::optional<QString> folder = referenceFolder(reference)) {
                    owners[*folder].insert(key);
                }
            }
        }
    }
    QHash<QString, QSet<QString>> users; // case-folded folder -> package keys of the incoming teams
    if (incomingTeams.is_array()) {
        for (const KvoJson& team : incomingTeams) {
            for (const QString& reference : referencesOf(team)) {
                if (const std::optional<QString> folder = referenceFolder(reference)) {
                    users[*folder].insert(kvoTeamPackageKey(team));
                }
            }
        }
    }
    QSet<QString> named; // case-folded folders the paths use, and those chosen
    for (const QString& path : paths) {
        if (const std::optional<QString> folder = teamFolderOf(path)) {
            named.insert(folder->toCaseFolded());
        }
    }
    KvoIncomingFolderMoves moves;
    QHash<QString, QString> movedFolders; // case-folded folder -> the folder it goes to
    for (const QString& path : paths) {
        const std::optional<QString> folder = teamFolderOf(path);
        if (!folder) {
            continue;
        }
        const QString key = folder->toCaseFolded();
        if (!movedFolders.contains(key)) {
            const QSet<QString> incoming = users.value(key);
            // Only a folder that a local team other than the incoming teams using it owns moves.
            if ((owners.value(key) - incoming).isEmpty()) {
                continue;
            }
            // A numbered folder that only the incoming teams own already (an earlier import of
            // theirs) is theirs to use; any other must be free.
            QString free;
            for (int number = 2;; ++number) {
                free = kvoNumberedFolderName(*folder, number);
                const QString freeKey = free.toCaseFolded();
                const auto owning = owners.constFind(freeKey);
                const bool theirs = owning != owners.cend() && (*owning - incoming).isEmpty();
                if (!named.contains(freeKey) &&
                    (theirs || (owning == owners.cend() && !folderInUse(free)))) {
                    break;
                }
            }
            named.insert(free.toCaseFolded());
            movedFolders.insert(key, free);
        }
        const qsizetype start = path.indexOf(QLatin1Char('/')) + 1;
        moves.paths.insert(path, path.left(start) + movedFolders.value(key) + path.mid(start + folder->size()));
    }
    if (incomingTeams.is_array()) {
        for (const KvoJson& team : incomingTeams) {
            for (const QString& reference : referencesOf(team)) {
                const std::optional<QString> path = kvoSafeLibraryRelativePath(reference);
                if (path && moves.paths.contains(*path)) {
                    moves.references.insert(reference, moves.paths.value(*path));
                }
            }
        }
    }
    return moves;
}
