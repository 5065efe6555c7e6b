/*
 * Keeps a team and its main programs consistent. The active program's track, cuts and anchors
 * exist twice, at team level and inside the stored program; the team-level copy counts, and
 * resolvedMainPrograms lays it over the stored one. Reading and switching go the other way and
 * lift a program's content to team level. A change copies the shared, constant record, edits the
 * copy and builds a new team from it, so older copies stay as they were.
 */
#include "kvo_team.h"

#include "kvo_cut_identity.h"
#include "kvo_model_readers.h"
#include "kvo_team_modified_marker.h"
#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype maxMainPrograms = 2;

KvoExtraTrackList readExtraTracks(const KvoJson& value) {
    KvoExtraTrackList tracks;
    if (!value.is_array()) {
        return tracks;
    }
    for (const auto& entry : value) {
        if (entry.is_object()) {
            tracks.append(KvoExtraTrack::fromJson(entry));
        }
    }
    return tracks;
}

// The program with the given id carries the team-level content; all others stay as stored.
KvoMainProgramList withContent(const KvoMainProgramList& programs, const QString& activeId,
                               const QString& track, const KvoSegmentList& segments,
                               const KvoAnchorList& anchors) {
    KvoMainProgramList result;
    result.reserve(programs.size());
    for (const KvoMainProgram& program : programs) {
        if (program.id() == activeId) {
            result.append(
                program.copyWith({.track = track, .segments = segments, .eightCountAnchors = anchors}));
        } else {
            result.append(program);
        }
    }
    return result;
}

} // namespace

// Even an empty team owns a record, as the getters follow d without a check. A team that was moved
// from has none and may only be assigned to or destroyed.
KvoTeam::KvoTeam() : d(std::make_shared<const Fields>()) {}

KvoTeam::KvoTeam(Fields fields) {
    if (fields.teamModified && !std::isfinite(*fields.teamModified)) {
        fields.teamModified.reset();
    }
    if (!std::isfinite(fields.seasonEpoch)) {
        fields.seasonEpoch = 0.0;
    }
    d = std::make_shared<const Fields>(std::move(fields));
}

KvoTeam KvoTeam::fromJson(const KvoJson& map) {
    Fields fields;
    fields.id = kvoReadText(kvoField(map, "id"));

    KvoMainProgramList programs;
    const KvoJson& storedPrograms = kvoField(map, "mainPrograms");
    if (storedPrograms.is_array()) {
        for (const auto& entry : storedPrograms) {
            // The limit counts kept programs, not entries: in a list of a number and three maps
            // with ids, the number is skipped and the first two maps are kept.
            if (programs.size() == maxMainPrograms) {
                break;
            }
            if (!entry.is_object()) {
                continue;
            }
            KvoMainProgram program = KvoMainProgram::fromJson(entry, fields.id);
            if (!program.id().isEmpty()) {
                programs.append(std::move(program));
            }
        }
    }

    QString activeId = kvoReadText(kvoField(map, "activeProgramId")).trimmed();
    // Points into programs, which therefore must not change or be moved from until the content has
    // been read below.
    const KvoMainProgram* active = nullptr;
    for (const KvoMainProgram& program : programs) {
        if (program.id() == activeId) {
            active = &program;
            break;
        }
    }
    // An unknown or missing active id falls back to the first program. With no programs the id
    // becomes empty and resolvedActiveProgramId supplies one.
    if (!active) {
        active = programs.isEmpty() ? nullptr : &programs.first();
        activeId = active ? active->id() : QString();
    }

    fields.name = kvoReadText(kvoField(map, "name"), QStringLiteral("Unbenannt"));
    fields.category = kvoReadText(kvoField(map, "category"));
    fields.club = kvoReadText(kvoField(map, "club"));
    fields.musicSetup = kvoNormalizeTeamMusicSetup(kvoField(map, "musicSetup"));
    // A stored program outranks the map's own track, segments and anchors; those count only when
    // no program could be read.
    fields.track = active ? active->track() : kvoReadText(kvoField(map, "track"));
    fields.extraTracks = readExtraTracks(kvoField(map, "extraTracks"));
    fields.czTrack = kvoReadText(kvoField(map, "czTrack"));
    const KvoJson& pauseReset = kvoField(map, "pauseResetMode");
    // Only a JSON true turns this on; 1 or the text "true" reads as false.
    fields.pauseResetMode = pauseReset.is_boolean() && pauseReset.get<bool>();
    fields.volMain = kvoReadVolumeValue(kvoField(map, "volMain"), 100);
    fields.volCz = kvoReadVolumeValue(kvoField(map, "volCz"), 100);
    // Must come before the field markers, whose legacy form is built from it.
    fields.teamModified = kvoReadTeamModifiedMarker(map);
    fields.seasonEpoch = kvoReadMarkerValue(kvoField(map, "seasonEpoch")).value_or(0.0);
    fields.seasonLabel = kvoReadText(kvoField(map, "seasonLabel"));
    if (active) {
        fields.segments = active->segments();
        fields.eightCountAnchors = active->eightCountAnchors();
    } else {
        fields.segments = kvoNormalizeCutSyncData(fields.id, kvoReadSegmentList(kvoField(map, "segments")));
        fields.eightCountAnchors = kvoReadEightCountAnchors(kvoField(map, "eightCountAnchors"));
    }
    fields.activeProgramId = activeId;
    fields.mainPrograms = std::move(programs);
    const KvoJson& markers = kvoField(map, "fieldMarkers");
    fields.fieldMarkers = markers.is_object() ? KvoTeamFieldMarkers::fromJson(markers)
                                              : KvoTeamFieldMarkers::legacy(fields.teamModified);
    return KvoTeam(std::move(fields));
}

