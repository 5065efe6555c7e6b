#pragma once

#include "kvo_team_library_host.h"

#include "model/kvo_team.h"
#include "store/kvo_backup_info.h"
#include "store/kvo_directory_listing.h"
#include "store/kvo_local_state_save.h"
#include "store/kvo_preferences.h"
#include "store/kvo_special_folders.h"
#include "store/kvo_team_drafts.h"
#include "util/kvo_clock.h"
#include "util/kvo_coalesced_runs.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"
#include "util/kvo_random.h"
#include "util/kvo_serial_worker.h"
#include "util/kvo_task_chain.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class KvoSaveRetry;
struct KvoTeamCreateResult;

// What the team library takes from outside besides its host.
struct KvoTeamLibraryDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    // Makes the ids of new teams and their first cut.
    KvoRandom& random;
};

// The host's team library: the teams and the current team, the selection of a team or a main
// program, the local state with its coalesced saves (the worker that writes them, the retry of a
// failed save, the timestamped backups), the resolved track references, the training folders and
// the team list's reorder mode. Owned by the page, which reaches it through teamLibrary() and
// answers its questions as its host.
class KvoTeamLibrary : public QObject {
    Q_OBJECT
public:
    KvoTeamLibrary(KvoTeamLibraryDeps deps, std::unique_ptr<KvoTeamLibraryHost> host,
                   QObject* parent = nullptr);
    ~KvoTeamLibrary() override;

    // ---- Teams and the current team ----
    const KvoTeamList& teams() const { return m_teams; }
    // The list itself, to change in place: nothing follows (no save, no state change, nothing published).
    KvoTeamList& editTeams() { return m_teams; }
    void setTeams(KvoTeamList teams) { m_teams = std::move(teams); }
    const std::optional<QString>& currentId() const { return m_currentId; }
    void setCurrentId(std::optional<QString> id) { m_currentId = std::move(id); }
    // The team with the current id, else the first team; none without teams.
    std::optional<KvoTeam> currentTeam() const;
    std::optional<KvoTeam> teamById(const std::optional<QString>& id) const;
    // The status line of the team data ("3 Teams geladen", ...).
    const QString& teamDataStatus() const { return m_teamDataStatus; }
    void setTeamDataStatus(const QString& status) { m_teamDataStatus = status; }
    bool teamReorderMode() const { return m_teamReorderMode; }
    void setTeamReorderMode(bool on) { m_teamReorderMode = on; }

    // ---- Selection (kvo_team_library_selection.cpp) ----
    // The main programs a team offers to choose from.
    static KvoMainProgramList availableMainPrograms(const KvoTeam& team);
    void selectTeam(const QString& teamId);
    void selectMainProgram(const QString& teamId, const QString& programId);
    void applySelectedTeam(const QString& teamId, int token);
    // Counts the selections: only the latest one's delayed work runs.
    int selectionToken() const { return m_teamSelectionToken; }
    // A selection made here that the published current team has not confirmed yet.
    const std::optional<QString>& pendingTeamSelectionId() const { return m_pendingTeamSelectionId; }
    const std::optional<std::int64_t>& pendingTeamSelectionAt() const { return m_pendingTeamSelectionAt; }
    void setPendingTeamSelection(std::optional<QString> id, std::optional<std::int64_t> at);
    // The team became the published current team: a selection that waited for it is done.
    void currentTeamPublished(const QString& teamId);

    // ---- Local state and its saves (kvo_team_library_saves.cpp) ----
    static QString localDataDir();
    static QString localConfigFile();
    KvoJson localStatePayload() const;
    // The payload with the given team list in place of the library's.
    KvoJson localStatePayloadWithTeams(const KvoTeamList& teams) const;
    // What a save writes, taken now (cheap: see KvoLocalStateFields).
    KvoLocalStateFields localStateFields(const KvoTeamList& teams) const;
    // Completes when a save that began after the call has written both copies (or given up).
    QCoro::Task<> saveLocalState(bool forceTimestampBackup = false);
    // Saves like saveLocalState, for a change whose caller answers for it (a remote's command, a
    // pushed state, an import): fails with KvoStoreError when the state file could not be written
    // by the save that holds the caller's changes (nor by a later one).
    QCoro::Task<> saveLocalStateOrFail(bool forceTimestampBackup = false);
    // One save of the payload as it stands now.
    QCoro::Task<> saveLocalStateNow();
    // Starts a save that waits for the next turn now and completes when it (and a save under way)
    // is on disk: what the page shows to a peer or a remote is on disk before the answer leaves,
    // so a crash right after cannot take it back.
    QCoro::Task<> writeWaitingLocalSave();
    // Writes every save that waits or runs before it returns, blocking: for the page's end.
    void finishLocalSaves();
    // Waits until the saves under way are written, blocking (the start-up load reads the files).
    void finishSaveWrites() { m_localStateWriter.finishAll(); }
    // The page's disposal: a state whose last save failed gets one more try, then every save is written.
    void disposeSaves();
    // The file steps below run inside the chained save and throw KvoStoreError on failure.
    void maybeCreateLocalTimestampBackup(const QString& stateFile, bool force);
    static void trimLocalTimestampBackups(const QString& backupsFolder);
    static void rotateLocalConfigBackups(const QString& stateFile);
    static void writeLocalConfigAtomic(const QString& targetFile, const KvoJson& value);
    QString backupTimestamp(std::optional<std::int64_t> time = std::nullopt) const;
    void refreshBackupInfo();
    const std::optional<KvoBackupInfo>& backupInfo() const { return m_backupInfo; }
    std::int64_t lastTimestampBackupAt() const { return m_lastTimestampBackupAt; }
    // The save machinery's state, for those who wait for it to settle.
    const KvoCoalescedRuns& saveRequests() const { return m_localStateSaves; }
    const KvoTaskChain& saveChain() const { return m_localStateSaveChain; }
    const KvoSerialWorker& saveWriter() const { return m_localStateWriter; }

