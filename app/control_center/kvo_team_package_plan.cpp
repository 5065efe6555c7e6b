/*
 * Plans a team package from the app's JSON state: which teams go in, which media files they need
 * and where each lies in the package. The teams are copied, then their track references are
 * rewritten to package paths while the plan collects the files and the references that could not
 * be resolved. The manifest, the zip entries and the file name are all derived from that finished
 * plan, so planning has to come first. Media are only looked up and measured here; the entries
 * name their source files.
 */
#include "kvo_team_package_plan.h"

#include "kvo_archive_media_paths.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_lenient.h"

#include <QFileInfo>
#include <QSet>

#include <utility>

namespace {

// The trimmed name wins, then the trimmed id, then the fallback: a record with a blank name and id
// "t7" gets the folder made from "t7".
QString folderOf(const KvoJson& record, const QString& fallback) {
    const QString name = kvoReadText(kvoField(record, "name")).trimmed();
    if (!name.isEmpty()) {
        return kvoSafeFilePart(name);
    }
    const QString id = kvoReadText(kvoField(record, "id")).trimmed();
    return kvoSafeFilePart(id.isEmpty() ? fallback : id);
}

class Collector {
public:
    // Both arguments are kept as references, so the plan and the resolver must outlive the
    // collector. One collector serves the whole package, so that path claims are shared between
    // its teams.
    Collector(KvoTeamPackagePlan& plan, const KvoTrackResolver& resolve) : m_plan(plan), m_resolve(resolve) {}

    // Rewrites owner[key] and records its file; folders are the package path's parts before the
    // file name when the reference is not a library path.
    void attach(KvoJson& owner, const char* key, const QStringList& folders) {
        auto it = owner.find(key);
        if (it == owner.end() || it->is_null()) {
            return;
        }
        const QString reference = kvoReadText(*it).trimmed();
        if (kvoIsNoTrackReference(reference)) {
            return;
        }
        const std::optional<QString> file = m_resolve(reference);
        // The reference stays in the record as it was; only the plan's missing list tells that its
        // file is not packed.
        if (!file || !QFileInfo(*file).isFile()) {
            // Named once, however many teams and tracks refer to it.
            if (!m_plan.missing.contains(reference)) {
                m_plan.missing.append(reference);
            }
            return;
        }
        // Catches /music/Lied.mp3, \music\Lied.mp3 and C:\music\Lied.mp3. These skip the library
        // check and get a path from the folders instead, for instance teams/Adler/main/Lied.mp3
        // for the main track of a team in the folder Adler.
        const bool absolute = reference.startsWith(QLatin1Char('/')) ||
                              reference.startsWith(QLatin1Char('\\')) ||
                              (reference.size() > 1 && reference.at(1) == QLatin1Char(':'));
        std::optional<QString> path = absolute ? std::nullopt : kvoSafeLibraryRelativePath(reference);
        if (!path) {
            path = (QStringList{QStringLiteral("teams")} + folders + QStringList{QFileInfo(*file).fileName()})
                       .join(QLatin1Char('/'));
        }
        // The claimed path can differ from the wanted one, so the record, the path list and the
        // file map all use the returned value; otherwise the record could point at another file.
        const QString placed = m_paths.claim(*path, *file);
        *it = kvoToUtf8(placed);
        // Tested before the insert below, which would make the path look known. Thus a path shared
        // by several tracks is listed once and its size counted once.
        if (!m_plan.mediaFiles.contains(placed)) {
            m_plan.mediaPaths.append(placed);
        }
        m_plan.mediaFiles.insert(placed, *file);
    }

    // Rebuilds the list from its object entries and drops the others; a missing or non-array list
    // stays untouched. The folders are worked out from each copy before its track is rewritten.
    void attachList(KvoJson& team, const char* listKey,
                    const std::function<QStringList(const KvoJson&)>& folders) {
        auto it = team.find(listKey);
        if (it == team.end() || !it->is_array()) {
            return;
        }
        KvoJson copies = KvoJson::array();
        for (const KvoJson& entry : *it) {
            if (!entry.is_object()) {
                continue;
            }
            KvoJson copy = entry;
            attach(copy, "track", folders(copy));
            copies.push_back(std::move(copy));
        }
        *it = std::move(copies);
    }

private:
    KvoTeamPackagePlan& m_plan;
    const KvoTrackResolver& m_resolve;
    KvoArchiveMediaPaths m_paths;
};

// Each exported team's own folder below "teams": its name made safe, numbered when an earlier team
// of the package already has that folder.
class TeamFolders {
public:
    QString folderFor(const KvoJson& team) {
        const QString wanted = folderOf(team, QStringLiteral("team"));
        QString folder = wanted;
        // Names are compared without regard to case, so "Adler" and "adler" do not merge where the
        // file system ignores case; the second gets number 2. Each numbered name is tested as
        // well, since another team may already use it.
        for (int number = 2; m_used.contains(folder.toCaseFolded()); ++number) {
            folder = kvoNumberedFolderName(wanted, number);
        }
        m_used.insert(folder.toCaseFolded());
        return folder;
    }

private:
    QSet<QString> m_used;
};

} // namespace

