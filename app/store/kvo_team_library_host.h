#pragma once

#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <optional>

class KvoFilePicker;
class KvoTeamDialogs;
struct KvoLocalStateFields;

// What the team library needs of the page that owns it: the page's notices and state changes,
// playback's busy state and the resets a selection causes, the server's and Pellar's hooks, and
// the fields of the page that a save writes besides the library's own. The page implements it;
// tests fake it.
class KvoTeamLibraryHost {
public:
    virtual ~KvoTeamLibraryHost() = default;

    // ---- The page ----
    // The page is on screen (between set-up and disposal).
    virtual bool libraryMounted() const = 0;
    // One state change of the page (stateChanged() while it is on screen).
    virtual void libraryRebuild() = 0;
    virtual void libraryAppendLog(const QString& text) = 0;
    virtual void libraryMarkInteraction() = 0;
    // Runs a task nobody awaits: its failure is logged with the prefix.
    virtual void libraryStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
    // A line of the transport trace (when the trace is on).
    virtual void libraryTrace(const QString& event) = 0;

    // ---- Team edits ----
    // Create, edit and delete wait: the main track, the count track or a training track plays.
    virtual bool libraryTeamEditRefusedByPlayback() const = 0;
    // The create, edit and delete dialogs; none: those operations end as if dismissed.
    virtual KvoTeamDialogs* libraryTeamDialogs() const = 0;
    // Puts the edited list in place; the active cut follows its cut.
    virtual void libraryReplaceTeamList(KvoTeamList teams) = 0;
    // The current team's main track changed: what was loaded or decoded of it no longer counts.
    virtual void libraryMainTrackChanged() = 0;
    // The teams changed under a running server: its documents are built anew.
    virtual void libraryMarkTeamsChanged() = 0;
    virtual int librarySeasonArchiveCount(const QString& teamId) const = 0;
    // The address the edit dialog shows for the remote.
    virtual QString libraryHostUrl() const = 0;
    virtual QCoro::Task<> libraryStartNewSeason(KvoTeam team) = 0;
    virtual QCoro::Task<> libraryShowSeasonHistory(KvoTeam team) = 0;

    // ---- Folders and dialogs ----
    // The known runtime folder; none before it is found.
    virtual std::optional<QString> libraryRuntimeDir() const = 0;
    // The folder and file picker; none: the operations that need it end as if it was dismissed.
    virtual KvoFilePicker* libraryFilePicker() const = 0;
    // The training mode of the kind, when it is open, is opened again (it plays a new folder's files).
    virtual QCoro::Task<> libraryReopenSpecialMode(QString kind) = 0;

    // ---- Saves ----
    // Fills what a save writes besides the teams and the current id: the volumes, the count track's
    // repeat, the host name, the extra tracks' settings and Pellar's state.
    virtual void libraryFillStateFields(KvoLocalStateFields& fields) const = 0;

    // ---- Playback ----
    // A team selection waits: the main track, the count track or a training track plays, or a cut
    // capture runs.
    virtual bool libraryTeamSelectionBlocked() const = 0;
    // A program selection waits: the same, or an extra track plays.
    virtual bool libraryProgramSelectionBlocked() const = 0;
    // The team became current: the stage mode prepares anew, the main and count volumes are the team's.
    virtual void libraryTeamSelected(const KvoTeam& team) = 0;
    // The current team's main program changed: the loaded main track, its position and the active
    // cut no longer count.
    virtual void libraryMainProgramSwitched() = 0;
    // A selection was applied on the page: positions, the active cut and the analyzer start anew.
    virtual void libraryResetPlaybackForSelection() = 0;
    // The stage mode's prepared track no longer counts.
    virtual void libraryInvalidateCompetitionTrack() = 0;
    virtual bool libraryCompetitionMode() const = 0;
    virtual QCoro::Task<> libraryPrepareCompetitionTrack() = 0;
    virtual QCoro::Task<> libraryPreloadCurrentTeamTracks() = 0;

    // ---- Applying a state map ----
    // The page's keys of an applied state map (host name, volumes, settings, power dialog, Pellar's
    // state), after the library took its teams and current team.
    virtual void libraryApplyPageState(const KvoJson& map, std::int64_t nowMicros, bool preservePlayback) = 0;
    // The page's keys of a pushed state, each read leniently.
    virtual void libraryApplyPushedPageState(const KvoJson& body) = 0;
    virtual bool libraryStartupIntroShowing() const = 0;
    virtual QCoro::Task<> libraryPrecacheCurrentTeamAudio() = 0;
    // A state map brought teams: Pellar checks its song offers against them.
    virtual void libraryTeamsApplied() = 0;

    // ---- Server and Pellar ----
    // The team last published as current, and its replacement by an applied state.
    virtual std::optional<QString> libraryLastPushedTeamId() const = 0;
    virtual void librarySetLastPushedTeamId(std::optional<QString> teamId) = 0;
    virtual bool libraryServerRunning() const = 0;
    virtual QCoro::Task<> libraryPushTeamsState() = 0;
    virtual QCoro::Task<> libraryPushCurrentTeam(QString teamId) = 0;
    // The author of new cuts: the own Pellar server id ("" before it is known).
    virtual QString libraryPellarServerId() const = 0;
    // "team.upsert" with the team for the paired hosts.
    virtual void libraryQueueTeamSnapshot(const KvoTeam& team) = 0;
    virtual void libraryQueuePellarEvent(const QString& type, const KvoJson& payload,
                                         const std::optional<QString>& teamId) = 0;
};
