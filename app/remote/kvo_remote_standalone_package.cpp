/*
 * Brings a downloaded team package into the library folder and the standalone state, and packs
 * that state for the upload. The import checks and completes the package's teams, merges them into
 * the current state, then extracts the media and points the references at the files as written.
 * The upload first gathers teams and media into one KvoTeamPackagePlan, which the attach helpers
 * fill reference by reference, and writes the ZIP from it. Nothing is kept between calls, and a
 * package or state without team objects ends in an exception.
 */
#include "kvo_remote_standalone_package.h"

#include "control_center/kvo_team_package_rules.h"
#include "kvo_remote_standalone_snapshot.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team_cap.h"
#include "model/kvo_team_id.h"
#include "store/kvo_library_paths.h"
#include "store/kvo_store_error.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// Both paths are resolved through symlinks and ".." before they are compared, so a link in the
// library that points elsewhere fails. canonicalFilePath is empty for a path that does not exist,
// which also fails. The added slash keeps a root "/data/library" from matching
// "/data/library2/a.mp3".
bool standaloneInsideRoot(const QString& file, const QString& root) {
    const QString real = QFileInfo(file).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    return !real.isEmpty() && !realRoot.isEmpty() && real.startsWith(realRoot + QLatin1Char('/'));
}

void attachStandaloneList(KvoJson& team, const char* listKey, const QString& libraryRoot,
                          KvoTeamPackagePlan& plan) {
    auto it = team.find(listKey);
    if (it == team.end() || !it->is_array()) {
        return;
    }
    // The list is rebuilt from copies, so entries that are not objects drop out of the upload. A
    // missing list, or one that is not an array, stays as it is.
    KvoJson copies = KvoJson::array();
    for (const KvoJson& entry : *it) {
        if (!entry.is_object()) {
            continue;
        }
        KvoJson copy = entry;
        kvoAttachStandaloneTrack(copy, "track", libraryRoot, plan);
        copies.push_back(std::move(copy));
    }
    *it = std::move(copies);
}

} // namespace

KvoJson kvoStandaloneStateForImport(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) {
        return KvoJson::object();
    }
    const KvoJsonResult parsed = kvoParseJson(text->toUtf8());
    if (!parsed.ok()) {
        // Unreadable text stops the import instead of counting as empty: the merge carries over
        // the current state's other keys, and an empty start would lose them.
        throw KvoStoreError(QStringLiteral("Ungültiges JSON im Standalone-Stand: ") + parsed.error);
    }
    if (!parsed.value->is_object()) {
        throw KvoStoreError(QStringLiteral("Standalone-Stand ist kein JSON-Objekt"));
    }
    return *parsed.value;
}

KvoStandaloneImport kvoImportStandaloneTeamPackage(const QString& zipPath, const KvoJson& currentState,
                                                   const QString& remoteName, const QString& libraryRoot,
                                                   std::int64_t freeBytes, double nowSeconds,
                                                   const std::function<QString()>& newTeamId,
                                                   const KvoTeamPackageLimits& limits) {
    KvoZipReader reader(zipPath);
    KvoPackageStateAndMedia read =
        kvoReadPackageStateAndMedia(reader, limits, freeBytes, QStringLiteral("Teamdaten fehlen im Paket."));
    KvoJson& state = read.state;
    KvoLibraryArchiveMedia& media = read.media;
    if (kvoTooManyIncomingTeams(state["teams"])) {
        throw KvoTooManyTeamsError(QStringLiteral("Standalone-Paket abgelehnt: ") +
                                   kvoTooManyTeamsText(static_cast<qsizetype>(state["teams"].size())));
    }
    KvoStandaloneImport result;
    // Counts objects alone: an array of one team, a null and a number gives 1, which matches what
    // kvoReplaceStandaloneTeamState later keeps.
    for (const KvoJson& team : state["teams"]) {
        if (team.is_object()) {
            ++result.teamCount;
        }
    }
    if (result.teamCount == 0) {
        throw KvoStoreError(QStringLiteral("Keine lesbaren Teams im Paket."));
    }
    state = kvoStateMapWithinLead(state, nowSeconds);
    // Ids have to be given before the merge, which looks for the current team by id and falls back
    // to the first team's id.
    kvoGiveTeamsIds(state["teams"], newTeamId);
    for (KvoJson& team : state["teams"]) {
        kvoNameUnnamedIncomingTeam(team);
    }
    KvoJson next = kvoReplaceStandaloneTeamState(currentState, state, remoteName);
    // Extraction comes after the checks and the merge, so a package refused for its teams never
    // gets as far as the library files.
    const KvoExtractedMedia extracted = kvoExtractTeamPackageMedia(reader, media.media, libraryRoot);
    result.fileCount = extracted.fileCount;
    // Maps each package path to where its file ended up. A path without an entry in movedTo maps
    // to itself, so references to it stay unchanged.
    QMap<QString, QString> written;
    for (const KvoTeamPackageMedia& item : media.media) {
        written.insert(item.path, extracted.movedTo.value(item.path, item.path));
    }
    result.state = rewriteTeamPackageMediaReferences(next, written);
    return result;
}

