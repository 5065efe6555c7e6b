#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"
#include "util/kvo_ordered_map.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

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
