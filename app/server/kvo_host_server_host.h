#pragma once

#include "control_center/kvo_team_package_plan.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

struct KvoHttpServerResponse;
struct KvoStateDocumentInput;

// What the host server needs of the page that owns it: the page's state for the documents, the
// operations remote commands run, and the subsystems whose routes the server carries (Pellar,
// team packages). The page implements it; tests fake it.
class KvoHostServerHost {
public:
    virtual ~KvoHostServerHost() = default;

    // ---- The page ----
    // The page is on screen (between set-up and disposal).
    virtual bool hostMounted() const = 0;
    virtual bool hostBootDone() const = 0;
    // From the boot's start until its library load: no team is known yet.
    virtual bool hostLibraryLoadPending() const = 0;
    virtual void hostRebuild() = 0;
    virtual void hostAppendLog(const QString& text) = 0;
    virtual void hostShowNotice(const QString& text) = 0;
    virtual void hostMarkInteraction() = 0;
    // Runs a task nobody awaits; its failure is logged with the prefix.
    virtual void hostStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;

    // ---- Library and saves ----
    virtual const KvoTeamList& hostTeams() const = 0;
    virtual std::optional<KvoTeam> hostCurrentTeam() const = 0;
    virtual std::optional<KvoTeam> hostTeamById(const QString& id) const = 0;
    // The known runtime folder, else the result of one search.
    virtual std::optional<QString> hostRuntimeDir() const = 0;
    virtual QString hostLibraryRoot() const = 0;
    // Completes when a save that began after the call is on disk.
    virtual QCoro::Task<> hostSaveLocalState() = 0;
    // The same for a change the server answers for: fails (KvoStoreError) when that save could not
    // write the state file.
    virtual QCoro::Task<> hostSaveLocalStateOrFail() = 0;
    // Completes when a save that waits for its turn (and one under way) is on disk.
    virtual QCoro::Task<> hostWriteWaitingLocalSave() = 0;
    // Applies a state document read from the own server under the label.
    virtual void hostApplyStateData(const KvoJson& document, const QString& sourceLabel) = 0;
    // Applies the keys of a pushed state to the page; true when it held a team list.
    virtual bool hostApplyPushedState(const KvoJson& body) = 0;
    // The page's part of the state document: payload (teams as an empty list), playback, stage
    // mode, played extra tracks and Pellar's team selection. Prunes the played marks first.
    virtual void hostFillStateDocument(KvoStateDocumentInput& input) = 0;
    // The team became the published current team: a selection that waited for it is done.
    virtual void hostCurrentTeamPublished(const QString& teamId) = 0;

    // ---- Playback as the server sees it ----
    // Main track, extra track, count track or a training track plays.
    virtual bool hostSomethingPlays() const = 0;
    // The main track or the count track plays: remote cut edits wait.
    virtual bool hostMainOrCadenzoPlays() const = 0;
    virtual std::int64_t hostLastInteractionMicros() const = 0;
    virtual std::int64_t hostLastPlaybackActivityMicros() const = 0;
    // What follows every playback change on the page (warm-up, Pellar's waiting events).
    virtual void hostPlaybackChanged() = 0;
    // Marks a played extra track and drops old marks.
    virtual void hostUpdatePlayedExtraTracks() = 0;

