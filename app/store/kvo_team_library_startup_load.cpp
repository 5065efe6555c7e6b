// The start-up load: hand-over, state file with restore, preference copy, legacy places; and the
// one-time move of old data out of the temporary folder.
#include "kvo_team_library.h"
#include "util/kvo_task_failure.h"

#include "kvo_local_state_files.h"
#include "kvo_local_state_restore.h"
#include "kvo_paths.h"
#include "kvo_store_error.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team_id.h"
#include "model/kvo_team_modified_marker.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <utility>

namespace {

// Brings the stored teams into the library at start and copies data folders from an old place to
// the present one. loadLocalState tries its sources in a fixed order, and what it takes goes
// through applyStateData. The disk source is checked by loadLocalStateFromDiskWithRestore, which
// falls back to the backups that findLocalRestoreData picks and writes the chosen one back as the
// state file. migrateWindowsTempStorage fills the same data folder, so a load sees the copied
// files only if the migration ran before it.
const QString kvoPendingImportKey = QStringLiteral("kvo_pending_standalone_team_import");
const QString kvoLocalPlayerStateKey = QStringLiteral("kvo_local_player_state");

// Parses a stored text as a JSON object or fails with the given message.
KvoJson decodeObject(const QByteArray& bytes, const QString& notAnObject) {
    // Text that does not parse fails with the parser's own message; valid JSON of another kind,
    // such as an array, fails with the caller's.
    KvoJsonResult parsed = kvoParseJson(bytes);
    if (!parsed.ok()) {
        throw KvoStoreError(parsed.error);
    }
    if (!parsed.value->is_object()) {
        throw KvoStoreError(notAnObject);
    }
    return std::move(*parsed.value);
}

} // namespace

