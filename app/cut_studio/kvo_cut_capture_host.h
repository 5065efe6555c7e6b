#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <optional>

// What the eight-count marking and the live cut capture need of the page that owns them. The page
// implements it; tests fake it.
class KvoCutCaptureHost {
public:
    virtual ~KvoCutCaptureHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool cutCaptureMounted() const = 0;
    // One state change of the page.
    virtual void cutCaptureRebuild() = 0;
    virtual void cutCaptureMarkInteraction() = 0;
    // The team with the current id, else the first team; none without teams.
    virtual std::optional<KvoTeam> cutCaptureCurrentTeam() const = 0;
    // The current id as it is set (none before a team was chosen).
    virtual std::optional<QString> cutCaptureCurrentId() const = 0;
    virtual std::optional<KvoTeam> cutCaptureTeamById(const QString& id) const = 0;
    // The main track's position and length in microseconds (the length is 0 while unknown).
    virtual std::int64_t cutCaptureMainPosition() const = 0;
    virtual std::int64_t cutCaptureMainDuration() const = 0;
    virtual bool cutCaptureMainPlaying() const = 0;
    // The count track, an extra track or a special plays, or a cut or an extra track is active:
    // no capture starts then.
    virtual bool cutCaptureOtherPlaybackActive() const = 0;
    // Starts the main track past the guard that keeps other starts out during a capture.
    virtual QCoro::Task<> cutCapturePlayMain() = 0;
    // Pauses the playback where it is (no rewind).
    virtual QCoro::Task<> cutCapturePausePlayback() = 0;
    // A short notice on the page, and the same as a success.
    virtual void cutCaptureShowNotice(const QString& text) = 0;
    virtual void cutCaptureShowSuccessNotice(const QString& text) = 0;
    // The author of new cut revisions: the own Pellar server id ("" before it is known).
    virtual QString cutCaptureServerId() const = 0;
    // Stamps the team, replaces it in the team list and saves with a timestamped backup.
    virtual void cutCaptureReplaceCurrentTeam(const KvoTeam& team) = 0;
    // Queues a Pellar event for the paired hosts.
    virtual void cutCaptureQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) = 0;
    // Queues "team.cut.upsert" for the cut at index of the team.
    virtual void cutCaptureQueueCutUpsert(const KvoTeam& team, const KvoSegment& cut, int index) = 0;
    // Publishes the teams, and the playback state, to the remotes.
    virtual QCoro::Task<> cutCapturePushTeams() = 0;
    virtual QCoro::Task<> cutCapturePushPlayback() = 0;
    // Runs a task nobody awaits: its failure is logged with the prefix.
    virtual void cutCaptureStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
};
