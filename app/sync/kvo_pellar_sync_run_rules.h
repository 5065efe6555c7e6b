#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "model/kvo_team_field_markers.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The pieces of a sync run with one peer that need no page.

// Team id to team JSON, in list order. The peer's form: object entries keyed by their trimmed id
// (empty ids skipped, a later entry replaces an earlier one); anything but a list gives none.
KvoOrderedMap<KvoJson> kvoLocalPellarTeamMap(const KvoTeamList& teams);
KvoOrderedMap<KvoJson> kvoPellarTeamMapFromJson(const KvoJson& teams);

// A peer's season epoch: a number, or a text holding one; otherwise 0.
double kvoPellarPeerSeasonEpoch(const KvoJson& peerTeam);

// The peer's cuts by program: every program with a non-empty id and a cut list (cuts given their
// derived sync data), else the legacy active program with the team's cuts.
using KvoPellarProgramCuts = QList<QPair<QString, KvoSegmentList>>;
KvoPellarProgramCuts kvoPellarPeerCutsByProgram(const QString& teamId, const KvoJson& peerTeam);

// "season_<peer id>_<team id>_<epoch with three decimals>".
QString kvoPellarDeferredSeasonResetId(const QString& peerId, const QString& teamId, double epoch);

// The peer's hostName cleaned for display (kvoSanitizedHostName) when present and not null (even
// empty), else the host of its address.
QString kvoPellarPeerSourceName(const KvoJson& peerState, const QString& baseAddress);

// The marker of one program's cut order that a peer's team map carries; none from a peer that
// keeps no field markers (it keeps its own order whatever happens here, so neither side follows).
std::optional<KvoFieldMarker> kvoPellarPeerCutOrderMarker(const KvoJson& peerTeam, const QString& programId);

// The local team with one program's cuts in the peer's order, when the peer's order wins: its
// marker is after the local one (or the local one has none), or both are the same and the peer's
// server id is the greater (orders that still differ then, after cuts arrived in between, settle on
// one host's). Cuts the peer lacks follow in their old order. The program's order marker becomes
// the peer's. None when the peer's order does not win or nothing would change.
std::optional<KvoTeam> kvoPellarTeamWithPeerCutOrder(const KvoTeam& local, const QString& programId,
                                                     const KvoSegmentList& peerCuts,
                                                     const std::optional<KvoFieldMarker>& peerMarker,
                                                     const QString& peerServerId, const QString& ownServerId);

// What a peer keeps in its deferred list (its state's "pellarDeferredEvents") because something
// played there: it takes these into its teams once playback stops, so a run does not send them
// again in a new event of its own each time it finds the peer's teams still without them.
class KvoPellarPeerDeferred {
public:
    // The "team.cut.upsert" and "team.season.reset" entries of the list; anything else (also a
    // value that is no list) adds nothing.
    static KvoPellarPeerDeferred fromJson(const KvoJson& deferredEvents);
    // An upsert of the team's program carries a cut of that revision.
    bool holdsCut(const QString& teamId, const QString& programId, const QString& revision) const;
    // A season reset of the team carries an epoch of at least this one.
    bool holdsSeason(const QString& teamId, double epoch) const;

private:
    QSet<QString> m_cuts;             // team id, program id and revision, one line each
    QHash<QString, double> m_seasons; // team id to the newest deferred epoch
};
