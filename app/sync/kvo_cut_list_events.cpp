/*
 * Turns cuts and extra tracks into the JSON bodies of sync events. The functions keep no state and
 * send nothing; the caller supplies the event name and the team.
 */
#include "kvo_cut_list_events.h"

KvoJson kvoCutUpsertEventPayload(const KvoSegment& cut, int index, const QString& programId) {
    KvoJson payload = KvoJson::object();
    payload["cut"] = cut.toJson();
    payload["index"] = index;
    payload["programId"] = kvoToUtf8(programId);
    return payload;
}

// Carries no index: the receiver has to find the cut by its own data.
KvoJson kvoCutDeleteEventPayload(const KvoSegment& removed, const QString& programId) {
    KvoJson payload = KvoJson::object();
    payload["cut"] = removed.toJson();
    payload["programId"] = kvoToUtf8(programId);
    return payload;
}

// Sends only sync ids, so it cannot introduce cuts the receiver lacks. An empty list gives an
// empty array, not a missing key.
KvoJson kvoCutsOrderEventPayload(const KvoSegmentList& cuts, const QString& programId) {
    KvoJson order = KvoJson::array();
    for (const KvoSegment& cut : cuts) {
        order.push_back(kvoToUtf8(cut.syncId()));
    }
    KvoJson payload = KvoJson::object();
    payload["order"] = std::move(order);
    payload["programId"] = kvoToUtf8(programId);
    return payload;
}

KvoJson kvoExtraTracksEventPayload(const KvoExtraTrackList& tracks) {
    KvoJson list = KvoJson::array();
    for (const KvoExtraTrack& track : tracks) {
        list.push_back(track.toJson());
    }
    KvoJson payload = KvoJson::object();
    payload["extraTracks"] = std::move(list);
    return payload;
}
