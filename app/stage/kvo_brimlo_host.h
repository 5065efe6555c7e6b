#pragma once

#include "model/kvo_team.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// What the stage mode needs of the page that owns it. The page implements it; tests fake it.
class KvoBrimloHost {
public:
    virtual ~KvoBrimloHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool brimloMounted() const = 0;
    // One state change of the page (only called while it is on screen).
    virtual void brimloRebuild() = 0;
    // The team with the current id, else the first team; none without teams.
    virtual std::optional<KvoTeam> brimloCurrentTeam() const = 0;
    // The path set as the main player's source; none while nothing is loaded.
    virtual std::optional<QString> brimloLoadedMainPath() const = 0;
    virtual bool brimloMainPlaying() const = 0;
    // The idle guard: nothing plays or starts, no cut capture runs, no cut or extra track is active.
    virtual bool brimloIdle() const = 0;
    virtual bool brimloCutCaptureRunning() const = 0;
    // An extra track is active but does not play (reset to its start, or paused): it keeps the page
    // from being idle, while the stage shows nothing of it.
    virtual bool brimloExtraTrackArmed() const = 0;
    // No extra track active any more, as the main track's reset leaves it (in the caller's state change).
    virtual void brimloDisarmExtraTrack() = 0;
    // The current team's main volume, 0..100.
    virtual int brimloMainVolume() const = 0;

    // The main track copied into memory with its waveform; false when missing or the team changed.
    virtual QCoro::Task<bool> brimloPrepareMainTrackAudio() = 0;
    // The main track loaded into the main player; false on failure.
    virtual QCoro::Task<bool> brimloEnsureMainTrackLoaded() = 0;
    virtual QCoro::Task<> brimloPlayMain() = 0;
    // Pauses every player and keeps the positions.
    virtual QCoro::Task<> brimloPauseWithoutReset() = 0;
    // The main track back to 0:00, no active cut or extra track, the playback state published.
    virtual QCoro::Task<> brimloResetMain() = 0;
    virtual QCoro::Task<> brimloPushPlaybackState() = 0;
    virtual void brimloSelectTeam(const QString& teamId) = 0;
    // The plain short notice of the page.
    virtual void brimloShowNotice(const QString& text) = 0;
    virtual void brimloRefreshSystemMusicVolume() = 0;
    virtual void brimloStopSystemVolumeWatch() = 0;
    // Sets the main and the extra-track player to this volume (0..1), without waiting.
    virtual void brimloSetPlayerVolumes(double volume) = 0;
    // The panel of the upright touch layout: the cuts panel or the player panel.
    virtual void brimloShowPortraitPanel(bool cuts) = 0;

    // The exit dialog (texts after whether the main track plays): true to leave, false to stay,
    // none when dismissed or not shown.
    virtual QCoro::Task<std::optional<bool>> brimloConfirmExit(bool mainPlaying) = 0;
    // The team sheet over the page's teams: the chosen id, none when dismissed.
    virtual QCoro::Task<std::optional<QString>> brimloChooseTeam() = 0;
    // Runs a task nobody awaits; its failure is logged with the prefix.
    virtual void brimloStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
};
