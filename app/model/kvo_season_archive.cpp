/*
 * Converts an archive index entry to and from JSON. Reading fills a plain Fields record and
 * replaces what is missing or unreadable by defaults; the finished record is then moved into the
 * immutable value, which writes the same nine keys back.
 */
#include "kvo_season_archive.h"

#include "kvo_model_readers.h"
#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

KvoSeasonArchive KvoSeasonArchive::fromJson(const KvoJson& map) {
    Fields fields;
    fields.id = kvoReadText(kvoField(map, "id"));
    fields.teamId = kvoReadText(kvoField(map, "teamId"));
    fields.teamName = kvoReadText(kvoField(map, "teamName"));
    fields.label = kvoReadText(kvoField(map, "label"), QStringLiteral("Archiv"));
    fields.createdAt = QDateTime::fromString(kvoReadText(kvoField(map, "createdAt")), Qt::ISODateWithMs);
    // fromString gives an invalid time for missing or malformed text. The epoch start gives toJson
    // a real date to write.
    if (!fields.createdAt.isValid()) {
        fields.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
    }
    fields.filePath = kvoReadText(kvoField(map, "filePath"));
    fields.mainTrackName = kvoReadText(kvoField(map, "mainTrackName"));
    fields.extraTrackCount = kvoReadNonNegativeInt(kvoField(map, "extraTrackCount"));
    fields.cutCount = kvoReadNonNegativeInt(kvoField(map, "cutCount"));
    return KvoSeasonArchive(std::move(fields));
}

KvoJson KvoSeasonArchive::toJson() const {
    KvoJson json = kvoJsonObject(9);
    json["id"] = kvoToUtf8(m.id);
    json["teamId"] = kvoToUtf8(m.teamId);
    json["teamName"] = kvoToUtf8(m.teamName);
    json["label"] = kvoToUtf8(m.label);
    // A default-built entry has an invalid time, which is written as empty text and read back as
    // the epoch start.
    json["createdAt"] = kvoToUtf8(m.createdAt.toString(Qt::ISODateWithMs));
    json["filePath"] = kvoToUtf8(m.filePath);
    json["mainTrackName"] = kvoToUtf8(m.mainTrackName);
    json["extraTrackCount"] = m.extraTrackCount;
    json["cutCount"] = m.cutCount;
    return json;
}
