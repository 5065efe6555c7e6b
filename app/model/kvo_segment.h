#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One cut: a named time range of a program's track, with its identity across hosts (sync id,
// revision, earlier revisions, time and author of the last change). An immutable value.
class KvoSegment {
public:
    struct Fields {
        QString name{};
        std::optional<double> start{}; // seconds; absent = not set (counts as 0)
        std::optional<double> end{};   // seconds; absent = not set
        QString syncId{};
        QString revision{};
        QStringList ancestorRevisions{};
        std::optional<double> modifiedAt{}; // seconds since the epoch, millisecond resolution
        QString modifiedBy{};               // Pellar server id of the author, or "local"
    };

    // What copyWith changes; everything left empty keeps its value. clearEnd makes the end absent.
    struct Changes {
        std::optional<QString> name{};
        std::optional<double> start{};
        std::optional<double> end{};
        bool clearEnd = false;
        std::optional<QString> syncId{};
        std::optional<QString> revision{};
        std::optional<QStringList> ancestorRevisions{};
        std::optional<double> modifiedAt{};
        std::optional<QString> modifiedBy{};
    };

    KvoSegment() = default;
    // Times that are not finite numbers are taken as absent.
    explicit KvoSegment(Fields fields);

    // Reads a cut leniently; a value that is not a map gives an empty cut.
    static KvoSegment fromJson(const KvoJson& map);
    KvoJson toJson() const;
    KvoSegment copyWith(const Changes& changes) const;

    const QString& name() const { return m.name; }
    std::optional<double> start() const { return m.start; }
    std::optional<double> end() const { return m.end; }
    const QString& syncId() const { return m.syncId; }
    const QString& revision() const { return m.revision; }
    const QStringList& ancestorRevisions() const { return m.ancestorRevisions; }
    std::optional<double> modifiedAt() const { return m.modifiedAt; }
    const QString& modifiedBy() const { return m.modifiedBy; }

    // A blank cut that a live capture may fill instead of adding a new one: no name (after
    // trimming), start absent or 0, no end and no history.
    bool isUnusedCaptureSlot() const;

private:
    Fields m;
};

using KvoSegmentList = QList<KvoSegment>;

// Reads the map entries of a JSON list of cuts (other entries skipped); not a list: no cuts.
KvoSegmentList kvoReadSegmentList(const KvoJson& value);
KvoJson kvoWriteSegmentList(const KvoSegmentList& segments);
