// The start-up load: hand-over, state file with restore, preference copy, legacy places; and the
// one-time move of old data out of the temporary folder.
#include "main/desktop_page_state.h"
#include "util/kvo_task_failure.h"

#include "kvo_local_state_files.h"
#include "kvo_local_state_restore.h"
#include "kvo_paths.h"
#include "kvo_store_error.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

const QString kvoPendingImportKey = QStringLiteral("kvo_pending_standalone_team_import");
const QString kvoLocalPlayerStateKey = QStringLiteral("kvo_local_player_state");

// Parses a stored text as a JSON object or fails with the given message.
KvoJson decodeObject(const QByteArray& bytes, const QString& notAnObject) {
    // Both failures are thrown as KvoStoreError, so a caller handles bad JSON and a wrong
    // top-level type in one catch. The value may be dereferenced only after ok() has been tested.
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

// Tries four sources in falling priority and stops at the first that delivers. A source that
// yields nothing usable falls through to the next; a pending hand-over ends the load even when
// storing it fails, so that older data does not replace the new teams.
QCoro::Task<> KorvantoDesktopPageState::_loadLocalState() {
    // The state file is read and may be rewritten below: a save whose files are being written
    // finishes first (the worker and this thread never write the same file at once).
    _localStateWriter.finishAll();
    // 1. A hand-over of teams prepared in the remote role.
    const std::optional<QString> pendingText = m_preferences.getString(kvoPendingImportKey);
    if (const std::optional<KvoJson> pending = decodePendingStandaloneTeamImport(pendingText)) {
        try {
            // The order of the steps below makes the hand-over repeatable: the pending key is
            // removed last, so an exception at an earlier step leaves it in the preferences and
            // the next start tries again.
            const QString stateFile = _localConfigFile();
            const QString folder = QFileInfo(stateFile).absolutePath();
            if (!QDir().mkpath(folder)) {
                throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
            }
            // The library from before the hand-over is kept in a timestamped copy: .bak1 holds it
            // too, but the saves that follow the hand-over rotate it away at once.
            if (QFileInfo::exists(stateFile)) {
                _maybeCreateLocalTimestampBackup(stateFile, true);
            }
            // Rotation has to come before the write, because it moves the present state file into
            // the backup chain before the new content takes its place.
            _rotateLocalConfigBackups(stateFile);
            _writeLocalConfigAtomic(stateFile, *pending);
            _applyStateData(*pending, QStringLiteral("Team-Übernahme"));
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
            _appendLog(QStringLiteral("Team-Übernahme konnte nicht dauerhaft gespeichert werden: ") +
                       kvoErrorText(error));
            // The teams are shown in this session even though they could not be stored completely.
            // If the exception came after the first _applyStateData, the same data is simply
            // applied a second time under the other label.
            _applyStateData(*pending, QStringLiteral("Team-Übernahme ausstehend"));
        }
        co_return;
    }

    // 2. The state file, restored from a backup when needed.
    if (const std::optional<KvoJson> fromDisk = _loadLocalStateFromDiskWithRestore()) {
        _applyStateData(*fromDisk, QStringLiteral("Lokal"));
        co_return;
    }

    // 3. The preference copy of the payload.
    const QString stored = m_preferences.getString(kvoLocalPlayerStateKey).value_or(QString());
    if (!stored.trimmed().isEmpty()) {
        try {
            const KvoJson map =
                decodeObject(stored.toUtf8(), QStringLiteral("Ungueltiger lokaler App-Stand"));
            // Only the presence of a teams array is required here, so an empty array is accepted
            // too. Anything else falls through to the older state file without a log entry.
            if (kvoField(map, "teams").is_array()) {
                _applyStateData(map, QStringLiteral("Lokal"));
                // This point is reached only when neither the state file nor its backups gave
                // usable teams. Saving at once writes the state out again instead of leaving the
                // preference copy as its only source.
                co_await _saveLocalState(true);
                co_return;
            }
        } catch (const std::exception& error) {
            _appendLog(QStringLiteral("Lokaler App-Stand konnte nicht geladen werden: ") +
                       kvoErrorText(error));
        }
    }

    // 4. A state file of an older installation.
    if (const std::optional<QString> legacy = _findConfigFile()) {
        try {
            QFile file(*legacy);
            if (!file.open(QIODevice::ReadOnly)) {
                throw KvoStoreError(file.errorString());
            }
            // An object is enough at this step; unlike for the preference copy, no teams array is
            // demanded before the data is applied.
            const KvoJson map = decodeObject(file.readAll(), QStringLiteral("Ungueltige studio_config.json"));
            _applyStateData(map, QStringLiteral("Lokal"));
        } catch (const std::exception& error) {
            // Without a mounted page there is no status to show, so the method ends before the
            // status, the rebuild and the log entry.
            if (!_mounted) {
                co_return;
            }
            _teamDataStatus = QStringLiteral("Teamdaten fehlerhaft");
            _requestRebuild();
            _appendLog(QStringLiteral("Teamdaten konnten nicht geladen werden: ") + kvoErrorText(error));
        }
    } else if (_mounted) {
        _teamDataStatus = QStringLiteral("Keine Teamdaten gefunden");
        _requestRebuild();
    }
}

// Returns the state file's content when it has usable teams. Otherwise it looks for a usable
// backup, writes that back as the state file and returns it. std::nullopt tells _loadLocalState to
// go on with the preference copy.
std::optional<KvoJson> KorvantoDesktopPageState::_loadLocalStateFromDiskWithRestore() {
    try {
        const QString stateFile = _localConfigFile();
        const std::optional<KvoJson> current = _safeReadLocalConfig(stateFile);
        if (kvoLocalStateHasUsableTeams(current)) {
            return current;
        }
        // Only a file that parsed as an object but lacks usable teams is reported. A missing or
        // unreadable file comes back as std::nullopt and goes to the backup search without this
        // message.
        if (current) {
            _appendLog(QStringLiteral("Lokale Config ohne nutzbare Teams erkannt. Suche Backup..."));
        }
        std::optional<std::pair<KvoJson, QString>> found = _findLocalRestoreData();
        // With no usable backup the state file is left exactly as it was found; it is copied aside
        // and overwritten only when there is a replacement.
        if (!found) {
            return std::nullopt;
        }
        if (QFileInfo::exists(stateFile)) {
            // The damaged file is kept beside the state file under a name with the time in it, for
            // example studio_config.broken.<timestamp>.json. The copy must be made before the
            // write below replaces the content.
            const QString broken = QFileInfo(stateFile).absolutePath() +
                                   QStringLiteral("/studio_config.broken.") + _backupTimestamp() +
                                   QStringLiteral(".json");
            try {
                kvoCopyFileReplacing(stateFile, broken);
            } catch (const KvoStoreError&) {
                // The restore matters more than the copy of the damaged file.
            }
        }
        // The backup becomes the state file before it is returned, so the next start finds usable
        // teams there directly and need not search again.
        _writeLocalConfigAtomic(stateFile, found->first);
        _appendLog(QStringLiteral("Lokale Config aus Backup wiederhergestellt: ") +
                   QFileInfo(found->second).fileName());
        return std::move(found->first);
    } catch (const std::exception& error) {
        // Every std::exception in the check, the search or the write ends as "nothing found",
        // which keeps the start-up load running with its remaining sources.
        _appendLog(QStringLiteral("Lokale Config konnte nicht geprüft werden: ") + kvoErrorText(error));
        return std::nullopt;
    }
}

// Gathers the two rotated copies and the timestamped ones into one list, lets
// kvoRestoreCandidateOrder sort them by path and modification time, and returns the first whose
// teams are usable together with its path.
std::optional<std::pair<KvoJson, QString>> KorvantoDesktopPageState::_findLocalRestoreData() {
    const QString stateFile = _localConfigFile();
    std::vector<KvoRestoreCandidate> candidates;
    for (const QString& path : {stateFile + QStringLiteral(".bak1"), stateFile + QStringLiteral(".bak2")}) {
        // The rotated copies are listed without asking whether they exist. A missing one is weeded
        // out later, when _safeReadLocalConfig returns std::nullopt for it.
        candidates.push_back({path, kvoFileModifiedMs(path)});
    }
    for (const KvoFileStamp& backup :
         kvoListTimestampBackups(QFileInfo(stateFile).absolutePath() + QStringLiteral("/backups"))) {
        candidates.push_back({backup.path, backup.modifiedMs});
    }
    for (const QString& path : kvoRestoreCandidateOrder(std::move(candidates))) {
        // Candidates are read one at a time in order, so reading stops at the first usable backup
        // and the later files are not opened.
        std::optional<KvoJson> content = _safeReadLocalConfig(path);
        if (kvoLocalStateHasUsableTeams(content)) {
            return std::make_pair(std::move(*content), path);
        }
    }
    return std::nullopt;
}

// Folds a missing file, a folder of that name, broken JSON and a top level that is not an object
// into std::nullopt. It neither logs nor changes anything, which lets the restore search try it on
// one candidate after another.
std::optional<KvoJson> KorvantoDesktopPageState::_safeReadLocalConfig(const QString& file) const {
    if (!QFileInfo(file).isFile()) {
        return std::nullopt;
    }
    KvoJsonResult parsed = kvoReadJsonFile(file);
    if (!parsed.ok() || !parsed.value->is_object()) {
        return std::nullopt;
    }
    return std::move(*parsed.value);
}

std::optional<QString> KorvantoDesktopPageState::_findConfigFile() const {
    const QString workingDir = QDir::currentPath();
    const QString programDir = QCoreApplication::applicationDirPath();
    // A runtime folder already known to the page wins over a new search. The method is const, so a
    // folder found here is used for this call only and not remembered.
    const std::optional<QString> runtimeDir =
        _runtimeDir ? _runtimeDir : kvoFindRuntimeDir(programDir, workingDir);
    // The order of the candidate list decides: the first path that is a regular file is taken,
    // even if a later candidate exists as well.
    for (const QString& candidate : kvoLegacyConfigCandidates(workingDir, programDir, runtimeDir)) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs until the marker file exists in the data root. The marker is written last, so an exception
// while creating the root or copying a folder leaves it out and the next call starts over; the
// copy must therefore cope with a target that is already partly filled.
void KorvantoDesktopPageState::_migrateWindowsTempStorage() {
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
        // Each pair is source and target: korvanto_data in the temporary folder goes to data below
        // the root, korvanto_library goes to library.
        const std::pair<QString, QString> moves[] = {
            {oldData, root + QStringLiteral("/data")},
            {temp + QStringLiteral("/korvanto_library"), root + QStringLiteral("/library")},
        };
        for (const auto& [source, target] : moves) {
            // Other users share the temporary folder: what they could have put there is not taken.
            if (kvoTempStorageFolderTrust(source) == KvoTempFolderTrust::untrusted) {
                _appendLog(QStringLiteral("Windows-Datenmigration übersprungen (Ordner gehört nicht diesem "
                                          "Benutzer oder ist für andere beschreibbar): ") +
                           source);
                // Skips just this pair. The other folder is still considered, and the marker is
                // still written at the end, so a skipped folder is not looked at again on later
                // starts.
                continue;
            }
            _copyWindowsStorageDirectory(source, target);
        }
        // Comes after the copying so that the rewritten index names places that have already been
        // filled. Its own failures are logged inside and do not hold back the marker.
        _rewriteSeasonArchivePaths(oldData);
        kvoWriteFileAtomic(marker, kvoIsoFromMicros(m_clock.nowMicros()).toUtf8());
    } catch (const std::exception& error) {
        _appendLog(QStringLiteral("Windows-Datenmigration fehlgeschlagen: ") + kvoErrorText(error));
    }
}

void KorvantoDesktopPageState::_rewriteSeasonArchivePaths(const QString& oldDataFolder) {
    // The move does not hang on the index: an index that cannot be rewritten stays as it is.
    const QString key = QStringLiteral("kvo_season_archives");
    // An absent or blank index means there are no archive paths to change, and nothing is written
    // back.
    const QString archives = m_preferences.getString(key).value_or(QString());
    if (archives.trimmed().isEmpty()) {
        return;
    }
    const QString failure = QStringLiteral("Saisonarchiv-Pfade konnten nicht umgeschrieben werden: ");
    const KvoJsonResult parsed = kvoParseJson(archives.toUtf8());
    if (!parsed.ok()) {
        _appendLog(failure + parsed.error);
        return;
    }
    // Both folders go through cleanPath so that they are compared and inserted in one spelling:
    // "/tmp//korvanto_data" becomes "/tmp/korvanto_data". Without this, a doubled slash could keep
    // an old path from matching.
    const KvoJson rewritten =
        _replaceStoragePath(*parsed.value, QDir::cleanPath(oldDataFolder), QDir::cleanPath(_localDataDir()));
    if (!m_preferences.setString(key, QString::fromUtf8(kvoJsonCompact(rewritten)))) {
        _appendLog(failure + m_preferences.lastError());
    }
}

void KorvantoDesktopPageState::_copyWindowsStorageDirectory(const QString& sourceFolder,
                                                            const QString& targetFolder) {
    kvoCopyStorageDirectory(sourceFolder, targetFolder);
}

KvoJson KorvantoDesktopPageState::_replaceStoragePath(const KvoJson& value, const QString& oldFolder,
                                                      const QString& newFolder) const {
    return kvoReplaceStoragePath(value, oldFolder, newFolder);
}
