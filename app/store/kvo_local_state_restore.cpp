/*
 * Decides at start-up which stored state can be used and where to look for it, and carries old
 * data over to a new folder. The checks of state and hand-over read parsed JSON and answer with a
 * yes or no or with the map itself; the candidate lists are plain paths in the order to try. For a
 * data move, kvoTempStorageFolderTrust judges a source folder, kvoCopyStorageDirectory copies the
 * tree, and kvoReplaceStoragePath adapts the paths inside the state. The functions share no state,
 * so each can be called on its own.
 */
#include "kvo_local_state_restore.h"

#include "kvo_local_state_files.h"
#include "kvo_store_error.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool nonBlankText(const KvoJson& map, const char* key) {
    return !kvoReadText(kvoField(map, key)).trimmed().isEmpty();
}

} // namespace

bool kvoLocalStateHasUsableTeams(const std::optional<KvoJson>& map) {
    if (!map) {
        return false;
    }
    const KvoJson& teams = kvoField(*map, "teams");
    if (!teams.is_array()) {
        return false;
    }
    // An empty list is a valid state with no teams yet, unlike a missing or mistyped "teams",
    // which is refused above.
    if (teams.empty()) {
        return true;
    }
    // One entry with content is enough. A list holding just {"name": " ", "segments": []} fails,
    // since the name is trimmed to nothing; adding a second team with a czTrack makes the whole
    // list usable.
    return std::any_of(teams.begin(), teams.end(), [](const KvoJson& team) {
        if (!team.is_object()) {
            return false;
        }
        const KvoJson& segments = kvoField(team, "segments");
        return nonBlankText(team, "track") || nonBlankText(team, "czTrack") || nonBlankText(team, "name") ||
               (segments.is_array() && !segments.empty());
    });
}

std::optional<KvoJson> decodePendingStandaloneTeamImport(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    KvoJsonResult parsed = kvoParseJson(text->toUtf8());
    if (!parsed.ok() || !parsed.value->is_object()) {
        return std::nullopt;
    }
    const KvoJson& teams = kvoField(*parsed.value, "teams");
    if (!teams.is_array() || teams.empty()) {
        return std::nullopt;
    }
    // Stricter than the check for usable teams: a single entry without an id rejects the whole
    // hand-over, so no part of it is taken.
    for (const KvoJson& team : teams) {
        if (!team.is_object() || kvoReadText(kvoField(team, "id")).isEmpty()) {
            return std::nullopt;
        }
    }
    return std::move(*parsed.value);
}

QStringList kvoRestoreCandidateOrder(std::vector<KvoRestoreCandidate> candidates) {
    // The sort has to be stable, so that candidates with equal times keep the caller's order.
    // Times 300, none, 500 come out as 500, 300, none, because none counts as 0.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const KvoRestoreCandidate& a, const KvoRestoreCandidate& b) {
                         return a.modifiedMs.value_or(0) > b.modifiedMs.value_or(0);
                     });
    QStringList order;
    for (const KvoRestoreCandidate& candidate : candidates) {
        order << candidate.path;
    }
    return order;
}

QStringList kvoLegacyConfigCandidates(const QString& workingDir, const QString& programDir,
                                      const std::optional<QString>& runtimeDir) {
    QStringList candidates;
    const auto add = [&candidates](const QString& folder) {
        // For a folder /opt/k this gives /opt/k/data/studio_config.json and then
        // /opt/k/../data/studio_config.json. Duplicates are found by comparing the text, so equal
        // working and program folders yield two entries instead of four, while two spellings of
        // one place both stay.
        for (const char* suffix : {"/data/studio_config.json", "/../data/studio_config.json"}) {
            const QString path = folder + QLatin1String(suffix);
            if (!candidates.contains(path)) {
                candidates << path;
            }
        }
    };
    add(workingDir);
    add(programDir);
    if (runtimeDir) {
        const QString path = *runtimeDir + QStringLiteral("/data/studio_config.json");
        if (!candidates.contains(path)) {
            candidates << path;
        }
    }
    return candidates;
}

