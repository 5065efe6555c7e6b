#pragma once

#include "model/kvo_team.h"
#include "store/kvo_special_folders.h"
#include "util/kvo_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

class KvoCadenzoPicker;
class KvoFilePicker;

// What the host's playback needs of the page that owns it: the page's notices and rebuilds, the
// library's teams and files, the state-change hooks, Pellar's events, the stage mode and the cut
// capture. The page implements it; tests fake it.
class KvoHostPlaybackHost {
public:
    virtual ~KvoHostPlaybackHost() = default;

    // ---- The page ----
    // The page is on screen (between set-up and disposal).
    virtual bool playbackMounted() const = 0;
    virtual bool playbackBootDone() const = 0;
    // One state change of the page.
    virtual void playbackRebuild() = 0;
    // Only the players' positions moved.
    virtual void playbackPositionsMoved() = 0;
    // The bands the main deck shows changed.
    virtual void playbackLiveBandsChanged() = 0;
    virtual void playbackAppendLog(const QString& text) = 0;
    // A short notice on the page; success: the green one.
    virtual void playbackShowNotice(const QString& text, bool success) = 0;
    // The notice goes at once when it still shows exactly this text.
    virtual void playbackDismissNotice(const QString& text) = 0;
    virtual void playbackMarkInteraction() = 0;
    // Runs a task nobody awaits: its failure is logged with the prefix.
    virtual void playbackStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
    // Waits on the page's clock; ends early when the page goes.
    virtual QCoro::Task<> playbackDelay(int delayMs) = 0;
    // The page's team selection counter (for the transport trace).
    virtual int playbackSelectionToken() const = 0;
    // The cut studio shows its split deck (on the host or asked by a remote).
    virtual bool playbackSplitDeck() const = 0;

    // ---- Library ----
    virtual const KvoTeamList& playbackTeams() const = 0;
    virtual std::optional<QString> playbackCurrentTeamId() const = 0;
    // The team with the current id, else the first team; none without teams.
    virtual std::optional<KvoTeam> playbackCurrentTeam() const = 0;
    virtual std::optional<KvoTeam> playbackTeamById(const std::optional<QString>& id) const = 0;
    // Replaces every team with that id by the transform's result; no state change, no save.
    virtual void playbackUpdateTeams(const QString& teamId,
                                     const std::function<KvoTeam(const KvoTeam&)>& transform) = 0;
    // Stamps the team, replaces it in the team list and saves.
    virtual void playbackReplaceCurrentTeam(const KvoTeam& team) = 0;
    // The library file of a track reference, or none.
    virtual std::optional<QString> playbackResolveFileNow(const QString& reference) = 0;
    virtual QCoro::Task<std::optional<QString>> playbackResolveFile(std::optional<QString> reference) = 0;
    // A start was asked for: a track missing when it was last looked for is looked for again.
    virtual void playbackLookAgainAtMissedFiles() = 0;
    // The known runtime folder, else the result of one search.
    virtual std::optional<QString> playbackRuntimeDir() const = 0;
    virtual QCoro::Task<QStringList> playbackFindSpecialTracks(QString kind) = 0;
    virtual QCoro::Task<QList<KvoCadenzoTrackEntry>> playbackListCadenzoFiles(QString folder) = 0;
    // Copies a picked count track into the team's library folder; throws KvoStoreError on failure.
    virtual QCoro::Task<QString> playbackCopyCadenzoTrack(QString pickedFile, KvoTeam team) = 0;
    virtual QString playbackRelativeTrackPath(const QString& file) const = 0;
    // The reference's file is known from now on.
    virtual void playbackRememberLibraryFile(const QString& reference, const QString& file) = 0;
    // The count-track picker and the file picker; none: the pick ends as if dismissed.
    virtual KvoCadenzoPicker* playbackCadenzoPicker() const = 0;
    virtual KvoFilePicker* playbackFilePicker() const = 0;
    // A team package the runner handed over.
    virtual QCoro::Task<> playbackImportIncomingPackage(QString path, QString name) = 0;

    // ---- State-change hooks and Pellar ----
    virtual QCoro::Task<> playbackPushState() = 0;
    virtual void playbackPushStateThrottled() = 0;
    // The volumes go to the peers once the sliders rest: the current team's, and those of the team
    // whose volume was set (none: only the current team's).
    virtual void playbackScheduleVolumePush(const std::optional<QString>& teamId) = 0;
    virtual QCoro::Task<> playbackPushTeams() = 0;
    // Saves the local state, which holds a setting that changed (the count track's repeat, the
    // played marks' settings); completes once a save that holds the change has been written.
    virtual QCoro::Task<> playbackSaveLocalState() = 0;
    virtual void playbackQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) = 0;
    // A team field (the key of its field marker) was edited here (Pellar keeps the local edit
    // against older peer events).
    virtual void playbackNoteFieldEdit(const QString& field, const QString& teamId) = 0;

    // ---- Stage mode and cut capture ----
    virtual bool playbackCompetitionMode() const = 0;
    virtual bool playbackCompetitionTrackReady() const = 0;
    virtual QCoro::Task<> playbackPrepareCompetitionTrack() = 0;
    virtual void playbackInvalidateCompetitionTrack() = 0;
    // Where the running cut capture began; none while none runs.
    virtual std::optional<std::int64_t> playbackCutCaptureStart() const = 0;
    virtual QCoro::Task<> playbackFinishCutCapture(std::optional<std::int64_t> endOverride,
                                                   bool pausePlayback) = 0;
};