KvoTeamPackagePlan kvoPlanTeamPackage(const KvoJson& payload, const QStringList& teamIds,
                                      const KvoTrackResolver& resolve) {
    KvoTeamPackagePlan plan;
    // Blank ids are dropped. If none remain, this is not a selection and every team object is
    // exported, so a list of blanks means all teams rather than none.
    QSet<QString> ids;
    for (const QString& id : teamIds) {
        if (!id.trimmed().isEmpty()) {
            ids.insert(id.trimmed());
        }
    }
    plan.selection = !ids.isEmpty();
    // The other fields of the payload travel along in this copy, while its teams and, if needed,
    // its current id are replaced below.
    plan.state = payload.is_object() ? payload : KvoJson::object();
    const KvoJson& all = kvoField(payload, "teams");
    if (all.is_array()) {
        for (const KvoJson& team : all) {
            if (team.is_object() && (!plan.selection || ids.contains(kvoReadText(kvoField(team, "id"))))) {
                plan.teams.push_back(team);
            }
        }
    }
    Collector collector(plan, resolve);
    TeamFolders folders;
    // The loop rewrites the teams in place, and the collector adds only to the plan's other
    // members, so the array does not grow during the iteration. Each team takes its folder before
    // its tracks are attached, even if it turns out to have none.
    for (KvoJson& team : plan.teams) {
        const QString teamFolder = folders.folderFor(team);
        collector.attach(team, "track", {teamFolder, QStringLiteral("main")});
        collector.attach(team, "czTrack", {teamFolder, QStringLiteral("cadenzo")});
        collector.attachList(team, "extraTracks", [&teamFolder](const KvoJson& extra) {
            return QStringList{teamFolder, QStringLiteral("extra"),
                               folderOf(extra, QStringLiteral("Einspieler"))};
        });
        // A program's track lies in its team's folder: the active program's is the team's own
        // track and is packed once.
        collector.attachList(team, "mainPrograms", [&teamFolder](const KvoJson&) {
            return QStringList{teamFolder, QStringLiteral("main")};
        });
    }
    for (const QString& path : plan.mediaPaths) {
        plan.mediaBytes += QFileInfo(plan.mediaFiles.value(path)).size();
    }
    const QString currentId = kvoReadText(kvoField(payload, "currentId"));
    bool currentExported = false;
    for (const KvoJson& team : plan.teams) {
        currentExported = currentExported || kvoReadText(kvoField(team, "id")) == currentId;
    }
    // The current team must be one that is in the package. If "t3" is current but only "t1" and
    // "t2" are exported, "t1" becomes current; a first team without an id gives null. With no
    // teams at all the old value stays.
    if (!currentExported && !plan.teams.empty()) {
        plan.state["currentId"] = plan.teams[0].contains("id") ? plan.teams[0]["id"] : KvoJson(nullptr);
    }
    // Set last, so that the state carries the rewritten references and only the exported teams.
    plan.state["teams"] = plan.teams;
    return plan;
}

KvoJson kvoTeamPackageManifest(const KvoTeamPackagePlan& plan, const QString& exportedAt) {
    KvoJson teamIds = KvoJson::array();
    for (const KvoJson& team : plan.teams) {
        // A team without an id is packed but not listed here, so this list can be shorter than the
        // package's teams.
        const QString id = kvoReadText(kvoField(team, "id"));
        if (!id.isEmpty()) {
            teamIds.push_back(kvoToUtf8(id));
        }
    }
    KvoJson missing = KvoJson::array();
    for (const QString& reference : plan.missing) {
        missing.push_back(kvoToUtf8(reference));
    }
    KvoJson manifest = KvoJson::object();
    manifest["format"] = "korvanto-team-export";
    manifest["version"] = 2;
    manifest["appVersion"] = "mirel-native";
    manifest["transferMode"] = "merge";
    manifest["scope"] = plan.selection ? "selection" : "all";
    manifest["exportedAt"] = kvoToUtf8(exportedAt);
    manifest["teamCount"] = plan.teamCount();
    manifest["teamIds"] = std::move(teamIds);
    manifest["fileCount"] = plan.fileCount();
    manifest["missing"] = std::move(missing);
    manifest["mediaBytes"] = plan.mediaBytes;
    return manifest;
}

QList<KvoZipWriteEntry> kvoTeamPackageEntries(const KvoTeamPackagePlan& plan, const QString& exportedAt) {
    QList<KvoZipWriteEntry> entries{
        {QStringLiteral("manifest.json"), kvoJsonIndented(kvoTeamPackageManifest(plan, exportedAt))},
        {QStringLiteral("studio_config.json"), kvoJsonIndented(plan.state)},
        {QStringLiteral("teams.json"), kvoJsonIndented(plan.teams)},
    };
    for (const QString& path : plan.mediaPaths) {
        if (kvoIsExportableMediaPath(path)) {
            const QString name = QStringLiteral("library/") + path;
            // The content stays empty and the source path is given instead, so no media file is
            // read into memory here.
            entries.append({name, {}, plan.mediaFiles.value(path), kvoZipStoresUncompressed(name)});
        }
    }
    return entries;
}

QString kvoTeamPackageFileName(const KvoTeamPackagePlan& plan, bool idsGiven, const QString& stamp) {
    // The team's name is used only when the caller gave ids and exactly one team was found, as in
    // Korvanto_Team_Adler_ plus the stamp. A full export that happens to hold one team keeps the
    // general name.
    if (idsGiven && plan.teamCount() == 1) {
        const KvoJson& team = plan.teams[0];
        QString name = kvoReadText(kvoField(team, "name")).trimmed();
        if (name.isEmpty()) {
            name = kvoReadText(kvoField(team, "id")).trimmed();
        }
        return QStringLiteral("Korvanto_Team_") +
               kvoSafeFilePart(name.isEmpty() ? QStringLiteral("Team") : name) + QLatin1Char('_') + stamp +
               QStringLiteral(".zip");
    }
    return QStringLiteral("Korvanto_Teams_") + stamp + QStringLiteral(".zip");
}
