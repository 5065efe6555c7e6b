#pragma once

#include "model/kvo_extra_track.h"
#include "model/kvo_segment.h"
#include "util/kvo_json.h"

#include <QString>

// The payloads of the Pellar events of cut-list edits, with their keys in this order. The host's
// own edits and the remote's edits send the same payloads.

// "team.cut.upsert": {"cut", "index", "programId"}.
KvoJson kvoCutUpsertEventPayload(const KvoSegment& cut, int index, const QString& programId);
// "team.cut.delete": {"cut", "programId"}, the removed cut.
KvoJson kvoCutDeleteEventPayload(const KvoSegment& removed, const QString& programId);
// "team.cuts.order": {"order": the sync ids in the new order, "programId"}.
KvoJson kvoCutsOrderEventPayload(const KvoSegmentList& cuts, const QString& programId);
// "team.extraTracks": {"extraTracks": [{"id", "name", "track"}, ...]} in the new order.
KvoJson kvoExtraTracksEventPayload(const KvoExtraTrackList& tracks);
