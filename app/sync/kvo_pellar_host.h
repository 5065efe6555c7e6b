#pragma once

#include "model/kvo_team.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// What Pellar needs of the page that owns it. The page implements it; tests fake it.
class KvoPellarHost {
public:
    virtual ~KvoPellarHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool pellarMounted() const = 0;
    // One state change of the page (only called while it is on screen).
    virtual void pellarRebuild() = 0;
    virtual const KvoTeamList& pellarTeams() const = 0;
    virtual std::optional<QString> pellarCurrentTeamId() const = 0;
    // Anything plays, or a cut or extra track is active.
    virtual bool pellarPlaybackBusy() const = 0;
    // The program's start has finished (the page's boot). Until then the event loop is too busy
    // to read a probe's answer in time, so discovery waits for it.
    virtual bool pellarStartupDone() const = 0;
    virtual bool pellarServerRunning() const = 0;
    // Starts the own server; its failures are reported there.
    virtual QCoro::Task<> pellarStartServer() = 0;
    virtual QString pellarHostName() const = 0;
    // The folder "data" under the data root.
    virtual QString pellarDataDir() const = 0;
    // The page's plain save of its local state; its own failures are logged there.
    virtual QCoro::Task<> pellarSaveLocalState() = 0;
    virtual void pellarAppendLog(const QString& text) = 0;
    // A short notice on the page.
    virtual void pellarShowNotice(const QString& text) = 0;

    // ---- Applying received events ----
    // Replaces every team with that id by the transform's result; no state change, no save.
    virtual void pellarReplaceTeam(const QString& teamId,
                                   const std::function<KvoTeam(const KvoTeam&)>& transform) = 0;
    // Replaces the whole team list; no state change, no save.
    virtual void pellarSetTeams(KvoTeamList teams) = 0;
    // The state document's teams changed.
    virtual void pellarMarkTeamsChanged() = 0;
    // The plain save with a timestamped backup.
    virtual QCoro::Task<> pellarSaveLocalStateWithBackup() = 0;
    // The current team's id or track changed: the loaded track is dropped and loaded again.
    virtual void pellarReloadCurrentTrack() = 0;
    // Archives the team's season and starts the new one on a peer's word (its own failures are
    // reported there).
    virtual QCoro::Task<> pellarArchiveAndResetSeason(KvoTeam team, QString newSeasonLabel,
                                                      double newSeasonEpoch, QString sourceName) = 0;

    // ---- Song download ----
    // The library folder the team's track references are relative to.
    virtual QString pellarLibraryRoot() const = 0;
    // The existing file a track reference names, as an absolute path; none when there is none.
    virtual std::optional<QString> pellarResolveLibraryFile(const QString& reference) = 0;
    // Drops everything that holds old audio of the library (track memory, resolved files, loaded
    // paths, the stage's readiness), so the next playback loads the files again.
    virtual void pellarDropLibraryAudio() = 0;
};