    // ---- Start-up load, restore and data move (kvo_team_library_startup_load.cpp) ----
    QCoro::Task<> loadLocalState();
    void migrateWindowsTempStorage();

    // ---- Team operations (kvo_team_library_team_operations.cpp) ----
    // The id of a new team: the time in milliseconds and a random part, both in base 36.
    QString newTeamId();
    // Whether the library may take new teams (it is below kvoTeamsMax).
    bool takesNewTeam() const;
    // Stamps the team, replaces it in the team list and saves with a timestamped backup.
    void replaceCurrentTeam(const KvoTeam& team);
    // Create, edit and delete wait while the host's playback refuses team edits.
    QCoro::Task<> createTeamFromCoaches();
    QCoro::Task<> editTeamCategory(KvoTeam team);
    QCoro::Task<> deleteTeamFromCoaches(KvoTeam team);
    void reorderTeams(int oldIndex, int newIndex);
    void toggleTeamReorderMode();

    // ---- Extra-track recovery (kvo_team_library_recovery.cpp) ----
    QCoro::Task<> recoverMissingExtraTracksFromLibrary(std::optional<QString> teamId = std::nullopt);

    // ---- Applying a state map (kvo_team_library_apply_state.cpp) ----
    void applyStateData(const KvoJson& map, const QString& sourceLabel, bool preservePlayback = false);
    // The keys a pushed state holds, each read leniently; true when it held a team list.
    bool applyPushedState(const KvoJson& body);

    // ---- Resolved track references ----
    const KvoOrderedMap<std::optional<QString>>& resolvedFiles() const { return m_libraryFileCache; }
    void rememberResolvedFile(const QString& reference, std::optional<QString> file);
    // The teams' references changed: each is resolved anew.
    void forgetResolvedFiles() { m_libraryFileCache.clear(); }
    // A file that was missing may be back (copied into the library again, a stick plugged in): the
    // recorded misses are looked at again at their next resolution; files found stay cached.
    void lookAgainAtMissedFiles();

    // ---- Library folder and track references (kvo_team_library_folders.cpp) ----
    static QString localLibraryRoot();
    QString relativeTrackPath(const QString& file) const;
    QCoro::Task<std::optional<QString>> resolveLibraryFile(std::optional<QString> reference);
    // The same, at once: the file lookups are quick and the answer is cached.
    std::optional<QString> resolveLibraryFileNow(const QString& reference);
    // The same, but a recorded miss of this reference is looked at again: for the one-off
    // operations that must not miss a file that came back (archives, exports).
    std::optional<QString> resolveLibraryFileAgainNow(const QString& reference);
    // Each copies the picked file into its library folder under a new name and returns the copy;
    // a failing folder or copy throws KvoStoreError.
    QCoro::Task<QString> copyPickedNewTeamTrackToLocalStore(QString pickedPath, QString teamName);
    QCoro::Task<QString> copyPickedMainProgramTrackToLocalStore(QString pickedPath, QString teamName,
                                                                QString programName);
    QCoro::Task<QString> copyPickedExtraTrackToLocalStore(QString pickedPath, QString teamName,
                                                          QString extraTrackName);
    QCoro::Task<QString> copyPickedCadenzoTrackToLocalStore(QString pickedFile, KvoTeam team);
    // Whether a file may be served to remotes and peers: inside the library or the runtime folder,
    // with a media extension.
    bool mayServeFile(const QString& path) const;
    // The known runtime folder, else the result of one search (not stored).
    std::optional<QString> runtimeDirOrSearch() const;