// A state file or preference copy that gives nothing usable lets the load go on to the next
// source. A decoded hand-over ends the load even when storing it fails, so older teams from the
// later sources do not replace it.
QCoro::Task<> KvoTeamLibrary::loadLocalState() {
    // The state file is read and may be rewritten below: a save whose files are being written
    // finishes first (the worker and this thread never write the same file at once).
    m_localStateWriter.finishAll();
    // The shared flag outlives this object. It is read after the awaited save in step 3, where
    // members may no longer be touched if the object is gone.
    const std::shared_ptr<bool> alive = m_alive;
    // 1. A hand-over of teams prepared in the remote role.
    const std::optional<QString> pendingText = m_preferences.getString(kvoPendingImportKey);
    if (std::optional<KvoJson> pending = decodePendingStandaloneTeamImport(pendingText)) {
        // The teams were another device's: markers from a clock far ahead are taken as now, and a
        // team without id or name gets one, before anything is written.
        *pending = kvoStateMapWithinLead(*pending, kvoNowMarker(m_clock));
        // The reference is taken after the map was replaced above, so the added ids and names land
        // in the very map that is written and applied below.
        KvoJson& handedTeams = (*pending)["teams"];
        kvoGiveTeamsIds(handedTeams, [this]() { return newTeamId(); });
        for (KvoJson& team : handedTeams) {
            kvoNameUnnamedIncomingTeam(team);
        }
        try {
            const QString stateFile = localConfigFile();
            const QString folder = QFileInfo(stateFile).absolutePath();
            if (!QDir().mkpath(folder)) {
                throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
            }
            // The library from before the hand-over is kept in a timestamped copy: .bak1 holds it
            // too, but the saves that follow the hand-over rotate it away at once.
            if (QFileInfo::exists(stateFile)) {
                // Forced, because the two-minute gap between timestamped copies could otherwise
                // skip this one. It has to come before the rotation and the write, while the state
                // file still holds the old library.
                maybeCreateLocalTimestampBackup(stateFile, true);
            }
            // Rotating before the write puts the old state into .bak1; the other way round it
            // would be the handed-over one.
            rotateLocalConfigBackups(stateFile);
            writeLocalConfigAtomic(stateFile, *pending);
            applyStateData(*pending, QStringLiteral("Team-Übernahme"));
            // The preference copy is replaced too, or step 3 could later bring back the library
            // from before the hand-over. The pending key is removed only after both writes, so a
            // failure in either leaves it for the next start.
            if (!m_preferences.setString(kvoLocalPlayerStateKey,
                                         QString::fromUtf8(kvoJsonCompact(*pending)))) {
                throw KvoStoreError(m_preferences.lastError());
            }
            // A newer hand-over written meanwhile stays for the next start.
            if (m_preferences.getString(kvoPendingImportKey) == pendingText &&
                !m_preferences.remove(kvoPendingImportKey)) {
                throw KvoStoreError(m_preferences.lastError());
            }
        } catch (const std::exception& error) {
            m_host->libraryAppendLog(
                QStringLiteral("Team-Übernahme konnte nicht dauerhaft gespeichert werden: ") +
                kvoErrorText(error));
            // The teams are still used in this run, although they could not be stored completely.
            // If the failure came after the first applyStateData, this applies the same map again
            // under the pending label.
            applyStateData(*pending, QStringLiteral("Team-Übernahme ausstehend"));
        }
        co_return;
    }

    // 2. The state file, restored from a backup when needed.
    if (const std::optional<KvoJson> fromDisk = loadLocalStateFromDiskWithRestore()) {
        applyStateData(*fromDisk, QStringLiteral("Lokal"));
        co_return;
    }

    // 3. The preference copy of the payload.
    const QString stored = m_preferences.getString(kvoLocalPlayerStateKey).value_or(QString());
    // A missing entry and a blank one are treated alike: neither is parsed nor logged as an error.
    if (!stored.trimmed().isEmpty()) {
        try {
            const KvoJson map =
                decodeObject(stored.toUtf8(), QStringLiteral("Ungueltiger lokaler App-Stand"));
            // An object without a teams array is not an error here; the load goes on to step 4
            // without a log line.
            if (kvoField(map, "teams").is_array()) {
                applyStateData(map, QStringLiteral("Lokal"));
                // The state file gave nothing usable, so the state just applied is written to disk
                // at once, together with a timestamped copy.
                co_await saveLocalState(true);
                co_return;
            }
        } catch (const std::exception& error) {
            if (!*alive) {
                co_return; // the save ended with this object
            }
            m_host->libraryAppendLog(QStringLiteral("Lokaler App-Stand konnte nicht geladen werden: ") +
                                     kvoErrorText(error));
        }
    }

    // 4. A state file of an older installation.
    if (const std::optional<QString> legacy = findConfigFile()) {
        try {
            QFile file(*legacy);
            if (!file.open(QIODevice::ReadOnly)) {
                throw KvoStoreError(file.errorString());
            }
            const KvoJson map = decodeObject(file.readAll(), QStringLiteral("Ungueltige studio_config.json"));
            applyStateData(map, QStringLiteral("Lokal"));
        } catch (const std::exception& error) {
            if (!m_host->libraryMounted()) {
                co_return;
            }
            // This status means a file was found but could not be loaded; the branch below reports
            // that none was found.
            m_teamDataStatus = QStringLiteral("Teamdaten fehlerhaft");
            m_host->libraryRebuild();
            m_host->libraryAppendLog(QStringLiteral("Teamdaten konnten nicht geladen werden: ") +
                                     kvoErrorText(error));
        }
    } else if (m_host->libraryMounted()) {
        m_teamDataStatus = QStringLiteral("Keine Teamdaten gefunden");
        m_host->libraryRebuild();
    }
}