    // ---- Pellar ----
    virtual QString hostPellarServerId() const = 0;
    virtual void hostQueuePellarEvent(const QString& type, const KvoJson& payload, const QString& teamId) = 0;
    virtual void hostQueueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) = 0;
    virtual void hostSchedulePellarEventSync() = 0;
    virtual void hostStartPellarSync() = 0;
    virtual QCoro::Task<std::vector<KvoJson>> hostPellarSongDescriptors() = 0;
    virtual KvoJson hostPellarEventsDocument() const = 0;
    virtual KvoJson hostPellarSyncDebugDocument() const = 0;
    virtual QCoro::Task<bool> hostPellarBatchSenderAccepted(QString sourceServerId,
                                                            std::optional<QString> peer) = 0;
    virtual QCoro::Task<KvoJson> hostReceivePellarEvents(KvoJson body, std::optional<QString> peer) = 0;
    virtual QCoro::Task<KvoHttpServerResponse>
    hostPellarSongResponse(QString teamId, QString slot, QString expectedHash, QString expectedRevision) = 0;

    // ---- Team packages ----
    virtual QCoro::Task<KvoBuiltTeamPackage> hostBuildTeamPackage(std::optional<QStringList> teamIds) = 0;
    virtual QCoro::Task<KvoJson> hostImportTeamPackage(QString file, QString sourceLabel) = 0;

    // ---- Remote edits of a team ----
    // Replaces the team with the same id (every such entry, or the first) in one change; ends the
    // cut list's reorder mode when asked.
    virtual void hostReplaceTeamFromRemote(const KvoTeam& team, bool everyMatch, bool endReorderMode) = 0;

    // ---- Operations of remote commands ----
    virtual QCoro::Task<> hostToggleFullscreen() = 0;
    virtual void hostOpenControlCenter() = 0;
    virtual void hostCloseControlCenter() = 0;
    virtual void hostSelectTeam(const QString& teamId) = 0;
    virtual void hostSelectMainProgram(const QString& teamId, const QString& programId) = 0;
    virtual QCoro::Task<> hostPlayMain() = 0;
    virtual QCoro::Task<> hostPausePlayback(bool preserveMainPosition) = 0;
    virtual QCoro::Task<> hostResetMain() = 0;
    virtual QCoro::Task<> hostSeekMain(std::int64_t positionMicros) = 0;
    virtual QCoro::Task<> hostStartCutCapture() = 0;
    virtual QCoro::Task<> hostFinishCutCapture() = 0;
    virtual int hostMainVolume() const = 0;
    virtual void hostSetMainVolume(int value, std::optional<QString> teamId) = 0;
    virtual QCoro::Task<> hostSetExtraTrackFadeOutSeconds(int seconds) = 0;
    virtual QCoro::Task<> hostSetExtraTrackPlayedThresholdPercent(int percent) = 0;
    virtual QCoro::Task<> hostSetExtraTrackPlayedVisibleMinutes(int minutes) = 0;
    virtual QCoro::Task<> hostPlayCadenzo() = 0;
    virtual QCoro::Task<> hostResetCadenzo() = 0;
    virtual int hostCadenzoVolume() const = 0;
    virtual void hostSetCadenzoVolume(int value, std::optional<QString> teamId) = 0;
    virtual QString hostCadenzoRepeat() const = 0;
    virtual void hostSetCadenzoRepeat(const QString& repeat) = 0;
    virtual QCoro::Task<> hostPickCadenzoTrack() = 0;
    virtual void hostClearCadenzoTrack() = 0;
    virtual QCoro::Task<> hostPlayCut(int index) = 0;
    virtual QCoro::Task<> hostFinishActiveCut() = 0;
    virtual QCoro::Task<> hostPlayExtraTrack(KvoExtraTrack track) = 0;
    virtual QCoro::Task<> hostFadeOutExtraTrack(KvoExtraTrack track) = 0;
    virtual QCoro::Task<> hostResetExtraTrack(KvoExtraTrack track) = 0;
    virtual QCoro::Task<> hostTogglePauseResetMode() = 0;
    virtual bool hostCompetitionMode() const = 0;
    virtual void hostEnterCompetitionMode() = 0;
    virtual QCoro::Task<> hostExitCompetitionMode() = 0;
    virtual void hostOpenCompetitionCuts() = 0;
    virtual void hostOpenCompetitionCadenzo() = 0;
    virtual QCoro::Task<> hostStartCompetitionCue() = 0;
    virtual QCoro::Task<> hostEndCompetitionCue() = 0;
    virtual QCoro::Task<> hostOpenSpecialMode(QString mode) = 0;
    virtual QCoro::Task<> hostCloseSpecialMode() = 0;
    virtual QCoro::Task<> hostToggleSpecialPlayback() = 0;
    virtual QCoro::Task<> hostResetSpecial() = 0;
    virtual int hostSpecialIndex() const = 0;
    virtual QCoro::Task<> hostSelectSpecial(int index) = 0;
    virtual QCoro::Task<> hostNextSpecial() = 0;
    virtual int hostSpecialVolume() const = 0;
    virtual QCoro::Task<> hostSetSpecialVolume(int value, std::optional<QString> mode) = 0;
};