    // ---- Training and count-track folders (kvo_team_library_folders.cpp) ----
    QCoro::Task<QStringList> findSpecialTracks(QString kind);
    QCoro::Task<> pickSpecialFolder(QString kind);
    QCoro::Task<> resetSpecialFolder(QString kind);
    QCoro::Task<QList<KvoCadenzoTrackEntry>> listCadenzoFiles(QString folder);
    const QString& specialTabataFolder() const { return m_specialTabataFolder; }
    const QString& specialSallyFolder() const { return m_specialSallyFolder; }
    void setSpecialTabataFolder(const QString& folder) { m_specialTabataFolder = folder; }
    void setSpecialSallyFolder(const QString& folder) { m_specialSallyFolder = folder; }
    // Lists folders for the library operations; the file system's lister unless a test sets one.
    const KvoDirectoryLister& directoryLister() const { return m_listDirectory; }
    void setDirectoryLister(KvoDirectoryLister lister) { m_listDirectory = std::move(lister); }

    KvoTeamLibraryHost& host() const { return *m_host; }

private:
    std::optional<KvoJson> loadLocalStateFromDiskWithRestore();
    std::optional<std::pair<KvoJson, QString>> findLocalRestoreData();
    std::optional<KvoJson> safeReadLocalConfig(const QString& file) const;
    std::optional<QString> findConfigFile() const;
    void copyWindowsStorageDirectory(const QString& sourceFolder, const QString& targetFolder);
    // Points the season archive index from the old data folder to the new one; logs what fails.
    void rewriteSeasonArchivePaths(const QString& oldDataFolder);
    KvoJson replaceStoragePath(const KvoJson& value, const QString& oldFolder,
                               const QString& newFolder) const;
    QCoro::Task<KvoExtraTrackList> resolveExtraTrackDrafts(QString teamName,
                                                           QList<KvoExtraTrackDraft> drafts);
    QCoro::Task<KvoMainProgramList> resolveMainProgramDrafts(KvoTeam team, QString teamName,
                                                             QList<KvoMainProgramDraft> drafts);
    // Moves the files of extra tracks an edit removed out of the team's extra-track folders.
    QCoro::Task<> setAsideRemovedExtraTracks(KvoTeam before, KvoTeam after);
    QCoro::Task<KvoTeam> teamWithRecoveredExtraTracks(KvoTeam team);
    // Throws KvoTooManyTeamsError when the library takes no new team.
    void refuseNewTeamPastCap() const;
    // Adds the team of the create dialog with its copied tracks and makes it the current one.
    void appendCreatedTeam(const KvoTeamCreateResult& result, const QString& track,
                           const KvoExtraTrackList& extraTracks);
    QCoro::Task<KvoExtraTrackList> discoverExtraTracksForTeam(KvoTeam team);
    // The configured folder of the training kind ("tabata" or "sally").
    QString& specialFolderOf(const QString& kind);
    QCoro::Task<> saveLocalStateToDisk(std::shared_ptr<KvoLocalStateSaveJob> job);
    QCoro::Task<> saveLocalStateToDiskNow(std::shared_ptr<KvoLocalStateSaveJob> job);

    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoRandom& m_random;
    std::unique_ptr<KvoTeamLibraryHost> m_host;

    KvoTeamList m_teams{};
    std::optional<QString> m_currentId{};
    int m_teamSelectionToken = 0;
    std::optional<QString> m_pendingTeamSelectionId{};
    std::optional<std::int64_t> m_pendingTeamSelectionAt{};
    bool m_teamReorderMode = false;
    QString m_teamDataStatus = QStringLiteral("Lade Teamdaten...");
    KvoOrderedMap<std::optional<QString>> m_libraryFileCache{}; // track reference -> library file or none
    QString m_specialTabataFolder{};
    QString m_specialSallyFolder{};
    KvoDirectoryLister m_listDirectory = kvoListDirectory;
    std::optional<KvoBackupInfo> m_backupInfo{};

    std::int64_t m_lastTimestampBackupAt = 0;
    // False from the start of the destructor: a coroutine that resumes then (the saves' chain and
    // coalesced runs resume their waiters as they end) changes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    KvoTaskChain m_localStateSaveChain{};
    KvoCoalescedRuns m_localStateSaves{this};
    // Builds and writes the saves' bytes off the UI thread, one save after another.
    KvoSerialWorker m_localStateWriter{this, QStringLiteral("kvo-state-save")};
    // The room the saves write their bytes into, kept between saves.
    std::shared_ptr<KvoLocalStateSaveBuffers> m_localStateSaveBuffers =
        std::make_shared<KvoLocalStateSaveBuffers>();
    bool m_localSaveForceWanted = false;
    // The saves are numbered as they take their snapshot: a change made while m_localSavesStarted
    // is n is in every save from n + 1 on. The last save that ended: its number, and why it did not
    // write the state file (empty when it did).
    std::int64_t m_localSavesStarted = 0;
    std::int64_t m_localSavesEnded = 0;
    QString m_lastLocalSaveFailure{};
    // Tries a failed disk save again until one succeeds.
    std::unique_ptr<KvoSaveRetry> m_localStateSaveRetry;
};
