#pragma once

#include "kvo_eight_count_anchors.h"
#include "kvo_segment.h"

#include <QList>
#include <QString>

#include <optional>

// One program version of a team: its music, its cuts and its eight-count anchors. An immutable value.
class KvoMainProgram {
public:
    struct Fields {
        QString id{};
        QString name{};
        QString track{}; // track reference; "" = none
        KvoSegmentList segments{};
        KvoAnchorList eightCountAnchors{};
    };

    // What copyWith changes; id and name are always kept. Anchors: the given ones, else the old
    // ones while the track stays the same, else none.
    struct Changes {
        std::optional<QString> track{};
        bool clearTrack = false;
        std::optional<KvoSegmentList> segments{};
        std::optional<KvoAnchorList> eightCountAnchors{};
    };

    KvoMainProgram() = default;
    explicit KvoMainProgram(Fields fields) : m(std::move(fields)) {}

    // Reads a program leniently; its cuts get their missing sync data from the team id, so the
    // same index in two programs of one team gets the same filled sync id.
    static KvoMainProgram fromJson(const KvoJson& map, const QString& teamId);
    KvoJson toJson() const;
    KvoMainProgram copyWith(const Changes& changes) const;

    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    const QString& track() const { return m.track; }
    const KvoSegmentList& segments() const { return m.segments; }
    const KvoAnchorList& eightCountAnchors() const { return m.eightCountAnchors; }

private:
    Fields m;
};

using KvoMainProgramList = QList<KvoMainProgram>;
