#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

#include <cstdint>
#include <optional>

// What the cut-list operations need of the page that owns them. The page implements it; tests
// fake it.
class KvoCutListHost {
public:
    virtual ~KvoCutListHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool cutListMounted() const = 0;
    // One state change of the page.
    virtual void cutListRebuild() = 0;
    virtual void cutListMarkInteraction() = 0;
    // The team with the current id, else the first team; none without teams.
    virtual std::optional<KvoTeam> cutListCurrentTeam() const = 0;
    virtual std::optional<KvoTeam> cutListTeamById(const QString& id) const = 0;
    // Puts the list in place of the page's teams, nothing more.
    virtual void cutListSetTeams(KvoTeamList teams) = 0;
    // The index of the playing cut of the current team.
    virtual std::optional<int> cutListActiveCutIndex() const = 0;
    virtual void cutListSetActiveCutIndex(std::optional<int> index) = 0;
    // The main track, the count track or a training track plays.
    virtual bool cutListEditRefusedByPlayback() const = 0;
    // The main track's length in microseconds; 0 while unknown.
    virtual std::int64_t cutListMainDuration() const = 0;
    // A short notice on the page.
    virtual void cutListShowNotice(const QString& text) = 0;
    // The author of new cut revisions: the own Pellar server id ("" before it is known).
    virtual QString cutListServerId() const = 0;
    // Stamps the team, replaces it in the team list and saves with a timestamped backup.
    virtual void cutListReplaceCurrentTeam(const KvoTeam& team) = 0;
    // Queues a Pellar event for the paired hosts.
    virtual void cutListQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) = 0;
    // Queues "team.cut.upsert" for the cut at index of the team as it was before the edit.
    virtual void cutListQueueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) = 0;
    // Publishes the teams to the remotes.
    virtual QCoro::Task<> cutListPushTeams() = 0;
    // Runs a task nobody awaits: its failure is logged with the prefix.
    virtual void cutListStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;
};
