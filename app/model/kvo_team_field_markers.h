#pragma once

#include "util/kvo_json.h"

#include <QMap>
#include <QString>

#include <optional>

// When a team-level value was last set and by which host. Each value that hosts change on their own
// (the main volume, the count-track volume, the pause-reset mode, the team's names, the active
// program, a program's eight counts, a program's cut order) keeps its own marker, so a change of one
// never hides a change of another.
struct KvoFieldMarker {
    double at = 0.0; // seconds since the epoch, millisecond resolution
    QString by{};    // server id of the host that set the value; "" when unknown
    bool operator==(const KvoFieldMarker&) const = default;
};

// The later time wins; of two equal times the greater server id, so every host picks the same one.
bool kvoFieldMarkerAfter(const KvoFieldMarker& a, const KvoFieldMarker& b);

// The keys of the markers. The two volumes shared the marker "volumes" in files and peers from
// before each had its own: a volume without a marker of its own falls back to it, and it is kept as
// the later of the two for them.
QString kvoFieldKeyVolumes();
QString kvoFieldKeyVolMain();
QString kvoFieldKeyVolCz();
QString kvoFieldKeyPauseResetMode();
QString kvoFieldKeyMeta();
QString kvoFieldKeyActiveProgram();
QString kvoFieldKeyEightCounts(const QString& programId);
QString kvoFieldKeyCutOrder(const QString& programId);

// The field markers of one team. Values without a marker of their own fall back to `others`: the
// team's modified marker at the time it was first read without field markers (a file or a peer
// from before field markers existed), when it had one.
class KvoTeamFieldMarkers {
public:
    KvoTeamFieldMarkers() = default;

    // The stored object ("at" a finite number, "by" a text; malformed entries skipped). A team map
    // without the object reads as `legacy` for every value.
    static KvoTeamFieldMarkers fromJson(const KvoJson& value);
    static KvoTeamFieldMarkers legacy(std::optional<double> teamModified);
    KvoJson toJson() const;
    bool isEmpty() const { return m_fields.isEmpty() && !m_others; }

    // The value's own marker, else (for a volume) the shared volumes marker, else the fallback
    // (by ""), else none.
    std::optional<KvoFieldMarker> marker(const QString& key) const;
    // A volume's marker also gives the other volume the marker it had, when it had one (so it no
    // longer falls back to the shared one), and then sets the shared one to the later of the two.
    KvoTeamFieldMarkers with(const QString& key, const KvoFieldMarker& marker) const;

    bool operator==(const KvoTeamFieldMarkers&) const = default;

private:
    QMap<QString, KvoFieldMarker> m_fields;
    std::optional<double> m_others;
};
