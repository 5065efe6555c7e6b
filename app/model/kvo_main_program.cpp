/*
 * Reads, writes and copies one program version of a team. Reading completes the cuts' sync data,
 * so later code finds a sync id and a revision on each cut.
 */
#include "kvo_main_program.h"

#include "kvo_cut_identity.h"
#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

KvoMainProgram KvoMainProgram::fromJson(const KvoJson& map, const QString& teamId) {
    Fields fields;
    // Id and name are trimmed, but the track reference is kept exactly as stored.
    fields.id = kvoReadText(kvoField(map, "id")).trimmed();
    fields.name = kvoReadText(kvoField(map, "name")).trimmed();
    fields.track = kvoReadText(kvoField(map, "track"));
    fields.segments = kvoNormalizeCutSyncData(teamId, kvoReadSegmentList(kvoField(map, "segments")));
    fields.eightCountAnchors = kvoReadEightCountAnchors(kvoField(map, "eightCountAnchors"));
    return KvoMainProgram(std::move(fields));
}

KvoJson KvoMainProgram::toJson() const {
    KvoJson json = kvoJsonObject(5);
    json["id"] = kvoToUtf8(m.id);
    json["name"] = kvoToUtf8(m.name);
    json["track"] = kvoToUtf8(m.track);
    json["segments"] = kvoWriteSegmentList(m.segments);
    json["eightCountAnchors"] = kvoWriteEightCountAnchors(m.eightCountAnchors);
    return json;
}

KvoMainProgram KvoMainProgram::copyWith(const Changes& changes) const {
    Fields fields = m;
    // clearTrack wins over a track given in the same change.
    fields.track = changes.clearTrack ? QString() : changes.track.value_or(m.track);
    if (changes.segments) {
        fields.segments = *changes.segments;
    }
    // Anchors mark positions in the music, so a different track drops them unless new ones come
    // along. Setting the same track again keeps them.
    if (changes.eightCountAnchors) {
        fields.eightCountAnchors = *changes.eightCountAnchors;
    } else if (fields.track != m.track) {
        fields.eightCountAnchors.clear();
    }
    return KvoMainProgram(std::move(fields));
}
