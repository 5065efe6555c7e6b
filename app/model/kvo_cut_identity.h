#pragma once

#include "kvo_segment.h"
#include "kvo_team.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QString>

#include <cstdint>
#include <optional>

// Identity of cuts across hosts: every cut has a sync id for its whole life and a revision that
// changes with every edit; earlier revisions are kept as ancestors. Ids filled for old data depend
// only on the team id and the position, so every host fills the same ones.

// 32-bit FNV-1a over the UTF-8 bytes of the text.
std::uint32_t kvoStableSyncHash(const QString& text);

// "legacy-" and the base-36 hash of the canonical text of [syncId, name, start or the integer 0,
// end or null]: changes with name and times, not with the history.
QString kvoLegacyCutRevision(const KvoSegment& cut);

// Fills a missing sync id ("cut-" and the base-36 hash of "<teamId>:<index>") and then a missing
// revision (the legacy revision); everything else is kept. Same length and order.
KvoSegmentList kvoNormalizeCutSyncData(const QString& teamId, const KvoSegmentList& cuts);

// The author of local edits: the own Pellar server id, or "local" while it is not known yet.
QString kvoCutAuthor(const QString& ownServerId);

// A new, unnamed cut authored now by this host: sync id "cut-<micros>-<random below 36^3>", revision
// "<author>-<micros>" (base 36), no ancestors.
KvoSegment kvoNewSyncedCut(const KvoClock& clock, KvoRandom& random, const QString& ownServerId,
                           double start = 0.0, std::optional<double> end = std::nullopt);

// The given (already changed) cut as a new local revision; the old revision becomes an ancestor,
// its time is now but after the old one's (kvoLocalEditMarker).
KvoSegment kvoMarkCutChanged(const KvoClock& clock, const QString& ownServerId, const KvoSegment& cut);

// The team with its modified marker set to now, but after its old one (kvoLocalEditMarker).
KvoTeam kvoStampTeamModified(const KvoClock& clock, const KvoTeam& team);