// Returns nothing both when no source has usable teams and when the check itself fails. The caller
// then goes on to the preference copy.
std::optional<KvoJson> KvoTeamLibrary::loadLocalStateFromDiskWithRestore() {
    try {
        const QString stateFile = localConfigFile();
        const std::optional<KvoJson> current = safeReadLocalConfig(stateFile);
        if (kvoLocalStateHasUsableTeams(current)) {
            return current;
        }
        // Only a file that was read but has no usable teams is logged here. A missing or
        // unreadable one arrives as an empty value and goes to the backup search without this
        // line.
        if (current) {
            m_host->libraryAppendLog(
                QStringLiteral("Lokale Config ohne nutzbare Teams erkannt. Suche Backup..."));
        }
        std::optional<std::pair<KvoJson, QString>> found = findLocalRestoreData();
        if (!found) {
            return std::nullopt;
        }
        if (QFileInfo::exists(stateFile)) {
            // The file about to be overwritten is first copied under a timestamped name, so its
            // content can still be examined after the restore.
            const QString broken = QFileInfo(stateFile).absolutePath() +
                                   QStringLiteral("/studio_config.broken.") + backupTimestamp() +
                                   QStringLiteral(".json");
            try {
                kvoCopyFileReplacing(stateFile, broken);
            } catch (const KvoStoreError&) {
                // The restore matters more than the copy of the damaged file.
            }
        }
        // Writing the backup's content into the state file lets the next start read it directly,
        // without another search.
        writeLocalConfigAtomic(stateFile, found->first);
        m_host->libraryAppendLog(QStringLiteral("Lokale Config aus Backup wiederhergestellt: ") +
                                 QFileInfo(found->second).fileName());
        return std::move(found->first);
    } catch (const std::exception& error) {
        m_host->libraryAppendLog(QStringLiteral("Lokale Config konnte nicht geprüft werden: ") +
                                 kvoErrorText(error));
        return std::nullopt;
    }
}

