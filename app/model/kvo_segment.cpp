/*
 * Reads, changes and writes the cuts of a track. JSON reading and copyWith both fill a Fields
 * record and pass it to the constructor, which drops times that are not finite, so a built cut
 * holds finite times or none. The list functions apply fromJson and toJson entry by entry.
 */
#include "kvo_segment.h"

#include "kvo_model_readers.h"
#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

#include <cmath>

namespace {

std::optional<double> finiteOrAbsent(std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

} // namespace

KvoSegment::KvoSegment(Fields fields) : m(std::move(fields)) {
    m.start = finiteOrAbsent(m.start);
    m.end = finiteOrAbsent(m.end);
    m.modifiedAt = finiteOrAbsent(m.modifiedAt);
}

KvoSegment KvoSegment::fromJson(const KvoJson& map) {
    Fields fields;
    fields.name = kvoReadText(kvoField(map, "name"));
    fields.start = kvoReadSeconds(kvoField(map, "start"));
    fields.end = kvoReadSeconds(kvoField(map, "end"));
    fields.syncId = kvoReadText(kvoField(map, "syncId"));
    fields.revision = kvoReadText(kvoField(map, "revision"));
    const KvoJson& ancestors = kvoField(map, "ancestorRevisions");
    if (ancestors.is_array()) {
        for (const auto& entry : ancestors) {
            QString text = kvoReadText(entry);
            // Empty texts are dropped, since one kept here would count as history and make
            // isUnusedCaptureSlot false.
            if (!text.isEmpty()) {
                fields.ancestorRevisions.append(std::move(text));
            }
        }
    }
    fields.modifiedAt = kvoReadSeconds(kvoField(map, "modifiedAt"));
    fields.modifiedBy = kvoReadText(kvoField(map, "modifiedBy"));
    return KvoSegment(std::move(fields));
}

KvoJson KvoSegment::toJson() const {
    KvoJson json = kvoJsonObject(8);
    json["name"] = kvoToUtf8(m.name);
    // An absent start is written as 0 and comes back as 0; isUnusedCaptureSlot treats the two
    // alike. An absent end must stay apart from 0, hence the null.
    json["start"] = m.start ? KvoJson(*m.start) : KvoJson(0);
    json["end"] = m.end ? KvoJson(*m.end) : KvoJson(nullptr);
    if (!m.syncId.isEmpty()) {
        json["syncId"] = kvoToUtf8(m.syncId);
    }
    if (!m.revision.isEmpty()) {
        json["revision"] = kvoToUtf8(m.revision);
    }
    if (!m.ancestorRevisions.isEmpty()) {
        KvoJson ancestors = KvoJson::array();
        for (const QString& revision : m.ancestorRevisions) {
            ancestors.push_back(kvoToUtf8(revision));
        }
        json["ancestorRevisions"] = std::move(ancestors);
    }
    if (m.modifiedAt) {
        json["modifiedAt"] = *m.modifiedAt;
    }
    if (!m.modifiedBy.isEmpty()) {
        json["modifiedBy"] = kvoToUtf8(m.modifiedBy);
    }
    return json;
}

KvoSegment KvoSegment::copyWith(const Changes& changes) const {
    Fields fields = m;
    if (changes.name) {
        fields.name = *changes.name;
    }
    if (changes.start) {
        fields.start = changes.start;
    }
    // clearEnd is needed because an empty end means keep; when both are given, clearEnd wins.
    if (changes.clearEnd) {
        fields.end.reset();
    } else if (changes.end) {
        fields.end = changes.end;
    }
    if (changes.syncId) {
        fields.syncId = *changes.syncId;
    }
    if (changes.revision) {
        fields.revision = *changes.revision;
    }
    if (changes.ancestorRevisions) {
        fields.ancestorRevisions = *changes.ancestorRevisions;
    }
    if (changes.modifiedAt) {
        fields.modifiedAt = changes.modifiedAt;
    }
    if (changes.modifiedBy) {
        fields.modifiedBy = *changes.modifiedBy;
    }
    // The constructor checks the times again, so a NaN start in the changes leaves the cut without
    // a start instead of keeping the old one.
    return KvoSegment(std::move(fields));
}

// Sync id, revision and modifiedAt do not count: a slot that has been given an identity but no
// earlier revisions is still free. A name of blanks with start 0 qualifies, a start of 0.5 does
// not.
bool KvoSegment::isUnusedCaptureSlot() const {
    return m.name.trimmed().isEmpty() && (!m.start || *m.start == 0.0) && !m.end &&
           m.ancestorRevisions.isEmpty();
}

KvoSegmentList kvoReadSegmentList(const KvoJson& value) {
    KvoSegmentList segments;
    if (!value.is_array()) {
        return segments;
    }
    // An upper bound, as entries that are not maps are skipped.
    segments.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& entry : value) {
        if (entry.is_object()) {
            segments.append(KvoSegment::fromJson(entry));
        }
    }
    return segments;
}

KvoJson kvoWriteSegmentList(const KvoSegmentList& segments) {
    KvoJson list = KvoJson::array();
    for (const KvoSegment& segment : segments) {
        list.push_back(segment.toJson());
    }
    return list;
}