void kvoAttachStandaloneTrack(KvoJson& owner, const char* key, const QString& libraryRoot,
                              KvoTeamPackagePlan& plan) {
    const QString reference = kvoReadText(kvoField(owner, key)).trimmed();
    if (kvoIsNoTrackReference(reference)) {
        return;
    }
    // A drive letter is an absolute path on Windows, whatever the separators.
    const bool drive = reference.size() > 1 && reference.at(1) == QLatin1Char(':');
    // An empty path skips the file test and goes straight to the missing list: "C:/a.mp3" has its
    // colon at index 1 and is reported, never packed.
    const std::optional<QString> path = drive ? std::nullopt : kvoSafeLibraryRelativePath(reference);
    if (path && kvoIsExportableMediaPath(*path)) {
        const QString file = QDir(libraryRoot).filePath(*path);
        if (QFileInfo(file).isFile() && standaloneInsideRoot(file, libraryRoot)) {
            owner[key] = kvoToUtf8(*path);
            // Two teams that name the same track share one media entry, while both references are
            // still rewritten above. mediaPaths and mediaFiles must grow together, because the
            // size sum looks up each listed path in the map.
            if (!plan.mediaFiles.contains(*path)) {
                plan.mediaPaths.append(*path);
                plan.mediaFiles.insert(*path, file);
            }
            return;
        }
    }
    if (!plan.missing.contains(reference)) {
        plan.missing.append(reference);
    }
}

KvoTeamPackagePlan kvoPlanStandalonePackage(const KvoJson& state, const QString& libraryRoot) {
    KvoTeamPackagePlan plan;
    plan.state = state.is_object() ? state : KvoJson::object();
    const KvoJson& teams = kvoField(state, "teams");
    if (teams.is_array()) {
        for (const KvoJson& team : teams) {
            if (team.is_object()) {
                plan.teams.push_back(team);
            }
        }
    }
    if (plan.teams.empty()) {
        throw KvoStoreError(QStringLiteral("Keine Standalone-Teams gefunden."));
    }
    for (KvoJson& team : plan.teams) {
        kvoAttachStandaloneTrack(team, "track", libraryRoot, plan);
        kvoAttachStandaloneTrack(team, "czTrack", libraryRoot, plan);
        attachStandaloneList(team, "extraTracks", libraryRoot, plan);
        attachStandaloneList(team, "mainPrograms", libraryRoot, plan);
    }
    // The references were attached in plan.teams, which holds copies. Without this line the packed
    // state would still carry the stored references and the entries that are not objects.
    plan.state["teams"] = plan.teams;
    const QString currentId = kvoReadText(kvoField(plan.state, "currentId"));
    bool packed = false;
    for (const KvoJson& team : plan.teams) {
        packed = packed || kvoReadText(kvoField(team, "id")) == currentId;
    }
    // With packed teams "a" and "b" and a current id "c", the upload names "a", so the receiver is
    // not pointed at a team that the package lacks.
    if (!packed) {
        plan.state["currentId"] = kvoToUtf8(kvoReadText(kvoField(plan.teams[0], "id")));
    }
    for (const QString& path : plan.mediaPaths) {
        plan.mediaBytes += QFileInfo(plan.mediaFiles.value(path)).size();
    }
    return plan;
}

KvoJson kvoStandalonePackageManifest(const KvoTeamPackagePlan& plan, const QString& exportedAt) {
    KvoJson manifest = kvoTeamPackageManifest(plan, exportedAt);
    manifest["appVersion"] = "mirel-remote-standalone";
    manifest["scope"] = "standalone";
    return manifest;
}

KvoStandalonePacked kvoWriteStandalonePackage(const KvoJson& state, const QString& libraryRoot,
                                              const QString& zipPath, const QString& exportedAt) {
    const KvoTeamPackagePlan plan = kvoPlanStandalonePackage(state, libraryRoot);
    QList<KvoZipWriteEntry> entries = kvoTeamPackageEntries(plan, exportedAt);
    // Entry 0 is the manifest, and its data is replaced by the standalone one. This depends on
    // kvoTeamPackageEntries putting the manifest first.
    entries[0].data = kvoJsonIndented(kvoStandalonePackageManifest(plan, exportedAt));
    kvoWriteZipFile(zipPath, entries);
    return {plan.fileCount(), plan.teamCount()};
}

QString kvoStandaloneSourceName(const QString& remoteName) {
    QString name;
    for (const QChar c : remoteName) {
        // Control characters are dropped without a substitute, so "Halle", a line break and "1"
        // become "Halle1". A name made up of nothing else takes the fallback, but one of plain
        // spaces is kept.
        if (c.category() != QChar::Other_Control) {
            name.append(c);
        }
    }
    return name.isEmpty() ? QStringLiteral("Standalone Remote") : name;
}

QString kvoStandaloneLoadedNotice(int teamCount) {
    return QString::number(teamCount) + QStringLiteral(" Team") +
           (teamCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" für Standalone geladen");
}

QString kvoStandaloneUploadQuestion(bool newer, int teamCount) {
    if (newer) {
        return QStringLiteral("Auf diesem Gerät liegt ein neuerer Standalone-Stand mit ") +
               QString::number(teamCount) + QStringLiteral(" Teams. Auf den Server übertragen?");
    }
    return QStringLiteral(
        "Der Standalone-Stand auf diesem Gerät unterscheidet sich vom Server. Auf den Server übertragen?");
}