// Gathers .bak1, .bak2 and the timestamped copies with their modification times and returns the
// first usable one in the order kvoRestoreCandidateOrder gives. The path goes with the content
// because the caller names the file in its log.
std::optional<std::pair<KvoJson, QString>> KvoTeamLibrary::findLocalRestoreData() {
    const QString stateFile = localConfigFile();
    std::vector<KvoRestoreCandidate> candidates;
    for (const QString& path : {stateFile + QStringLiteral(".bak1"), stateFile + QStringLiteral(".bak2")}) {
        candidates.push_back({path, kvoFileModifiedMs(path)});
    }
    for (const KvoFileStamp& backup :
         kvoListTimestampBackups(QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups"))) {
        candidates.push_back({backup.path, backup.modifiedMs});
    }
    for (const QString& path : kvoRestoreCandidateOrder(std::move(candidates))) {
        // Files are read one at a time until one fits. A missing or damaged candidate, or one
        // without usable teams, is passed over and does not end the search.
        std::optional<KvoJson> content = safeReadLocalConfig(path);
        if (kvoLocalStateHasUsableTeams(content)) {
            return std::make_pair(std::move(*content), path);
        }
    }
    return std::nullopt;
}

// A missing file, invalid JSON and JSON that is not an object all give an empty result without a
// log line, so callers cannot tell them apart. Whether the teams are usable is for the caller to
// check.
std::optional<KvoJson> KvoTeamLibrary::safeReadLocalConfig(const QString& file) const {
    if (!QFileInfo(file).isFile()) {
        return std::nullopt;
    }
    KvoJsonResult parsed = kvoReadJsonFile(file);
    // The order matters: the value is looked at only once parsing is known to have succeeded.
    if (!parsed.ok() || !parsed.value->is_object()) {
        return std::nullopt;
    }
    return std::move(*parsed.value);
}

// Returns the first candidate that exists as a file, without reading it; the caller deals with bad
// content.
std::optional<QString> KvoTeamLibrary::findConfigFile() const {
    const QString workingDir = QDir::currentPath();
    const QString programDir = QCoreApplication::applicationDirPath();
    const std::optional<QString> known = m_host->libraryRuntimeDir();
    // A runtime folder the host already knows is taken as it is; the search runs only when there
    // is none.
    const std::optional<QString> runtimeDir = known ? known : kvoFindRuntimeDir(programDir, workingDir);
    for (const QString& candidate : kvoLegacyConfigCandidates(workingDir, programDir, runtimeDir)) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The marker file makes this a one-time step. It is written last, so an exception on the way
// leaves it out and the next call tries again.
void KvoTeamLibrary::migrateWindowsTempStorage() {
    const QString root = kvoDataRoot();
    const QString marker = root + QStringLiteral("/.storage-v1-migrated");
    if (QFileInfo::exists(marker)) {
        return;
    }
    try {
        if (!QDir().mkpath(root)) {
            throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + root);
        }
        const QString temp = QDir::tempPath();
        const QString oldData = temp + QStringLiteral("/korvanto_data");
        // The first target is the folder localDataDir() names, so the state file and its backups
        // are looked for there afterwards.
        const std::pair<QString, QString> moves[] = {
            {oldData, root + QStringLiteral("/data")},
            {temp + QStringLiteral("/korvanto_library"), root + QStringLiteral("/library")},
        };
        for (const auto& [source, target] : moves) {
            // Other users share the temporary folder: what they could have put there is not taken.
            if (kvoTempStorageFolderTrust(source) == KvoTempFolderTrust::untrusted) {
                m_host->libraryAppendLog(
                    QStringLiteral("Windows-Datenmigration übersprungen (Ordner gehört nicht diesem "
                                   "Benutzer oder ist für andere beschreibbar): ") +
                    source);
                // Skipping one folder does not hold up the other. The marker is still written at
                // the end, so the skipped folder is not tried again.
                continue;
            }
            copyWindowsStorageDirectory(source, target);
        }
        // Comes after the copy loop: if a copy throws, the stored archive paths are left naming
        // the old folder.
        rewriteSeasonArchivePaths(oldData);
        kvoWriteFileAtomic(marker, kvoIsoFromMicros(m_clock.nowMicros()).toUtf8());
    } catch (const std::exception& error) {
        m_host->libraryAppendLog(QStringLiteral("Windows-Datenmigration fehlgeschlagen: ") +
                                 kvoErrorText(error));
    }
}

// Failures are logged and end the method without an exception, so the caller still reaches its
// marker.
void KvoTeamLibrary::rewriteSeasonArchivePaths(const QString& oldDataFolder) {
    // The move does not hang on the index: an index that cannot be rewritten stays as it is.
    const QString key = QStringLiteral("kvo_season_archives");
    const QString archives = m_preferences.getString(key).value_or(QString());
    if (archives.trimmed().isEmpty()) {
        return;
    }
    const QString failure = QStringLiteral("Saisonarchiv-Pfade konnten nicht umgeschrieben werden: ");
    const KvoJsonResult parsed = kvoParseJson(archives.toUtf8());
    if (!parsed.ok()) {
        m_host->libraryAppendLog(failure + parsed.error);
        return;
    }
    // Both folders are cleaned first, which gives them forward slashes and no doubled separators,
    // so they are passed on in one uniform form.
    const KvoJson rewritten =
        replaceStoragePath(*parsed.value, QDir::cleanPath(oldDataFolder), QDir::cleanPath(localDataDir()));
    if (!m_preferences.setString(key, QString::fromUtf8(kvoJsonCompact(rewritten)))) {
        m_host->libraryAppendLog(failure + m_preferences.lastError());
    }
}

void KvoTeamLibrary::copyWindowsStorageDirectory(const QString& sourceFolder, const QString& targetFolder) {
    kvoCopyStorageDirectory(sourceFolder, targetFolder);
}

// The given value stays untouched; the caller gets a new one and stores it itself.
KvoJson KvoTeamLibrary::replaceStoragePath(const KvoJson& value, const QString& oldFolder,
                                           const QString& newFolder) const {
    return kvoReplaceStoragePath(value, oldFolder, newFolder);
}
