#pragma once

#include "kvo_eight_count_anchors.h"
#include "kvo_extra_track.h"
#include "kvo_main_program.h"
#include "kvo_segment.h"
#include "kvo_team_field_markers.h"
#include "util/kvo_json.h"

#include <QString>

#include <memory>
#include <optional>

// One team of the library. An immutable value: changes build a new team (copyWith,
// withActiveProgram, withMainPrograms). The team-level track, cuts and anchors are always the
// current content of the active program; a team without stored programs resolves to one program
// "<id>:main" made of them.
class KvoTeam {
public:
    struct Fields {
        QString id{};
        QString name{};
        QString category{};
        QString club{};
        QString musicSetup = QStringLiteral("compact"); // "compact" or "extended"
        QString track{};                                // track reference of the active program; "" = none
        KvoExtraTrackList extraTracks{};
        KvoSegmentList segments{};
        QString czTrack{}; // count track reference; "" = none
        bool pauseResetMode = false;
        int volMain = 100;
        int volCz = 100;
        std::optional<double> teamModified{}; // seconds since the epoch, millisecond resolution
        double seasonEpoch = 0.0;             // 0 = the team's first season
        QString seasonLabel{};
        KvoMainProgramList mainPrograms{}; // at most two
        QString activeProgramId{};
        KvoAnchorList eightCountAnchors{};
        KvoTeamFieldMarkers fieldMarkers{};
    };

    // What copyWith changes; everything left empty keeps its value, so nothing can be cleared to
    // absent. clearTrack and clearCzTrack set those references to "". A changed track drops the
    // eight-count anchors of the team and of its active program.
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> category{};
        std::optional<QString> club{};
        std::optional<QString> musicSetup{};
        std::optional<QString> track{};
        bool clearTrack = false;
        std::optional<KvoExtraTrackList> extraTracks{};
        std::optional<KvoSegmentList> segments{};
        std::optional<QString> czTrack{};
        bool clearCzTrack = false;
        std::optional<bool> pauseResetMode{};
        std::optional<int> volMain{};
        std::optional<int> volCz{};
        std::optional<double> teamModified{};
        std::optional<double> seasonEpoch{};
        std::optional<QString> seasonLabel{};
        std::optional<KvoTeamFieldMarkers> fieldMarkers{};
    };

    KvoTeam();
    // Non-finite markers are taken as absent (teamModified) or 0 (seasonEpoch).
    explicit KvoTeam(Fields fields);

    // Reads a team leniently; a value that is not a map reads like an empty map.
    static KvoTeam fromJson(const KvoJson& map);
    KvoJson toJson() const;
    KvoTeam copyWith(const Changes& changes) const;

    // The same team when no resolved program has that id or it is already active; otherwise the
    // team with that program's content at team level (the previous one keeps the current content).
    KvoTeam withActiveProgram(const QString& programId) const;
    // The same team for an empty list; otherwise the first two programs are stored and the active
    // one (the one with the current active id, else the first) gives the team-level content.
    KvoTeam withMainPrograms(const KvoMainProgramList& programs) const;

    // True when both are the very same record (not merely equal content).
    bool isSameRecord(const KvoTeam& other) const { return d == other.d; }

    const QString& id() const { return d->id; }
    const QString& name() const { return d->name; }
    const QString& category() const { return d->category; }
    const QString& club() const { return d->club; }
    const QString& musicSetup() const { return d->musicSetup; }
    const QString& track() const { return d->track; }
    const KvoExtraTrackList& extraTracks() const { return d->extraTracks; }
    const KvoSegmentList& segments() const { return d->segments; }
    const QString& czTrack() const { return d->czTrack; }
    bool pauseResetMode() const { return d->pauseResetMode; }
    int volMain() const { return d->volMain; }
    int volCz() const { return d->volCz; }
    std::optional<double> teamModified() const { return d->teamModified; }
    double seasonEpoch() const { return d->seasonEpoch; }
    const QString& seasonLabel() const { return d->seasonLabel; }
    const KvoMainProgramList& mainPrograms() const { return d->mainPrograms; }
    const QString& activeProgramId() const { return d->activeProgramId; }
    const KvoAnchorList& eightCountAnchors() const { return d->eightCountAnchors; }
    // When each team-level value was last set; stored under "fieldMarkers". A map without them
    // gives every value the team's modified marker.
    const KvoTeamFieldMarkers& fieldMarkers() const { return d->fieldMarkers; }

    // Program resolution.
    QString legacyMainProgramId() const;
    QString resolvedActiveProgramId() const;
    KvoMainProgramList resolvedMainPrograms() const;
    KvoMainProgram activeMainProgram() const;

private:
    explicit KvoTeam(std::shared_ptr<const Fields> data) : d(std::move(data)) {}

    std::shared_ptr<const Fields> d;
};

using KvoTeamList = QList<KvoTeam>;