KvoJson KvoTeam::toJson() const {
    KvoJson json = kvoJsonObject(20);
    json["id"] = kvoToUtf8(d->id);
    json["name"] = kvoToUtf8(d->name);
    json["category"] = kvoToUtf8(d->category);
    json["club"] = kvoToUtf8(d->club);
    json["musicSetup"] = kvoToUtf8(d->musicSetup);
    json["track"] = kvoToUtf8(d->track);
    KvoJson extraTracks = KvoJson::array();
    for (const KvoExtraTrack& extra : d->extraTracks) {
        extraTracks.push_back(extra.toJson());
    }
    json["extraTracks"] = std::move(extraTracks);
    json["czTrack"] = kvoToUtf8(d->czTrack);
    json["pauseResetMode"] = d->pauseResetMode;
    json["volMain"] = d->volMain;
    json["volCz"] = d->volCz;
    if (d->teamModified) {
        json["teamModified"] = *d->teamModified;
    }
    json["seasonEpoch"] = d->seasonEpoch;
    if (!d->seasonLabel.isEmpty()) {
        json["seasonLabel"] = kvoToUtf8(d->seasonLabel);
    }
    json["segments"] = kvoWriteSegmentList(d->segments);
    json["eightCountAnchors"] = kvoWriteEightCountAnchors(d->eightCountAnchors);
    KvoJson programs = KvoJson::array();
    // Resolved, not raw: the active program is written with the current team-level content, and a
    // team without stored programs still writes one, "<id>:main".
    for (const KvoMainProgram& program : resolvedMainPrograms()) {
        programs.push_back(program.toJson());
    }
    json["mainPrograms"] = std::move(programs);
    json["activeProgramId"] = kvoToUtf8(resolvedActiveProgramId());
    if (!d->fieldMarkers.isEmpty()) {
        json["fieldMarkers"] = d->fieldMarkers.toJson();
    }
    return json;
}

KvoTeam KvoTeam::copyWith(const Changes& changes) const {
    // Both are resolved from the old record before anything changes. A team without stored
    // programs thereby gets its "<id>:main" program stored by the first copyWith.
    const QString activeId = resolvedActiveProgramId();
    const KvoMainProgramList programs = resolvedMainPrograms();

    const QString track = changes.clearTrack ? QString() : changes.track.value_or(d->track);
    const KvoSegmentList segments = changes.segments.value_or(d->segments);
    // Anchors belong to one track. Setting the same reference again keeps them; going from "a" to
    // "b" and back in two calls leaves them empty.
    const KvoAnchorList anchors = track == d->track ? d->eightCountAnchors : KvoAnchorList();

    Fields fields = *d;
    // The new content goes to team level and into the active program alike. activeProgramId stays
    // as stored, even if it names no program: resolution then picks the first one, which is the
    // one filled here.
    fields.mainPrograms = withContent(programs, activeId, track, segments, anchors);
    fields.track = track;
    fields.segments = segments;
    fields.eightCountAnchors = anchors;
    fields.czTrack = changes.clearCzTrack ? QString() : changes.czTrack.value_or(d->czTrack);
    fields.name = changes.name.value_or(d->name);
    fields.category = changes.category.value_or(d->category);
    fields.club = changes.club.value_or(d->club);
    fields.musicSetup = changes.musicSetup.value_or(d->musicSetup);
    fields.extraTracks = changes.extraTracks.value_or(d->extraTracks);
    fields.pauseResetMode = changes.pauseResetMode.value_or(d->pauseResetMode);
    fields.volMain = changes.volMain.value_or(d->volMain);
    fields.volCz = changes.volCz.value_or(d->volCz);
    // A non-finite marker is ignored so that the old one survives; passed on, the constructor
    // would clear it.
    if (changes.teamModified && std::isfinite(*changes.teamModified)) {
        fields.teamModified = changes.teamModified;
    }
    fields.seasonEpoch = changes.seasonEpoch.value_or(d->seasonEpoch);
    fields.seasonLabel = changes.seasonLabel.value_or(d->seasonLabel);
    fields.fieldMarkers = changes.fieldMarkers.value_or(d->fieldMarkers);
    return KvoTeam(std::move(fields));
}

