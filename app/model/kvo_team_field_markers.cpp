/*
 * Holds a team's change markers as a map from value key to time and host, plus one bare time that
 * stands in for keys without an entry. fromJson and toJson translate between this and a flat
 * object in which that time sits beside the entries under a key of its own. Reading goes through
 * marker(), which resolves the fallbacks in order, and writing goes through with(), which returns
 * a changed copy and leaves the original as it was.
 */
#include "kvo_team_field_markers.h"

#include "kvo_model_readers.h"
#include "util/kvo_lenient.h"

namespace {

// The key of the fallback marker inside the stored object; no value is named so.
constexpr const char* kvoFieldMarkersOthersKey = "others";

// The shared volumes key is not one of these, so with() stores it like any other value.
bool isVolumeKey(const QString& key) {
    return key == kvoFieldKeyVolMain() || key == kvoFieldKeyVolCz();
}

} // namespace

bool kvoFieldMarkerAfter(const KvoFieldMarker& a, const KvoFieldMarker& b) {
    if (a.at != b.at) {
        return a.at > b.at;
    }
    // Equal markers are not after each other, so the order is strict. An unknown host ("") loses
    // to any server id of the same time.
    return a.by > b.by;
}

QString kvoFieldKeyVolumes() {
    return QStringLiteral("volumes");
}

QString kvoFieldKeyVolMain() {
    return QStringLiteral("volMain");
}

QString kvoFieldKeyVolCz() {
    return QStringLiteral("volCz");
}

QString kvoFieldKeyPauseResetMode() {
    return QStringLiteral("pauseResetMode");
}

QString kvoFieldKeyMeta() {
    return QStringLiteral("meta");
}

QString kvoFieldKeyActiveProgram() {
    return QStringLiteral("activeProgram");
}

QString kvoFieldKeyEightCounts(const QString& programId) {
    return QStringLiteral("eightCounts:") + programId;
}

QString kvoFieldKeyCutOrder(const QString& programId) {
    return QStringLiteral("cutOrder:") + programId;
}

KvoTeamFieldMarkers KvoTeamFieldMarkers::fromJson(const KvoJson& value) {
    KvoTeamFieldMarkers markers;
    if (!value.is_object()) {
        return markers;
    }
    for (const auto& [key, entry] : value.items()) {
        // Tested before the object check below, which would skip it: the fallback is stored as a
        // bare number.
        if (key == kvoFieldMarkersOthersKey) {
            markers.m_others = kvoReadMarkerValue(entry);
            continue;
        }
        if (!entry.is_object()) {
            continue;
        }
        const std::optional<double> at = kvoReadMarkerValue(kvoField(entry, "at"));
        // An entry without a readable time is dropped whole, so its value uses the fallbacks; a
        // missing host alone does not drop it.
        if (!at) {
            continue;
        }
        markers.m_fields.insert(QString::fromStdString(key),
                                KvoFieldMarker{*at, kvoReadText(kvoField(entry, "by"))});
    }
    return markers;
}

KvoTeamFieldMarkers KvoTeamFieldMarkers::legacy(std::optional<double> teamModified) {
    KvoTeamFieldMarkers markers;
    markers.m_others = teamModified;
    return markers;
}

KvoJson KvoTeamFieldMarkers::toJson() const {
    KvoJson json = KvoJson::object();
    if (m_others) {
        json[kvoFieldMarkersOthersKey] = *m_others;
    }
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        json[kvoToUtf8(it.key())] = KvoJson{{"at", it.value().at}, {"by", kvoToUtf8(it.value().by)}};
    }
    return json;
}

std::optional<KvoFieldMarker> KvoTeamFieldMarkers::marker(const QString& key) const {
    if (const auto found = m_fields.constFind(key); found != m_fields.cend()) {
        return *found;
    }
    if (isVolumeKey(key)) {
        if (const auto shared = m_fields.constFind(kvoFieldKeyVolumes()); shared != m_fields.cend()) {
            return *shared;
        }
    }
    if (m_others) {
        return KvoFieldMarker{*m_others, QString()};
    }
    return std::nullopt;
}

KvoTeamFieldMarkers KvoTeamFieldMarkers::with(const QString& key, const KvoFieldMarker& marker) const {
    KvoTeamFieldMarkers next = *this;
    if (!isVolumeKey(key)) {
        next.m_fields.insert(key, marker);
        return next;
    }
    const QString other = key == kvoFieldKeyVolMain() ? kvoFieldKeyVolCz() : kvoFieldKeyVolMain();
    // Resolved through all fallbacks, so the other volume keeps the time it had until now. With
    // only "volumes" at 10, setting volMain at 20 stores volMain 20, volCz 10 and volumes 20;
    // setting volMain at 5 leaves volumes at 10.
    const std::optional<KvoFieldMarker> otherMarker = this->marker(other);
    next.m_fields.insert(key, marker);
    // Without a marker of its own or to fall back to, the other volume keeps none: no shared one.
    if (otherMarker) {
        next.m_fields.insert(other, *otherMarker);
        next.m_fields.insert(kvoFieldKeyVolumes(),
                             kvoFieldMarkerAfter(*otherMarker, marker) ? *otherMarker : marker);
    }
    return next;
}