KvoJson kvoReplaceStoragePath(const KvoJson& value, const QString& oldFolder, const QString& newFolder) {
    if (value.is_string()) {
        const QString text = kvoFromUtf8(value.get_ref<const std::string&>());
        // The cleaned form serves the comparison; a text that does not match is returned as it was
        // stored, not cleaned.
        const QString path = QDir::cleanPath(text);
        const QString oldPath = QDir::cleanPath(oldFolder);
        if (path == oldPath) {
            return kvoToUtf8(QDir::cleanPath(newFolder));
        }
        // The added slash keeps neighbours with the same beginning apart. With /a/lib moved to
        // /b/lib, /a/lib/x.mp3 keeps its tail from position 6 and becomes /b/lib/x.mp3, while
        // /a/lib2/x.mp3 stays.
        if (path.startsWith(oldPath + QLatin1Char('/'))) {
            return kvoToUtf8(QDir::cleanPath(newFolder) + path.mid(oldPath.size()));
        }
        return value;
    }
    if (value.is_array()) {
        KvoJson list = KvoJson::array();
        for (const KvoJson& item : value) {
            list.push_back(kvoReplaceStoragePath(item, oldFolder, newFolder));
        }
        return list;
    }
    if (value.is_object()) {
        KvoJson map = KvoJson::object();
        // Keys are kept as they are, even one that looks like a path; the rewrite reaches values
        // alone.
        for (const auto& item : value.items()) {
            map[item.key()] = kvoReplaceStoragePath(item.value(), oldFolder, newFolder);
        }
        return map;
    }
    return value;
}

void kvoCopyStorageDirectory(const QString& sourceFolder, const QString& targetFolder) {
    const QDir source(sourceFolder);
    if (!source.exists()) {
        return;
    }
    if (!QDir().mkpath(targetFolder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + targetFolder);
    }
    QDirIterator it(sourceFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo entry(path);
        const QString target = targetFolder + QLatin1Char('/') + source.relativeFilePath(path);
        // Tested before isDir and isFile, since those follow a link and would report its target.
        // The iterator does not descend into linked folders either.
        if (entry.isSymLink()) {
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkpath(target)) {
                throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + target);
            }
            continue;
        }
        if (!entry.isFile()) {
            continue;
        }
        // Makes the parent here too, so the copy does not depend on the iterator having listed the
        // folder before its files.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") +
                                QFileInfo(target).absolutePath());
        }
        const std::int64_t sourceModified = entry.lastModified().toMSecsSinceEpoch();
        const auto targetModified = kvoFileModifiedMs(target);
        // With equal times, say 2000 and 2000, the file counts as copied already. A target changed
        // later, say 2500, is kept as well, so a repeated run does not overwrite newer work.
        if (targetModified && *targetModified >= sourceModified) {
            continue;
        }
        kvoCopyFileReplacing(path, target);
        // Gives the copy the source's time, which the comparison above relies on in the next run.
        QFile copy(target);
        if (!copy.open(QIODevice::ReadWrite) ||
            !copy.setFileTime(QDateTime::fromMSecsSinceEpoch(sourceModified),
                              QFileDevice::FileModificationTime)) {
            throw KvoStoreError(QFileInfo(target).fileName() + QStringLiteral(": ") + copy.errorString());
        }
    }
}

KvoTempFolderTrust kvoTempStorageFolderTrust(const QString& folder) {
    const QFileInfo info(folder);
    // Comes before exists(), which follows links: a link whose target is gone would otherwise
    // count as missing.
    if (info.isSymLink()) {
        return KvoTempFolderTrust::untrusted;
    }
    if (!info.exists()) {
        return KvoTempFolderTrust::missing;
    }
    if (!info.isDir()) {
        return KvoTempFolderTrust::untrusted;
    }
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid()) {
        return KvoTempFolderTrust::untrusted;
    }
#endif
    // Either write bit is enough to refuse the folder: mode 0755 passes, 0775 does not.
    const QFileDevice::Permissions othersWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return (info.permissions() & othersWrite) ? KvoTempFolderTrust::untrusted : KvoTempFolderTrust::trusted;
}