KvoTeam KvoTeam::withActiveProgram(const QString& programId) const {
    const KvoMainProgramList programs = resolvedMainPrograms();
    const KvoMainProgram* found = nullptr;
    for (const KvoMainProgram& program : programs) {
        if (program.id() == programId) {
            found = &program;
            break;
        }
    }
    // Returning *this shares the record, so isSameRecord tells the caller that nothing changed.
    if (!found || found->id() == resolvedActiveProgramId()) {
        return *this;
    }
    Fields fields = *d;
    fields.track = found->track();
    fields.segments = found->segments();
    fields.eightCountAnchors = found->eightCountAnchors();
    fields.activeProgramId = found->id();
    // Stores the resolved list so the program being left keeps its current team-level content.
    // Leaving A with track "x" for B puts "x" into A's entry while the team now shows B's track.
    fields.mainPrograms = programs;
    return KvoTeam(std::move(fields));
}

KvoTeam KvoTeam::withMainPrograms(const KvoMainProgramList& programs) const {
    if (programs.isEmpty()) {
        return *this;
    }
    // Only the first two are kept, so the active program is chosen among those: an active program
    // that is not stored would let the next resolution overwrite another program with its content.
    const KvoMainProgramList kept = programs.first(std::min(programs.size(), maxMainPrograms));
    const QString currentId = resolvedActiveProgramId();
    // If C is active and the list is A, B, C, only A and B are kept and A becomes active.
    const KvoMainProgram* active = &kept.first();
    for (const KvoMainProgram& program : kept) {
        if (program.id() == currentId) {
            active = &program;
            break;
        }
    }
    Fields fields = *d;
    // Here the given programs win over the current team-level content, so the list must already
    // carry it, as one taken from resolvedMainPrograms does.
    fields.track = active->track();
    fields.segments = active->segments();
    fields.eightCountAnchors = active->eightCountAnchors();
    fields.activeProgramId = active->id();
    fields.mainPrograms = kept;
    return KvoTeam(std::move(fields));
}

QString KvoTeam::legacyMainProgramId() const {
    return d->id + QStringLiteral(":main");
}

// The order is the stored active id if a program has it, then the first program, then the legacy
// id. copyWith, the switching methods and the resolvers go through here so that they agree on
// which program holds the team-level content.
QString KvoTeam::resolvedActiveProgramId() const {
    for (const KvoMainProgram& program : d->mainPrograms) {
        if (program.id() == d->activeProgramId) {
            return program.id();
        }
    }
    if (d->mainPrograms.isEmpty()) {
        return legacyMainProgramId();
    }
    return d->mainPrograms.first().id();
}

KvoMainProgramList KvoTeam::resolvedMainPrograms() const {
    if (d->mainPrograms.isEmpty()) {
        return {KvoMainProgram({.id = legacyMainProgramId(),
                                .name = QStringLiteral("Hauptlied"),
                                .track = d->track,
                                .segments = d->segments,
                                .eightCountAnchors = d->eightCountAnchors})};
    }
    return withContent(d->mainPrograms, resolvedActiveProgramId(), d->track, d->segments,
                       d->eightCountAnchors);
}

KvoMainProgram KvoTeam::activeMainProgram() const {
    const QString activeId = resolvedActiveProgramId();
    const KvoMainProgramList programs = resolvedMainPrograms();
    for (const KvoMainProgram& program : programs) {
        if (program.id() == activeId) {
            return program;
        }
    }
    // resolvedMainPrograms gives at least one program, so first() has something to return.
    return programs.first();
}
