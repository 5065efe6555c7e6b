/*
 * Reads and writes an extra track as a JSON object with three text fields; both directions must
 * use the same keys.
 */
#include "kvo_extra_track.h"

#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

KvoExtraTrack KvoExtraTrack::fromJson(const KvoJson& map) {
    return KvoExtraTrack(kvoReadText(kvoField(map, "id")), kvoReadText(kvoField(map, "name")),
                         kvoReadText(kvoField(map, "track")));
}

KvoJson KvoExtraTrack::toJson() const {
    KvoJson json = kvoJsonObject(3);
    json["id"] = kvoToUtf8(m_id);
    json["name"] = kvoToUtf8(m_name);
    json["track"] = kvoToUtf8(m_track);
    return json;
}
