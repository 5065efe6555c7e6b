#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// What the season archive needs of the page that owns it. The page implements it; tests fake it.
class KvoSeasonArchiveHost {
public:
    virtual ~KvoSeasonArchiveHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool seasonMounted() const = 0;
    virtual bool seasonEnglish() const = 0;
    virtual const KvoTeamList& seasonTeams() const = 0;
    // A player plays, or a cut or an extra track is active.
    virtual bool seasonPlaybackBusy() const = 0;
    virtual void seasonMarkHostInteraction() = 0;
    // The folder "data" under the data root, and the library root.
    virtual QString seasonDataDir() const = 0;
    virtual QString seasonLibraryRoot() const = 0;
    // The existing file a trimmed track reference names, or none.
    virtual std::optional<QString> seasonResolveLibraryFile(const QString& reference) = 0;
    // Drops the main-track memory, then in one state change replaces the team with that id by the
    // transform of the team as it stands in the list, forgets the resolved library files and the
    // loaded main track, and clears the Brimlo show-track readiness.
    virtual void seasonReplaceTeam(const QString& teamId,
                                   const std::function<KvoTeam(const KvoTeam&)>& transform) = 0;
    // Pellar: an event for a team, one cut upsert, and an info notice (kept as the last notice and
    // listed with the others).
    virtual void seasonQueuePellarEvent(const QString& type, const KvoJson& payload,
                                        const QString& teamId) = 0;
    virtual void seasonQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) = 0;
    virtual void seasonAddPellarInfoNotice(const KvoJson& notice) = 0;
    // Moves the change markers with the teams marker.
    virtual void seasonMarkTeamsChanged() = 0;
    virtual QCoro::Task<> seasonPushTeams() = 0;
    // The local state save with a timestamped backup.
    virtual QCoro::Task<> seasonSaveLocalState() = 0;
    virtual void seasonAppendLog(const QString& text) = 0;
    virtual void seasonShowSuccessNotice(const QString& text) = 0;
    virtual void seasonShowSnackBar(const QString& text) = 0;
    // The export progress bubble.
    virtual void seasonShowProgress(const QString& text, double value) = 0;
    virtual void seasonClearProgress() = 0;
};
